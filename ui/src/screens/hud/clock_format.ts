/** Minutes, a colon and two-digit seconds; minutes are not padded and may pass 59. */
export function formatClock(totalSeconds: number): string {
  const seconds = Number.isFinite(totalSeconds) ? Math.max(0, Math.floor(totalSeconds)) : 0;
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

/**
 * "<elapsed> / <planned>", where planned is elapsed plus what remains. In overtime nothing
 * remains, so both sides read the same.
 */
export function sessionClockText(elapsedSeconds: number, remainingSeconds: number): string {
  const elapsed = Number.isFinite(elapsedSeconds) ? Math.max(0, elapsedSeconds) : 0;
  const remaining = Number.isFinite(remainingSeconds) ? Math.max(0, remainingSeconds) : 0;
  return `${formatClock(elapsed)} / ${formatClock(elapsed + remaining)}`;
}
