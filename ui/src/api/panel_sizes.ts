import type { QuorvinApi } from './quorvin_api';

/** Window size, in logical pixels, for each open panel; no panel means the bare bar. */
export const PANEL_SIZES = {
  hudOnly: { width: 320, height: 80 },
  calibration: { width: 420, height: 720 },
  preSession: { width: 420, height: 700 },
  reset: { width: 520, height: 520 },
  parkingLot: { width: 540, height: 640 },
  parkingLotHarvest: { width: 640, height: 720 },
  postSessionSummary: { width: 640, height: 850 },
  sessionReflection: { width: 600, height: 640 },
  flowCelebration: { width: 540, height: 300 },
  // Room below the bar for the friction and focus-slipping nudges.
  nudge: { width: 460, height: 300 },
  // The notice that saving has stopped working, under the bare bar.
  storeNotice: { width: 460, height: 300 },
  endSession: { width: 560, height: 680 },
  recovery: { width: 520, height: 580 },
  intervention: { width: 520, height: 720 },
  badgeNotification: { width: 440, height: 280 },
  badgeShareModal: { width: 460, height: 780 },
  // The share modal below the unlock toast it was opened from, both below the bar.
  badgeShareModalWithToast: { width: 460, height: 900 },
  permissionSetup: { width: 440, height: 420 },
  permissionSetupExpanded: { width: 440, height: 620 },
  // The largest window the bar may become: twelve weeks of charts and the session list.
  history: { width: 800, height: 900 },
} as const satisfies Record<string, { width: number; height: number }>;

export type PanelKey = keyof typeof PANEL_SIZES;

export function panelSize(key?: PanelKey | '' | null): { width: number; height: number } {
  // Object.hasOwn keeps a stray runtime string such as "toString" from matching.
  return key && Object.hasOwn(PANEL_SIZES, key) ? PANEL_SIZES[key] : PANEL_SIZES.hudOnly;
}

/** Resizes the window for the given panel (the bare bar when none) and waits for the answer. */
export async function applyPanelSize(
  api: Pick<QuorvinApi, 'resizeWindow'>,
  key?: PanelKey | '' | null,
): Promise<void> {
  const { width, height } = panelSize(key);
  await api.resizeWindow(width, height);
}
