import { useId, type CSSProperties } from 'react';
import type { RecoveryData } from '../../api/records';
import type { SessionMode } from '../../scoring/types';
import { accents, fonts, palette, radii, surface } from '../../theme/tokens';
import { BoltIcon, ClockIcon, ShieldIcon, SparklesIcon, WarningIcon } from '../interventions/icons';
import { recoveryFigures } from './recovery_figures';
import './prompts.css';

export interface RecoveryPromptProps {
  snapshot: RecoveryData;
  /** An answer is on its way: both buttons wait for it. */
  busy?: boolean;
  onContinue(): void;
  onDiscard(): void;
}

// This prompt's own mode colours: purple for Zen, blue for Flow, amber for Legend.
const MODE_LOOK: Record<SessionMode, { colour: string; Icon: typeof BoltIcon }> = {
  Zen: { colour: palette.purple400, Icon: SparklesIcon },
  Flow: { colour: palette.blue400, Icon: BoltIcon },
  Legend: { colour: palette.amber400, Icon: ShieldIcon },
};

const buttonBase: CSSProperties = {
  flex: 1,
  font: 'inherit',
  fontSize: 14,
  fontWeight: 600,
  padding: '11px 16px',
  borderRadius: radii.control,
};

/** Offers to resume the session a crash interrupted, or to drop it. */
export function RecoveryPrompt({ snapshot, busy = false, onContinue, onDiscard }: RecoveryPromptProps) {
  const figures = recoveryFigures(snapshot);
  const look = MODE_LOOK[figures.mode];
  const headingId = useId();

  // The owner guards against a second answer while one is on its way and releases the
  // guard when the call comes back, failed or not.
  const answer = (report: () => void) => () => {
    if (!busy) report();
  };

  return (
    <section
      role="dialog"
      aria-labelledby={headingId}
      className="prompt-card"
      style={{
        boxSizing: 'border-box',
        width: '100%',
        maxWidth: 480,
        maxHeight: 'calc(100vh - 92px)',
        overflowY: 'auto',
        margin: '0 auto',
        padding: 24,
        borderRadius: radii.panel,
        background: surface.panel,
        border: `1px solid ${accents.amber.border}`,
        boxShadow: `0 16px 48px ${surface.backdrop}`,
        color: surface.text,
        fontFamily: fonts.body,
        display: 'flex',
        flexDirection: 'column',
        gap: 16,
      }}
    >
      <header style={{ display: 'flex', alignItems: 'center', gap: 12 }}>
        <div style={{ display: 'flex', padding: 10, borderRadius: 12, background: accents.amber.soft }}>
          <WarningIcon size={24} color={accents.amber.text} />
        </div>
        <div>
          <h2 id={headingId} style={{ margin: 0, fontSize: 20, fontWeight: 700 }}>
            Session Interrupted
          </h2>
          <p style={{ margin: '4px 0 0', fontSize: 13, color: surface.textMuted }}>Your session was interrupted. Continue where you left off?</p>
        </div>
      </header>

      <div style={{ padding: 16, borderRadius: radii.card, background: surface.card, border: `1px solid ${surface.cardBorder}`, display: 'flex', flexDirection: 'column', gap: 14 }}>
        <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
          <look.Icon size={18} color={look.colour} />
          <span style={{ fontWeight: 700, color: look.colour }}>{figures.modeLabel}</span>
          {figures.plannedLine && (
            <span style={{ marginLeft: 'auto', display: 'flex', alignItems: 'center', gap: 6, fontSize: 13, color: surface.textMuted }}>
              <ClockIcon size={14} />
              {figures.plannedLine}
            </span>
          )}
        </div>

        <div>
          <div style={{ display: 'flex', justifyContent: 'space-between', gap: 8, fontSize: 12 }}>
            <span style={{ color: surface.textMuted }}>Progress</span>
            <span>{figures.progressLine}</span>
          </div>
          <div
            role="progressbar"
            aria-label="Progress"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={Math.round(figures.progress * 100)}
            style={{ marginTop: 6, height: 8, borderRadius: radii.pill, background: surface.raised, overflow: 'hidden' }}
          >
            <div className="prompt-progress" style={{ height: '100%', background: look.colour, transform: `scaleX(${figures.progress})` }} />
          </div>
        </div>

        {(figures.bandwidthLine || figures.appsLine || figures.tabsLine) && (
          <ul style={{ margin: 0, padding: 0, listStyle: 'none', display: 'flex', flexDirection: 'column', gap: 4, fontSize: 13, color: surface.textMuted }}>
            {figures.bandwidthLine && <li>{figures.bandwidthLine}</li>}
            {figures.appsLine && <li>{figures.appsLine}</li>}
            {figures.tabsLine && <li>{figures.tabsLine}</li>}
          </ul>
        )}
      </div>

      <div style={{ display: 'flex', gap: 10 }}>
        <button
          type="button"
          disabled={busy}
          onClick={answer(onDiscard)}
          style={{ ...buttonBase, background: 'transparent', color: surface.textMuted, border: `1px solid ${surface.cardBorder}`, cursor: busy ? 'default' : 'pointer' }}
        >
          Discard
        </button>
        <button
          type="button"
          disabled={busy}
          onClick={answer(onContinue)}
          style={{ ...buttonBase, border: 'none', background: accents.emerald.base, color: palette.white, opacity: busy ? 0.6 : 1, cursor: busy ? 'default' : 'pointer' }}
        >
          Continue Session
        </button>
      </div>
    </section>
  );
}
