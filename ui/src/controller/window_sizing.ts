import type { PanelKey } from '../api/panel_sizes';
import { isPermissionSetupShown, isRecoveryPromptShown, type ControllerState } from './controller_state';

type Sizing = Pick<
  ControllerState,
  | 'screen'
  | 'panel'
  | 'permissions'
  | 'endSessionPromptShown'
  | 'badgeQueue'
  | 'sharingBadge'
  | 'recoveryData'
  | 'storeFault'
> & {
  nudge: { shown: boolean };
  flowCelebrationShown: boolean;
  delayGate: { isOpen: boolean };
  blockScreen: { isOpen: boolean };
};

/**
 * The window size to request after a change from `prev` to `next` (null: no request).
 * The window always takes the size of what the host draws, so the size follows the same
 * order in which the host stacks its screens: a panel opened under a prompt is not drawn
 * and does not resize the window, and a prompt never sits in a window sized for something
 * else. `prev` null means the first render.
 */
export function windowSizeFor(prev: Sizing | null, next: Sizing): PanelKey | null {
  const size = drawnSize(next);
  return prev === null || drawnSize(prev) !== size ? size : null;
}

function overlayKey(s: Sizing): PanelKey | null {
  if (s.flowCelebrationShown) return 'flowCelebration';
  if (s.nudge.shown) return 'nudge';
  return s.storeFault ? 'storeNotice' : null;
}

/** The post-session panels wait while a badge notification or the share modal shows. */
function heldForBadges(s: Sizing): boolean {
  const post = s.panel === 'postSessionSummary' || s.panel === 'sessionReflection' || s.panel === 'parkingLotHarvest';
  return post && (s.badgeQueue.length > 0 || s.sharingBadge !== null);
}

/** The size of what the host draws for `s`, in the host's own order. */
function drawnSize(s: Sizing): PanelKey {
  if (s.screen === 'loading') return 'hudOnly';
  // The share modal covers whatever lies under it; the toast it was opened from stays in
  // the stack above it and needs its own room there.
  if (s.sharingBadge) return s.badgeQueue.length > 0 ? 'badgeShareModalWithToast' : 'badgeShareModal';
  if (isRecoveryPromptShown(s)) return 'recovery';
  if (s.endSessionPromptShown) return 'endSession';
  if (s.delayGate.isOpen || s.blockScreen.isOpen) return 'intervention';
  if (isPermissionSetupShown(s)) return 'permissionSetup';
  // A toast lies over an open panel; alone (or over a held-back panel) it needs its own room.
  if (s.panel && !heldForBadges(s)) return s.panel;
  if (s.badgeQueue.length > 0) return 'badgeNotification';
  // The nudge, the flow celebration and the store notice are drawn below the bar: at the
  // bare bar's size they would lie outside the window, so the bar-only size grows to hold them.
  return overlayKey(s) ?? 'hudOnly';
}
