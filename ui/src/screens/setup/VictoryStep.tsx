import { useId } from 'react';
import type { SessionMode } from '../../scoring/types';
import { modeColours, surface } from '../../theme/tokens';
import { onRadioGroupKeyDown, radioProps } from '../common/radio_group';
import { DURATION, MODES } from './setup_rules';
import { setupStyles as s } from './setup_styles';

export interface VictoryStepProps {
  intention: string;
  mode: SessionMode;
  duration: number;
  onIntention(text: string): void;
  onMode(mode: SessionMode): void;
  onDuration(minutes: number): void;
}

export function VictoryStep({ intention, mode, duration, onIntention, onMode, onDuration }: VictoryStepProps) {
  const id = useId();
  return (
    <>
      <h2 style={s.stepTitle}>Define Your Victory</h2>
      <p style={s.stepLead}>What will winning look like?</p>

      <div style={s.section}>
        <label htmlFor={`${id}-intention`} style={s.label}>
          Primary Intention
        </label>
        <input
          id={`${id}-intention`}
          type="text"
          style={s.input}
          placeholder="What matters most in this session?"
          value={intention}
          onChange={(event) => onIntention(event.target.value)}
        />
      </div>

      <div style={s.section}>
        <span id={`${id}-mode`} style={s.label}>
          Session Mode
        </span>
        <div
          role="radiogroup"
          aria-labelledby={`${id}-mode`}
          style={{ ...s.row, flexWrap: 'nowrap' }}
          onKeyDown={(event) => onRadioGroupKeyDown(event, (index) => onMode(MODES[index]!))}
        >
          {MODES.map((choice) => (
            <button
              key={choice}
              type="button"
              {...radioProps(choice === mode)}
              style={{ ...s.choice(choice === mode, modeColours(choice).color), flex: 1, textAlign: 'center' }}
              onClick={() => onMode(choice)}
            >
              {choice}
            </button>
          ))}
        </div>
      </div>

      <div style={s.section}>
        <label htmlFor={`${id}-duration`} style={s.label}>
          Duration: {duration} min
        </label>
        <input
          id={`${id}-duration`}
          type="range"
          min={DURATION.min}
          max={DURATION.max}
          step={DURATION.step}
          value={duration}
          onChange={(event) => onDuration(Number(event.target.value))}
        />
        <div style={{ ...s.row, justifyContent: 'space-between', fontSize: 11, color: surface.textFaint }}>
          {DURATION.marks.map((mark) => (
            <span key={mark}>{mark}m</span>
          ))}
        </div>
      </div>
    </>
  );
}
