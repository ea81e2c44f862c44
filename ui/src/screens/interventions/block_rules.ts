import type { BlockScreenState } from '../../controller/controller_state';

export type BlockSeverity = 'warning' | 'severe' | 'critical';

/** The block screen grows harsher with repetition: warning, severe from offense 3, critical from 6. */
export function blockSeverity(offenseNumber: number): BlockSeverity {
  if (offenseNumber >= 6) return 'critical';
  if (offenseNumber >= 3) return 'severe';
  return 'warning';
}

/** Lit flame marks: none before offense 3, then one per offense up to six. */
export function flameCount(offenseNumber: number): number {
  if (!(offenseNumber >= 3)) return 0;
  return Math.min(Math.floor(offenseNumber), 6);
}

/**
 * Minutes to extend the session by for this opening of the screen, or 0. An offense whose
 * extension was already reported never extends twice, however often the screen is drawn.
 */
export function extensionToApply(block: BlockScreenState, lastExtendedOffense: number | null): number {
  if (!block.isOpen || !block.triggeredExtension || !(block.extensionMinutes > 0)) return 0;
  if (lastExtendedOffense === block.offenseNumber) return 0;
  return block.extensionMinutes;
}
