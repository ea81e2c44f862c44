import type { RitualReport } from '../controller/app_controller';
import type { SessionMode } from '../scoring/types';
import { celebrationAccents } from '../theme/tokens';

export interface ResetRitual {
  id: string;
  label: string;
  /** Planned length in seconds. */
  duration: number;
  description: string;
}

/** The reset rituals offered during a pause, in the order they are offered. */
export const RESET_RITUALS: readonly ResetRitual[] = Object.freeze([
  { id: 'breath', label: 'Breath Reset', duration: 120, description: 'Ground yourself with breathing' },
  { id: 'walk', label: 'Walk Reset', duration: 300, description: 'Take a short walk' },
  { id: 'dump', label: 'Dump Reset', duration: 180, description: 'Write down your thoughts' },
  { id: 'personal', label: 'Personal', duration: 240, description: 'Conversation, bathroom break' },
]);

/** Whole seconds from the ritual's start to `now`, never negative. */
export function elapsedSeconds(startedAt: number, now: number): number {
  return Math.max(0, Math.floor((now - startedAt) / 1000));
}

/**
 * Seconds left on the countdown. Derived from the clock, not from counting ticks, so a
 * throttled timer (a hidden window) cannot stretch the ritual.
 */
export function remainingSeconds(ritual: ResetRitual, startedAt: number, now: number): number {
  return Math.max(0, ritual.duration - elapsedSeconds(startedAt, now));
}

/**
 * A tick finishes the ritual once its planned time has passed; the last second shown is
 * "0:01", and the report then carries the full planned duration.
 */
export function isRitualDone(ritual: ResetRitual, startedAt: number, now: number): boolean {
  return elapsedSeconds(startedAt, now) >= ritual.duration;
}

/** "2:00": minutes, a colon, two-digit seconds. */
export function formatRemaining(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

/** "2 min": the planned length in whole minutes. */
export function durationLabel(ritual: ResetRitual): string {
  return `${Math.floor(ritual.duration / 60)} min`;
}

/**
 * The report for the controller when a ritual ends; null for a skip before one whole
 * second has passed, which counts as never having started.
 */
export function ritualReport(ritual: ResetRitual, startedAt: number, now: number, wasSkipped: boolean): RitualReport | null {
  const actualDuration = elapsedSeconds(startedAt, now);
  if (wasSkipped && actualDuration < 1) return null;
  return { ritualType: ritual.id, plannedDuration: ritual.duration, actualDuration, wasSkipped };
}

export interface Celebration {
  title: string;
  message: string;
  accent: (typeof celebrationAccents)[SessionMode];
}

const CELEBRATIONS: Record<SessionMode, Omit<Celebration, 'accent'>> = {
  Zen: {
    title: 'Beautiful Work',
    message: "You've been in sustained focus for a while now. We're extending your session by 5 minutes to honor this flow state.",
  },
  Flow: {
    title: 'Flow State Achieved',
    message: 'Exceptional focus detected. Your cognitive bandwidth is peaking. Session extended by 5 minutes. Keep going.',
  },
  Legend: {
    title: 'PEAK PERFORMANCE',
    message: "You're operating at maximum cognitive capacity. This is legendary work. Session extended 5 minutes. Finish strong.",
  },
};

/** The flow celebration's texts and accent for a mode; an unknown mode celebrates as Zen. */
export function celebrationFor(mode: string | null | undefined): Celebration {
  const key: SessionMode = mode === 'Flow' || mode === 'Legend' ? mode : 'Zen';
  return { ...CELEBRATIONS[key], accent: celebrationAccents[key] };
}
