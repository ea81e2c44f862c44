import type { AccentName } from '../../theme/tokens';
import { categoryName, type AppCategory } from '../../scoring/categories';

/** The delay gate's colour by seconds left: calm above 7, amber from 7 to 4, red from 3. */
export function gateScheme(secondsLeft: number): Extract<AccentName, 'cyan' | 'amber' | 'red'> {
  if (secondsLeft > 7) return 'cyan';
  if (secondsLeft >= 4) return 'amber';
  return 'red';
}

/** Share of the countdown still to run, 0..1; a delay of zero or less draws an empty bar. */
export function gateBarFraction(secondsLeft: number, delaySeconds: number): number {
  if (!(delaySeconds > 0) || !Number.isFinite(secondsLeft)) return 0;
  return Math.min(1, Math.max(0, secondsLeft / delaySeconds));
}

/**
 * The bar's share between two changes of the count, drawn in steps of `stepMs`: `secondsLeft`
 * at the change, then one step less for every step since it (`sinceChangeMs`), but never as
 * far as the next second's share, which the next change draws. So at each change the bar
 * shows exactly the count's share, and in between it empties in the grid's steps.
 */
export function gateBarShare(secondsLeft: number, delaySeconds: number, sinceChangeMs: number, stepMs: number): number {
  const steps = Number.isFinite(sinceChangeMs) && sinceChangeMs > 0 ? Math.floor(sinceChangeMs / stepMs) : 0;
  const lastStep = Math.ceil(1000 / stepMs) - 1;
  // In milliseconds, so that the shares come out as the round figures they are.
  return gateBarFraction(secondsLeft * 1000 - Math.min(steps, lastStep) * stepMs, delaySeconds * 1000);
}

/**
 * One second of the countdown: at 1 or less the gate lets the user through and stops at 0;
 * otherwise it counts down by one.
 */
export function gateTick(secondsLeft: number): { secondsLeft: number; proceed: boolean } {
  if (secondsLeft <= 1) return { secondsLeft: 0, proceed: true };
  return { secondsLeft: secondsLeft - 1, proceed: false };
}

/** A category as the screens show it: "social_media" reads "social media"; none reads empty. */
export function shownCategory(category: AppCategory | ''): string {
  return category === '' ? '' : categoryName(category);
}

/** The note under "Return to Work": the bonus the return actually earns, to one decimal. */
export function bonusNote(points: number): string {
  const shown = Number.isFinite(points) ? Math.round(points * 10) / 10 : 0;
  return `(+${shown} bonus)`;
}
