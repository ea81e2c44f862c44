import { useEffect, useRef, useState, type CSSProperties } from 'react';
import type { RitualReport } from '../controller/app_controller';
import { ProgressRing } from '../screens/common/ProgressRing';
import { accents, fonts, palette, radii, surface } from '../theme/tokens';
import { durationLabel, formatRemaining, isRitualDone, remainingSeconds, RESET_RITUALS, ritualReport, type ResetRitual } from './rituals';
import './rituals.css';

const TICK_MS = 1000;

export interface ResetPanelProps {
  /** A ritual was chosen (the controller records it and starts a reset block). */
  onRitualStarted(ritualId: string): void;
  /** A ritual ended, run out or skipped (the controller awards its points). */
  onRitualFinished(report: RitualReport): void;
  /** The panel is done: after a ritual, or "Cancel" (no report). */
  onClose(): void;
  /** Milliseconds since the epoch; tests may pass their own clock. */
  now?: () => number;
}

interface Running {
  ritual: ResetRitual;
  startedAt: number;
}

/** A short, timed break during a session; the time spent earns bandwidth back. */
export function ResetPanel({ onRitualStarted, onRitualFinished, onClose, now = Date.now }: ResetPanelProps) {
  const [running, setRunning] = useState<Running | null>(null);
  const [, setTick] = useState(0);
  const latest = useRef({ onRitualFinished, onClose, now });
  latest.current = { onRitualFinished, onClose, now };
  // Ends the running ritual once, whether by the timer or by "Skip & Resume".
  const finishRef = useRef<((wasSkipped: boolean) => void) | null>(null);

  useEffect(() => {
    if (!running) return;
    let ended = false;
    const finish = (wasSkipped: boolean) => {
      if (ended) return;
      ended = true;
      const report = ritualReport(running.ritual, running.startedAt, latest.current.now(), wasSkipped);
      setRunning(null);
      if (report) latest.current.onRitualFinished(report);
      latest.current.onClose();
    };
    finishRef.current = finish;
    const timer = setInterval(() => {
      if (isRitualDone(running.ritual, running.startedAt, latest.current.now())) finish(false);
      else setTick((n) => n + 1);
    }, TICK_MS);
    return () => {
      clearInterval(timer);
      finishRef.current = null;
    };
  }, [running]);

  const start = (ritual: ResetRitual) => {
    setRunning({ ritual, startedAt: now() });
    onRitualStarted(ritual.id);
  };

  if (running) {
    const { ritual, startedAt } = running;
    const remaining = remainingSeconds(ritual, startedAt, now());
    return (
      <section className="qv-ritual-card" style={styles.card} aria-label={ritual.label}>
        <h2 style={styles.heading}>{ritual.label}</h2>
        <p style={styles.subheading}>{ritual.description}</p>
        <div style={styles.ringWrap}>
          <ProgressRing size={160} progress={1 - remaining / ritual.duration} color="emerald" variant="pulse-ring" label="Time remaining">
            <span style={styles.time} aria-live="off">
              {formatRemaining(remaining)}
            </span>
          </ProgressRing>
        </div>
        <button type="button" className="qv-ritual-button" style={styles.skip} onClick={() => finishRef.current?.(true)}>
          Skip &amp; Resume
        </button>
      </section>
    );
  }

  return (
    <section className="qv-ritual-card" style={styles.card} aria-labelledby="qv-reset-heading">
      <h2 id="qv-reset-heading" style={styles.heading}>
        Choose Your Reset
      </h2>
      <p style={styles.subheading}>Take a moment to recharge and return focused</p>
      <div style={styles.grid}>
        {RESET_RITUALS.map((ritual) => (
          <button key={ritual.id} type="button" className="qv-ritual-button" style={styles.choice} onClick={() => start(ritual)}>
            <span style={styles.choiceLabel}>{ritual.label}</span>
            <span style={styles.choiceDescription}>{ritual.description}</span>
            <span style={styles.choiceDuration}>{durationLabel(ritual)}</span>
          </button>
        ))}
      </div>
      <button type="button" className="qv-ritual-button" style={styles.cancel} onClick={onClose}>
        Cancel
      </button>
    </section>
  );
}

const styles: Record<string, CSSProperties> = {
  card: {
    width: 480,
    maxWidth: '100%',
    boxSizing: 'border-box',
    margin: '0 auto',
    padding: '24px 24px 20px',
    borderRadius: radii.panel,
    border: `1px solid ${surface.cardBorder}`,
    background: surface.panel,
    color: surface.text,
    fontFamily: fonts.body,
    textAlign: 'center',
    boxShadow: `0 24px 60px ${surface.backdrop}`,
  },
  heading: { margin: 0, fontSize: 22, fontWeight: 700 },
  subheading: { margin: '6px 0 20px', fontSize: 13, color: surface.textMuted },
  grid: { display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 12 },
  choice: {
    display: 'flex',
    flexDirection: 'column',
    alignItems: 'flex-start',
    gap: 6,
    padding: '16px 16px 14px',
    borderRadius: radii.card,
    border: `1px solid ${accents.emerald.border}`,
    background: accents.emerald.soft,
    color: surface.text,
    fontFamily: fonts.body,
    textAlign: 'left',
    cursor: 'pointer',
    minHeight: 112,
  },
  choiceLabel: { fontSize: 16, fontWeight: 700, color: palette.zinc100 },
  choiceDescription: { fontSize: 12, lineHeight: 1.4, color: surface.textMuted, flex: 1 },
  choiceDuration: { fontSize: 12, fontWeight: 700, fontFamily: fonts.mono, color: accents.emerald.text },
  cancel: {
    marginTop: 18,
    padding: '9px 26px',
    borderRadius: radii.control,
    border: `1px solid ${surface.cardBorder}`,
    background: surface.raised,
    color: palette.zinc300,
    fontFamily: fonts.body,
    fontSize: 14,
    fontWeight: 600,
    cursor: 'pointer',
  },
  ringWrap: { display: 'flex', justifyContent: 'center', margin: '8px 0 26px' },
  time: { fontFamily: fonts.mono, fontSize: 34, fontWeight: 700, color: accents.emerald.text, letterSpacing: '0.02em' },
  skip: {
    padding: '11px 30px',
    borderRadius: radii.control,
    border: `1px solid ${accents.emerald.border}`,
    background: accents.emerald.soft,
    color: accents.emerald.text,
    fontFamily: fonts.body,
    fontSize: 15,
    fontWeight: 600,
    cursor: 'pointer',
  },
};
