import { surface } from '../../theme/tokens';
import type { SessionType, SessionTypeChoice } from './setup_rules';
import { setupStyles as s } from './setup_styles';

export interface SessionTypeStepProps {
  choices: readonly SessionTypeChoice[];
  value: SessionType;
  onChange(type: SessionType): void;
}

export function SessionTypeStep({ choices, value, onChange }: SessionTypeStepProps) {
  return (
    <>
      <h2 style={s.stepTitle}>Choose Your Session Type</h2>
      <p style={s.stepLead}>What kind of work are you doing?</p>
      <div style={{ ...s.section, gap: 10 }}>
        {choices.map((choice) => (
          <button
            key={choice.type}
            type="button"
            aria-pressed={choice.type === value}
            style={s.choice(choice.type === value)}
            onClick={() => onChange(choice.type)}
          >
            <strong style={{ display: 'block', color: surface.text }}>{choice.title}</strong>
            <span style={{ fontSize: 12 }}>{choice.description}</span>
          </button>
        ))}
      </div>
    </>
  );
}
