import { useEffect, useId, useRef, useState } from 'react';
import type { ChangeEvent, ReactNode } from 'react';
import type { CalibrationData } from '../../api/records';
import type { Logger } from '../../ports';
import {
  completeCalibration,
  DEFAULT_ANSWERS,
  DISTRACTIONS,
  MOODS,
  outOfTenText,
  residueLevel,
  residueWord,
  SLEEP_HOURS_RANGE,
  sleepHoursText,
  sliderFillPercent,
  STEP_COUNT,
  TEN_POINT_RANGE,
  toggleDistraction,
} from './calibration_model';
import type { CalibrationAnswers, SliderRange } from './calibration_model';
import * as s from './calibration_styles';
import { useStepFocus } from '../focus';
import { onRadioGroupKeyDown, radioProps } from '../common/radio_group';
import './calibration.css';

export interface CalibrationPanelProps {
  getWorkdayDate(): Promise<string>;
  now(): number;
  logger: Logger;
  onComplete(calibration: CalibrationData): void;
  onClose(): void;
}

/** The daily calibration card: four steps of answers, handed over as one record at the end. */
export function CalibrationPanel({ getWorkdayDate, now, logger, onComplete, onClose }: CalibrationPanelProps) {
  const [step, setStep] = useState(1);
  const [answers, setAnswers] = useState<CalibrationAnswers>(DEFAULT_ANSWERS);
  const [completing, setCompleting] = useState(false);
  // A ref, not the state: two clicks in the same frame both see the old state.
  const completingRef = useRef(false);
  const mountedRef = useRef(false);
  const titleId = useId();
  const stepContent = useRef<HTMLDivElement>(null);
  useStepFocus(stepContent, step);

  useEffect(() => {
    mountedRef.current = true;
    return () => {
      mountedRef.current = false;
    };
  }, []);

  const update = (patch: Partial<CalibrationAnswers>) => setAnswers((current) => ({ ...current, ...patch }));

  const complete = async () => {
    if (completingRef.current) return;
    completingRef.current = true;
    setCompleting(true);
    const record = await completeCalibration(answers, { getWorkdayDate, now, logger });
    // Closing the panel while the date was being fetched discards the answers.
    if (mountedRef.current) onComplete(record);
  };

  return (
    <section className="calibration-card" style={s.card} role="dialog" aria-labelledby={titleId}>
      <header style={s.header}>
        <div style={s.headerRow}>
          <div>
            <h2 id={titleId} style={s.title}>
              Daily Calibration
            </h2>
            <p style={s.stepText}>{`Step ${step} of ${STEP_COUNT}`}</p>
          </div>
          <button type="button" className="calibration-button" style={s.closeButton} title="Close" aria-label="Close" onClick={onClose}>
            ×
          </button>
        </div>
        <div style={s.progressRow} aria-hidden="true">
          {Array.from({ length: STEP_COUNT }, (_, i) => (
            <div key={i} style={s.progressTrack}>
              <div className="calibration-progress-fill" style={s.progressFill(i < step)} />
            </div>
          ))}
        </div>
      </header>

      <div className="calibration-body" style={s.body}>
        <div key={step} ref={stepContent} className="calibration-step" style={s.stepContent}>
          {step === 1 && (
            <>
              <SliderField
                label="How many hours did you sleep?"
                value={answers.sleepHours}
                range={SLEEP_HOURS_RANGE}
                valueText={sleepHoursText(answers.sleepHours)}
                onChange={(sleepHours) => update({ sleepHours })}
              />
              <SliderField
                label="Sleep quality (1-10)"
                value={answers.sleepQuality}
                range={TEN_POINT_RANGE}
                valueText={outOfTenText(answers.sleepQuality)}
                onChange={(sleepQuality) => update({ sleepQuality })}
              />
            </>
          )}
          {step === 2 && (
            <SliderField
              label="Emotional Residue (1-10)"
              hint="How much emotional baggage are you carrying today?"
              value={answers.emotionalResidue}
              range={TEN_POINT_RANGE}
              valueText={outOfTenText(answers.emotionalResidue)}
              onChange={(emotionalResidue) => update({ emotionalResidue })}
            >
              <span style={s.residueBadge(residueLevel(answers.emotionalResidue))}>{residueWord(answers.emotionalResidue)}</span>
            </SliderField>
          )}
          {step === 3 && (
            <ChoiceGroup
              heading="How are you feeling today?"
              options={MOODS}
              single
              isPressed={(mood) => answers.emotionalState === mood}
              onPress={(emotionalState) => update({ emotionalState })}
            />
          )}
          {step === 4 && (
            <ChoiceGroup
              heading="What might distract you today?"
              options={DISTRACTIONS}
              single={false}
              isPressed={(item) => answers.distractions.includes(item)}
              onPress={(item) => setAnswers((current) => ({ ...current, distractions: toggleDistraction(current.distractions, item) }))}
            />
          )}
        </div>
      </div>

      <footer style={s.footer}>
        {step > 1 && (
          <button type="button" className="calibration-button" style={s.backButton} onClick={() => setStep(step - 1)}>
            Back
          </button>
        )}
        {step < STEP_COUNT ? (
          <button type="button" className="calibration-button" style={s.primaryButton(false)} onClick={() => setStep(step + 1)}>
            Next
          </button>
        ) : (
          <button
            type="button"
            className="calibration-button"
            style={s.primaryButton(completing)}
            disabled={completing}
            aria-busy={completing}
            onClick={() => void complete()}
          >
            Complete Calibration
          </button>
        )}
      </footer>
    </section>
  );
}

