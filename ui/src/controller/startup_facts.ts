// What the first screen depends on, read by the shell before the page loads and handed to it
// with the page (window.__quorvinStartup, set before any of the page's scripts run): the
// recovery snapshot, today's calibration and whether the streak is at risk. With them the
// page draws its real first screen — the bar, the calibration panel or the recovery prompt —
// in its very first frame, instead of an "Initializing..." pill while it asks for them.
// Without them (a page served over HTTP, a shell that could not read the store) the page
// starts in the loading state and asks, as before.

import type { CalibrationData, RecoveryData } from '../api';
import type { ControllerState } from './controller_state';

export interface StartupFacts {
  /** The shell has already run init_badges for the page. */
  badgesInitialised: boolean;
  streakAtRisk: boolean;
  recovery: RecoveryData | null;
  calibration: CalibrationData | null;
}

/**
 * The facts the shell left on `host`, checked. The shell hands them to the first load only: a
 * page loaded again (after its process was lost) finds none and asks for itself.
 */
export function takeStartupFacts(host: { __quorvinStartup?: unknown } | undefined): StartupFacts | null {
  if (!host) return null;
  const raw = host.__quorvinStartup;
  if (!raw || typeof raw !== 'object') return null;
  const { badgesInitialised, streakAtRisk, recovery, calibration } = raw as Record<string, unknown>;
  if (typeof streakAtRisk !== 'boolean') return null;
  const objectOrNull = (value: unknown) => value === null || (typeof value === 'object' && !Array.isArray(value));
  if (!objectOrNull(recovery) || !objectOrNull(calibration)) return null;
  return {
    badgesInitialised: badgesInitialised === true,
    streakAtRisk,
    recovery: (recovery as RecoveryData | null) ?? null,
    calibration: (calibration as CalibrationData | null) ?? null,
  };
}

/** The state the facts start the page in: the screen the loading state would have ended in. */
export function startupState(facts: StartupFacts): Partial<ControllerState<never>> {
  const base = { streakAtRisk: facts.streakAtRisk };
  if (facts.recovery) return { ...base, recoveryData: facts.recovery, screen: 'recovery' };
  if (facts.calibration) return { ...base, calibration: facts.calibration, screen: 'idle' };
  return { ...base, screen: 'not-calibrated', panel: 'calibration' };
}
