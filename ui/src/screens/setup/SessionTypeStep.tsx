import { useId } from 'react';
import { surface } from '../../theme/tokens';
import { onRadioGroupKeyDown, radioProps } from '../common/radio_group';
import type { SessionType, SessionTypeChoice } from './setup_rules';
import { setupStyles as s } from './setup_styles';

export interface SessionTypeStepProps {
  choices: readonly SessionTypeChoice[];
  value: SessionType;
  onChange(type: SessionType): void;
}

export function SessionTypeStep({ choices, value, onChange }: SessionTypeStepProps) {
  const headingId = useId();
  return (
    <>
      <h2 id={headingId} style={s.stepTitle}>Choose Your Session Type</h2>
      <p style={s.stepLead}>What kind of work are you doing?</p>
      <div
        role="radiogroup"
        aria-labelledby={headingId}
        style={{ ...s.section, gap: 10 }}
        onKeyDown={(event) => onRadioGroupKeyDown(event, (index) => onChange(choices[index]!.type))}
      >
        {choices.map((choice) => (
          <button
            key={choice.type}
            type="button"
            {...radioProps(choice.type === value)}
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
