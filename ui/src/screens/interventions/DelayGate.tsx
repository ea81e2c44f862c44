import { useEffect, useId, useLayoutEffect, useRef, useState } from 'react';
import type { DelayGateState } from '../../controller/controller_state';
import { browserScheduler, systemClock } from '../../ports';
import { startSecondTicker } from '../../ports/second_ticker';
import { PhaseAnnouncement } from '../common/PhaseAnnouncement';
import { keepTabInside } from '../focus';
import { accents, surface } from '../../theme/tokens';
import { AMBIENT_STEP_MS, useGridAligned, useGridBeat } from '../hud/ambient_grid';
import { bonusNote, gateBarFraction, gateBarShare, gateScheme, gateTick, shownCategory } from './gate_rules';
import { BackArrowIcon, WarningIcon } from './icons';
import { interventionCard, pillStyle, returnButton } from './shared_styles';
import '../hud/hud.css';
import './interventions.css';

export interface DelayGateProps {
  gate: DelayGateState;
  /** The bonus a return to work applies in this session's mode, shown on the button's note. */
  bonusPoints: number;
  onReturn(): void;
  onProceed(): void;
}

interface Countdown {
  /** Bumped on every restart so that a pending tick of the old count never lands. */
  run: number;
  open: boolean;
  delay: number;
  left: number;
}

/**
 * Flow mode's countdown in front of a distraction. The count starts at the gate's delay when it
 * opens and again whenever the delay changes while open; when it runs out the gate reports
 * proceed, once.
 */
