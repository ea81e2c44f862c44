import { useId, type CSSProperties } from 'react';
import type { StoreFault, StoreFaultKind } from '../../api/store_faults';
import { accents, fonts, palette, radii, surface } from '../../theme/tokens';
import { WarningIcon } from '../interventions/icons';

export interface StoreNoticeProps {
  fault: StoreFault;
  onDismiss(): void;
}

/** What each fault means for the person, and what they can do about it. */
export const STORE_FAULT_TEXTS: Record<StoreFaultKind, string> = {
  diskFull: 'The disk is full. Free some space and Quorvin will save again.',
  readOnly: "Quorvin's data folder is read-only, so nothing can be saved. What is already stored can still be read.",
  fileGone:
    'The database file was deleted or moved while Quorvin was running. Put it back, or restart Quorvin to begin a new one.',
  diskError: 'The disk reported an error while saving.',
  calibrationNotSaved: "Today's calibration wasn't saved. Calibrate again to keep its score.",
};

/**
 * The notice that saving has stopped working. It stays until dismissed, because every save
 * after it fails the same way; the native text sits below for whoever needs the detail.
 */
export function StoreNotice({ fault, onDismiss }: StoreNoticeProps) {
  const titleId = useId();
  const messageId = useId();
  const amber = accents.amber;
  const card: CSSProperties = {
    boxSizing: 'border-box',
    width: 'calc(100% - 24px)',
    margin: '0 12px',
    padding: 16,
    borderRadius: radii.card,
    // Opaque: it may lie over an open panel, whose text must not show through.
    background: palette.zinc950,
    backgroundImage: `linear-gradient(${amber.soft}, ${amber.soft})`,
    border: `1px solid ${amber.border}`,
    boxShadow: `0 12px 40px ${surface.backdrop}`,
    color: surface.text,
    fontFamily: fonts.body,
  };
  return (
    <div role="alert" aria-labelledby={titleId} aria-describedby={messageId} className="store-notice" style={card}>
      <div style={{ display: 'flex', alignItems: 'center', gap: 10 }}>
        <WarningIcon size={20} color={amber.text} />
        <h2 id={titleId} style={{ margin: 0, fontSize: 16, fontWeight: 600, color: amber.text }}>
          Quorvin can&rsquo;t save right now
        </h2>
      </div>
      <p id={messageId} style={{ margin: '8px 0 6px', fontSize: 13, lineHeight: 1.45 }}>
        {STORE_FAULT_TEXTS[fault.kind]}
      </p>
      <p
        title={fault.detail}
        style={{
          margin: '0 0 12px',
          fontSize: 11,
          lineHeight: 1.4,
          color: surface.textMuted,
          overflowWrap: 'anywhere',
          // Three lines at most, ending in an ellipsis; the whole text is in the title.
          display: '-webkit-box',
          WebkitLineClamp: 3,
          WebkitBoxOrient: 'vertical',
          overflow: 'hidden',
        }}
      >
        {fault.detail}
      </p>
      <button
        type="button"
        onClick={onDismiss}
        style={{
          font: 'inherit',
          fontSize: 13,
          fontWeight: 600,
          cursor: 'pointer',
          borderRadius: radii.control,
          padding: '7px 14px',
          background: 'transparent',
          color: surface.textMuted,
          border: `1px solid ${surface.cardBorder}`,
        }}
      >
        Dismiss
      </button>
    </div>
  );
}
