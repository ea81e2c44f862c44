import { useEffect, useId, useState } from 'react';
import { browserScheduler, systemClock } from '../../ports';
import { startSecondTicker } from '../../ports/second_ticker';
import { surface } from '../../theme/tokens';
import { Dropdown } from '../common/Dropdown';
import type { DropdownOption } from '../common/Dropdown';
import { ProgressRing } from '../common/ProgressRing';
import { GROUNDING, PREPARATION_ACTIONS, PREPARATION_MINUTES, formatCountdown } from './setup_rules';
import { setupStyles as s } from './setup_styles';

export interface GroundingStepProps {
  minutes: number;
  actions: readonly string[];
  grounding: number;
  onMinutes(minutes: number): void;
  onToggleAction(label: string): void;
  onGrounding(value: number): void;
  /** The user is ready: the wizard completes. */
  onStartNow(): void;
}

const MINUTE_OPTIONS: readonly DropdownOption<number>[] = PREPARATION_MINUTES.map((m) => ({
  value: m,
  label: m === 1 ? '1 minute' : `${m} minutes`,
  icon: '⏱',
}));

export function GroundingStep(props: GroundingStepProps) {
  const { minutes } = props;
  // The countdown belongs to this step only: leaving the step drops it, the settings stay.
  const [preparing, setPreparing] = useState(false);
  const [secondsLeft, setSecondsLeft] = useState(0);
  const counting = preparing && secondsLeft > 0;

  useEffect(() => {
    if (!counting) return;
    return startSecondTicker((due) => setSecondsLeft((left) => Math.max(0, left - due)), systemClock, browserScheduler);
  }, [counting]);

  const total = minutes * 60;
  const begin = () => {
    setSecondsLeft(total);
    setPreparing(true);
  };

  return (
    <>
      <h2 style={s.stepTitle}>Get Grounded</h2>
      <p style={s.stepLead}>Prepare your body and mind</p>
      {!preparing && <GroundingSettings {...props} onBegin={begin} />}
      {counting && (
        <div style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 16, paddingTop: 12 }}>
          <ProgressRing size={128} progress={(total - secondsLeft) / total} color="emerald" variant="pulse-ring" label="Preparation countdown">
            <span style={{ fontSize: 26, fontWeight: 700 }}>{formatCountdown(secondsLeft)}</span>
          </ProgressRing>
          <button type="button" style={s.primary(true)} onClick={() => setSecondsLeft(0)}>
            Start Now
          </button>
        </div>
      )}
      {preparing && !counting && (
        <div style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 16, paddingTop: 12, textAlign: 'center' }}>
          <p style={{ margin: 0, fontSize: 15 }}>Are you ready to start or do you need more time?</p>
          <div style={s.row}>
            <button type="button" style={s.secondary} onClick={begin}>
              More Time
            </button>
            <button type="button" style={s.primary(true)} onClick={props.onStartNow}>
              Start Now
            </button>
          </div>
        </div>
      )}
    </>
  );
}

function GroundingSettings({ minutes, actions, grounding, onMinutes, onToggleAction, onGrounding, onBegin }: GroundingStepProps & { onBegin(): void }) {
  const id = useId();
  return (
    <>
      <div style={s.section}>
        <span id={`${id}-minutes`} style={s.label}>
          How many minutes do you need to prepare?
        </span>
        <Dropdown options={MINUTE_OPTIONS} value={minutes} onChange={onMinutes} labelledBy={`${id}-minutes`} />
      </div>

      <div style={s.section} role="group" aria-labelledby={`${id}-actions`}>
        <span id={`${id}-actions`} style={s.label}>
          Preparation Actions
        </span>
        <div style={s.row}>
          {PREPARATION_ACTIONS.map((label) => (
            <button
              key={label}
              type="button"
              aria-pressed={actions.includes(label)}
              style={{ ...s.choice(actions.includes(label)), padding: '6px 10px', fontSize: 13 }}
              onClick={() => onToggleAction(label)}
            >
              {label}
            </button>
          ))}
        </div>
      </div>

      <div style={s.section}>
        <label htmlFor={`${id}-grounding`} style={s.label}>
          Emotional Grounding
        </label>
        <input
          id={`${id}-grounding`}
          type="range"
          min={GROUNDING.min}
          max={GROUNDING.max}
          step={1}
          value={grounding}
          onChange={(event) => onGrounding(Number(event.target.value))}
        />
        <div style={{ ...s.row, justifyContent: 'space-between', fontSize: 11, color: surface.textFaint }}>
          <span>Scattered (1)</span>
          <span style={{ fontSize: 14, color: surface.text }}>{grounding}</span>
          <span>Centered (10)</span>
        </div>
      </div>

      <button type="button" style={{ ...s.primary(true), marginLeft: 0, width: '100%' }} onClick={onBegin}>
        Begin Preparation
      </button>
    </>
  );
}