export function DelayGate({ gate, bonusPoints, onReturn, onProceed }: DelayGateProps) {
  const [count, setCount] = useState<Countdown>(() => ({ run: 0, open: gate.isOpen, delay: gate.delaySeconds, left: gate.delaySeconds }));
  const headingId = useId();
  const noteId = useId();
  const returnButtonRef = useRef<HTMLButtonElement>(null);
  // A modal gate: the way out has the focus from the moment it opens.
  useEffect(() => {
    if (gate.isOpen) returnButtonRef.current?.focus();
  }, [gate.isOpen]);

  // Restart during render rather than in an effect, so no frame shows the old count.
  let current = count;
  if (gate.isOpen !== count.open || (gate.isOpen && gate.delaySeconds !== count.delay)) {
    current = { run: count.run + 1, open: gate.isOpen, delay: gate.delaySeconds, left: gate.delaySeconds };
    setCount(current);
  }

  const proceed = useRef(onProceed);
  useLayoutEffect(() => {
    proceed.current = onProceed;
  });

  const { run, left: counted } = current;
  // The count as the ticker last changed it, and when: the bar's steps are timed from it.
  const lastChange = useRef({ run, left: counted, at: systemClock.now() });
  // One interval per run of the count, independent of rendering: the count lives in the
  // effect and the state only mirrors it for drawing.
  useEffect(() => {
    if (!gate.isOpen) return;
    let remaining = counted;
    lastChange.current = { run, left: remaining, at: systemClock.now() };
    if (!(remaining > 0)) return;
    // Seconds counted by the clock: a gate on a busy machine still lasts its delay.
    const stop = startSecondTicker(
      (due) => {
        let next = gateTick(remaining);
        for (let i = 1; i < due && !next.proceed; i++) next = gateTick(next.secondsLeft);
        remaining = next.secondsLeft;
        lastChange.current = { run, left: remaining, at: systemClock.now() };
        setCount((c) => (c.run === run ? { ...c, left: next.secondsLeft } : c));
        if (next.proceed) {
          stop();
          proceed.current();
        }
      },
      systemClock,
      browserScheduler,
    );
    return stop;
    // `counted` is read only when a run starts; its own updates must not restart the interval.
  }, [gate.isOpen, run]);

  // The count is drawn on the grid's next tick, in the frame the page's animations draw anyway
  // (a restart is drawn as it comes: the count must not show the old run's figure).
  const aligned = useGridAligned(current);
  const left = aligned.shown.run === run ? aligned.shown.left : counted;

  // Between changes of the count the bar empties in the grid's steps, redrawn in the beat's
  // own frames; a render draws the count's share (the same figure at each change), which is
  // all there is where nothing beats.
  const bar = useRef<HTMLDivElement>(null);
  useGridBeat(() => {
    const change = lastChange.current;
    if (!bar.current || change.run !== run) return;
    const share = gateBarShare(change.left, gate.delaySeconds, systemClock.now() - change.at, AMBIENT_STEP_MS);
    bar.current.style.transform = `scaleX(${share})`;
  });

  if (!gate.isOpen) return null;

  const scheme = accents[gateScheme(left)];
  const category = shownCategory(gate.category);

  return (
    <section
      role="dialog"
      aria-modal="true"
      aria-labelledby={headingId}
      onKeyDown={keepTabInside}
      data-scheme={gateScheme(left)}
      className="intv-pop"
      style={interventionCard(surface.panel, scheme.border, scheme.soft)}
    >
      <header style={{ display: 'flex', alignItems: 'center', gap: 12 }}>
        <div style={{ display: 'flex', padding: 10, borderRadius: 12, background: scheme.soft }}>
          <WarningIcon size={26} color={scheme.text} />
        </div>
        <div style={{ flex: 1 }}>
          <h2 id={headingId} style={{ margin: 0, fontSize: 20, fontWeight: 700, color: scheme.text }}>
            Delay Gate
          </h2>
          <div style={{ fontSize: 12, color: surface.textMuted }}>Flow Mode Protection</div>
        </div>
        <span style={pillStyle(scheme.text, scheme.soft, scheme.border)}>{`#${gate.offenseNumber}`}</span>
      </header>

      <div style={{ padding: 14, borderRadius: 12, background: surface.card, border: `1px solid ${surface.cardBorder}` }}>
        <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: 8 }}>
          <span style={{ fontSize: 11, textTransform: 'uppercase', letterSpacing: 1, color: surface.textFaint }}>Detected</span>
          {category && <span style={pillStyle(scheme.text, scheme.soft, scheme.border)}>{category}</span>}
        </div>
        <div style={{ marginTop: 6, fontSize: 16, fontWeight: 600, wordBreak: 'break-word' }}>{gate.triggerName}</div>
      </div>

      <p style={{ margin: 0, textAlign: 'center', fontWeight: 800, textTransform: 'uppercase', letterSpacing: 0.5, color: scheme.text }}>
        {gate.message}
      </p>

      <div style={{ textAlign: 'center' }}>
        <div aria-live="off" style={{ display: 'flex', alignItems: 'baseline', justifyContent: 'center', gap: 8 }}>
          <span data-testid="gate-seconds" style={{ fontSize: 64, fontWeight: 800, lineHeight: 1, color: scheme.text, fontVariantNumeric: 'tabular-nums' }}>
            {left}
          </span>
          <span style={{ fontSize: 14, color: surface.textMuted }}>seconds</span>
        </div>
        <div style={{ marginTop: 12, height: 8, borderRadius: 999, background: surface.raised, overflow: 'hidden' }}>
          {/* A new count is a new bar, drawn full again. */}
          <div
            key={run}
            ref={bar}
            data-testid="gate-bar"
            className="intv-countdown-bar"
            style={{
              height: '100%',
              background: scheme.base,
              transform: `scaleX(${gateBarFraction(left, gate.delaySeconds)})`,
            }}
          />
        </div>
      </div>

      <div>
        <button ref={returnButtonRef} type="button" data-autofocus="" onClick={onReturn} aria-describedby={noteId} style={returnButton(accents.emerald.base)}>
          <BackArrowIcon size={18} />
          Return to Work
        </button>
        <div id={noteId} style={{ marginTop: 6, textAlign: 'center', fontSize: 12, color: accents.emerald.text }}>
          {bonusNote(bonusPoints)}
        </div>
        <div style={{ marginTop: 10, textAlign: 'center', fontSize: 12, color: surface.textFaint }}>
          {`Or wait ${left}s to proceed — penalty already applied`}
        </div>
      </div>
      {/* Spoken as the gate opens and as its colour changes, not at every second. */}
      <PhaseAnnouncement phase={`${run}:${gateScheme(left)}`} text={`Delay Gate: ${left} seconds left`} />
    </section>
  );
}
