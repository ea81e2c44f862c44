import type { PanelKey } from '../api/panel_sizes';
import { isPermissionSetupShown, type ControllerState } from './controller_state';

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
 * Each rule reacts only to the inputs it watches, in this order, and the last rule
 * that applies wins. `prev` null means the first render, where every rule runs.
 */
export function windowSizeFor(prev: Sizing | null, next: Sizing): PanelKey | null {
  const changed = <T>(pick: (s: Sizing) => T) => prev === null || pick(prev) !== pick(next);
  const setupShown = isPermissionSetupShown(next);
  const setupChanged = prev === null || isPermissionSetupShown(prev) !== setupShown;
  const panelChanged = changed((s) => s.panel);
  const panelSize: PanelKey = next.panel ?? 'hudOnly';
  // Under the permission setup the open panel is not drawn: the window fits the setup.
  const shownSize: PanelKey = setupShown ? 'permissionSetup' : panelSize;
  let size: PanelKey | null = null;

  if ((panelChanged || setupChanged) && !setupShown) size = panelSize;
  if (setupChanged && setupShown) size = 'permissionSetup';
  if (changed((s) => s.endSessionPromptShown) || panelChanged) {
    if (next.endSessionPromptShown) size = 'endSession';
    else if (next.panel === null) size = shownSize;
  }
  if (changed((s) => s.badgeQueue.length) || changed((s) => s.sharingBadge) || panelChanged) {
    if (next.sharingBadge) size = 'badgeShareModal';
    else if (next.badgeQueue.length > 0) size = 'badgeNotification';
    else size = shownSize;
  }
  if (changed((s) => s.screen) || changed((s) => s.recoveryData)) {
    if (next.screen === 'recovery' && next.recoveryData) size = 'recovery';
    // Leaving the prompt (continued or discarded) gives the window back to what is shown;
    // otherwise the bar would sit in a large transparent window that takes the clicks.
    else if (prev !== null && prev.screen === 'recovery') size = settledSize(next);
  }
  for (const pick of [(s: Sizing) => s.delayGate.isOpen, (s: Sizing) => s.blockScreen.isOpen]) {
    if (changed(pick)) size = pick(next) ? 'intervention' : 'hudOnly';
  }
  // The nudge, the flow celebration and the store notice are drawn below the bar: at the
  // bare bar's size they would lie outside the window, so the bar-only size grows to hold
  // them, and shrinks back when they go.
  if (changed(overlayKey)) size = settledSize(next);
  if (size === 'hudOnly') size = overlayKey(next) ?? 'hudOnly';
  return size;
}

function overlayKey(s: Sizing): PanelKey | null {
  if (s.flowCelebrationShown) return 'flowCelebration';
  if (s.nudge.shown) return 'nudge';
  return s.storeFault ? 'storeNotice' : null;
}

/** The size the window has settled on for `s`, whatever changed to get there. */
function settledSize(s: Sizing): PanelKey {
  if (s.delayGate.isOpen || s.blockScreen.isOpen) return 'intervention';
  if (s.screen === 'recovery' && s.recoveryData) return 'recovery';
  if (s.sharingBadge) return 'badgeShareModal';
  if (s.badgeQueue.length > 0) return 'badgeNotification';
  if (s.endSessionPromptShown) return 'endSession';
  if (isPermissionSetupShown(s)) return 'permissionSetup';
  return s.panel ?? 'hudOnly';
}
