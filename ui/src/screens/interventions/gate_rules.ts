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
 * The bar's one animation for a count of `seconds`: it empties over that time, one step per
 * tick of the page's animation grid, so that it is drawn in the frames the grid draws anyway.
 */
export function gateBarAnimation(seconds: number, stepMs: number): { animationDuration: string; animationTimingFunction: string } {
  const duration = Number.isFinite(seconds) && seconds > 0 ? seconds : 0;
  const steps = Math.max(1, Math.round((duration * 1000) / stepMs));
  return { animationDuration: `${duration}s`, animationTimingFunction: `steps(${steps}, end)` };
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
