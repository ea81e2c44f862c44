import { useEffect, useId, useLayoutEffect, useRef } from 'react';
import { PhaseAnnouncement } from '../common/PhaseAnnouncement';
import { keepTabInside } from '../focus';
import type { BlockScreenState } from '../../controller/controller_state';
import { legendReds, surface } from '../../theme/tokens';
import { blockSeverity, extensionToApply, flameCount } from './block_rules';
import { shownCategory } from './gate_rules';
import { BackArrowIcon, FlameIcon, WarningIcon } from './icons';
import { interventionCard, pillStyle, returnButton } from './shared_styles';
import './interventions.css';

export interface BlockScreenProps {
  block: BlockScreenState;
  onAccept(): void;
  onExtension(minutes: number): void;
}

/**
 * Legend mode's wall: no countdown and no dismiss, only "Return to Work". An offense that
 * carries an extension reports it once when the screen opens for it.
 */
export function BlockScreen({ block, onAccept, onExtension }: BlockScreenProps) {
  const headingId = useId();
  const returnButtonRef = useRef<HTMLButtonElement>(null);

  const extend = useRef(onExtension);
  useLayoutEffect(() => {
    extend.current = onExtension;
  });

  // Kept in a ref, not state: the remembered offense must survive React re-running this effect
  // (StrictMode mounts effects twice in development) so the extension is reported exactly once.
  const extendedOffense = useRef<number | null>(null);
  const { isOpen, triggeredExtension, extensionMinutes, offenseNumber } = block;
  useEffect(() => {
    if (!isOpen) {
      extendedOffense.current = null;
      return;
    }
    const minutes = extensionToApply(block, extendedOffense.current);
    if (minutes > 0) {
      extendedOffense.current = offenseNumber;
      extend.current(minutes);
    }
    // Only these fields decide an extension; new texts for the same offense never re-report it.
  }, [isOpen, triggeredExtension, extensionMinutes, offenseNumber]);

  // A modal screen: its one way out has the focus from the moment it opens.
  useEffect(() => {
    if (isOpen) returnButtonRef.current?.focus();
  }, [isOpen]);

  if (!isOpen) return null;

  const severity = blockSeverity(offenseNumber);
  const reds = legendReds.severity[severity];
  const flames = flameCount(offenseNumber);
  const category = shownCategory(block.category);
  const extended = triggeredExtension && extensionMinutes > 0;

  return (
    <section
      role="dialog"
      aria-modal="true"
      aria-labelledby={headingId}
      onKeyDown={keepTabInside}
      data-severity={severity}
      className="intv-pop"
      style={{ ...interventionCard(surface.panel, reds.border, reds.ground), backgroundImage: `linear-gradient(${reds.ground}, ${reds.ground})` }}
    >
      <header style={{ display: 'flex', alignItems: 'center', gap: 12 }}>
        <div style={{ display: 'flex', padding: 10, borderRadius: 12, background: reds.ground, border: `1px solid ${reds.border}` }}>
          <WarningIcon size={28} color={reds.text} />
        </div>
        <div>
          <h2 id={headingId} style={{ margin: 0, fontSize: 22, fontWeight: 800, color: reds.text }}>
            Distraction Detected
          </h2>
          <div style={{ fontSize: 12, color: surface.textMuted }}>{`Legend Mode • Offense #${offenseNumber}`}</div>
        </div>
      </header>

      <div style={{ display: 'flex', alignItems: 'center', gap: 10, flexWrap: 'wrap' }}>
        <span style={{ fontSize: 18, fontWeight: 700, wordBreak: 'break-word' }}>{block.triggerName}</span>
        {category && <span style={pillStyle(reds.text, reds.ground, reds.border)}>{category}</span>}
      </div>

      <p style={{ margin: 0, fontSize: 15, lineHeight: 1.45 }}>{block.message}</p>

      {extended && (
        <div style={{ padding: 12, borderRadius: 12, background: reds.ground, border: `1px solid ${reds.border}` }}>
          <div style={{ fontWeight: 700, color: reds.text }}>{`Session Extended +${extensionMinutes} min`}</div>
          <div style={{ fontSize: 12, color: surface.textMuted }}>Consequence of repeated distractions</div>
        </div>
      )}

      {flames > 0 && (
        <div data-testid="block-flames" style={{ display: 'flex', justifyContent: 'center', gap: 6, color: reds.accent }}>
          {Array.from({ length: flames }, (_, i) => (
            <span key={i} className="intv-flame" style={{ display: 'flex', animationDelay: `${i * 120}ms` }}>
              <FlameIcon size={22} filled />
            </span>
          ))}
        </div>
      )}

      <p style={{ margin: 0, textAlign: 'center', fontSize: 12, color: surface.textMuted }}>Legend mode demands focus — no waiting through</p>

      <button ref={returnButtonRef} type="button" data-autofocus="" onClick={onAccept} style={returnButton(reds.accent)}>
        <BackArrowIcon size={18} />
        Return to Work
      </button>
      <PhaseAnnouncement
        phase={offenseNumber}
        text={`Distraction Detected: Legend Mode, offense ${offenseNumber}${extended ? `, session extended by ${extensionMinutes} minutes` : ''}`}
      />
    </section>
  );
}
