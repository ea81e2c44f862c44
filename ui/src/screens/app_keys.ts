import type { ControllerView } from '../controller/app_controller';

/** What Escape does: the close or cancel control of whatever is on top, or nothing. */
export type EscapeAction =
  | 'closeDevBadgePanel'
  | 'closeShareModal'
  | 'dismissNudge'
  | 'cancelEndSession'
  | 'skipPermissionSetup'
  | 'closeReset'
  | 'closeHarvest'
  | 'closePanel'
  | 'dismissFlowCelebration';

type EscapeView = Pick<
  ControllerView,
  | 'screen'
  | 'recoveryData'
  | 'endSessionPromptShown'
  | 'blockScreen'
  | 'delayGate'
  | 'permissionSetupShown'
  | 'panel'
  | 'panelHiddenByBadges'
  | 'calibrationHiddenByPermissionSetup'
  | 'sharingBadge'
  | 'devBadgePanelShown'
  | 'nudge'
  | 'sessionMode'
  | 'flowCelebrationShown'
>;

/**
 * Escape works the close or cancel control of what is on top, in the order the host stacks
 * them. The recovery prompt, the delay gate and the block screen have no such control, so
 * Escape leaves them (and what lies under them) alone.
 */
export function escapeAction(view: EscapeView): EscapeAction | null {
  if (view.devBadgePanelShown) return 'closeDevBadgePanel';
  if (view.sharingBadge) return 'closeShareModal';
  // Legend's nudge covers the whole window.
  if (view.nudge.shown && view.sessionMode === 'Legend') return 'dismissNudge';
  if (view.screen === 'recovery' && view.recoveryData) return null;
  if (view.endSessionPromptShown) return 'cancelEndSession';
  if (view.blockScreen.isOpen) return null;
  if (view.permissionSetupShown) return 'skipPermissionSetup';
  if (view.delayGate.isOpen) return null;
  if (!view.panel) {
    // The nudge and the flow celebration lie below the bar when no panel is open.
    if (view.nudge.shown) return 'dismissNudge';
    return view.flowCelebrationShown ? 'dismissFlowCelebration' : null;
  }
  if (view.panelHiddenByBadges || view.calibrationHiddenByPermissionSetup) return null;
  if (view.panel === 'reset') return 'closeReset';
  if (view.panel === 'parkingLotHarvest') return 'closeHarvest';
  return 'closePanel';
}

/** What is open, as one name: the focus moves when it changes. Empty when nothing is. */
export function shownName(view: EscapeView): string {
  if (view.screen === 'loading') return '';
  const parts: string[] = [];
  if (view.screen === 'recovery' && view.recoveryData) parts.push('recovery');
  else if (view.endSessionPromptShown) parts.push('endSession');
  else if (view.blockScreen.isOpen) parts.push('blockScreen');
  else if (view.permissionSetupShown) parts.push('permissionSetup');
  else if (view.delayGate.isOpen) parts.push('delayGate');
  else if (view.panel && !view.panelHiddenByBadges && !view.calibrationHiddenByPermissionSetup) parts.push(view.panel);
  if (view.sharingBadge) parts.push('share');
  if (view.devBadgePanelShown) parts.push('devPanel');
  return parts.join('+');
}

/** Shift+F10 and the Menu key open a context menu, as the right button does. */
export function isMenuKey(event: Pick<KeyboardEvent, 'key' | 'shiftKey' | 'ctrlKey' | 'altKey' | 'metaKey'>): boolean {
  if (event.ctrlKey || event.altKey || event.metaKey) return false;
  return event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey);
}

/** A text field keeps its own menu (copy, paste), as it does for the right button. */
export function isTextEntry(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable || target instanceof HTMLTextAreaElement) return true;
  return target instanceof HTMLInputElement && !['button', 'checkbox', 'radio', 'range', 'submit', 'reset', 'color', 'file'].includes(target.type);
}