interface SliderFieldProps {
  label: string;
  hint?: string;
  value: number;
  range: SliderRange;
  valueText: string;
  onChange(value: number): void;
  children?: ReactNode;
}

function SliderField({ label, hint, value, range, valueText, onChange, children }: SliderFieldProps) {
  const id = useId();
  const hintId = `${id}-hint`;
  const handleChange = (event: ChangeEvent<HTMLInputElement>) => onChange(Number(event.target.value));
  return (
    <div style={s.field}>
      <div style={s.fieldHead}>
        <label htmlFor={id} style={s.fieldLabel}>
          {label}
        </label>
        <span style={s.fieldValue}>{valueText}</span>
      </div>
      {hint && (
        <p id={hintId} style={s.hint}>
          {hint}
        </p>
      )}
      <input
        id={id}
        type="range"
        className="calibration-slider"
        style={s.sliderFill(sliderFillPercent(value, range))}
        min={range.min}
        max={range.max}
        step={1}
        value={value}
        aria-valuetext={valueText}
        aria-describedby={hint ? hintId : undefined}
        onChange={handleChange}
      />
      {children}
    </div>
  );
}

interface ChoiceGroupProps {
  heading: string;
  options: readonly string[];
  /** One answer (a radio group, with round marks) or any number (toggles, with square ticks). */
  single: boolean;
  isPressed(option: string): boolean;
  onPress(option: string): void;
}

function ChoiceGroup({ heading, options, single, isPressed, onPress }: ChoiceGroupProps) {
  const headingId = useId();
  // Nothing is chosen until the user picks: the first option is then the group's tab stop.
  const anyChosen = options.some(isPressed);
  return (
    <div
      role={single ? 'radiogroup' : 'group'}
      aria-labelledby={headingId}
      onKeyDown={single ? (event) => onRadioGroupKeyDown(event, (index) => onPress(options[index]!)) : undefined}
    >
      <h3 id={headingId} style={s.groupHeading}>
        {heading}
      </h3>
      <div style={s.choiceGrid}>
        {options.map((option, index) => {
          const pressed = isPressed(option);
          const state = single ? radioProps(pressed, pressed || (!anyChosen && index === 0)) : { 'aria-pressed': pressed };
          return (
            <button
              key={option}
              type="button"
              className="calibration-button"
              style={s.choiceButton(pressed)}
              {...state}
              onClick={() => onPress(option)}
            >
              <span aria-hidden="true" style={s.choiceMark(pressed, single ? 'round' : 'square')}>
                {pressed && !single ? '✓' : null}
              </span>
              {option}
            </button>
          );
        })}
      </div>
    </div>
  );
}
