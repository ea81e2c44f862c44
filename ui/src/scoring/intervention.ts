import { categorizeApp } from './categorize';
import { AppCategory, isDistracting } from './categories';
import type { PlatformKind } from './platform';
import type { ActiveAppInfo } from './types';
import { delayGateSeconds, EXTENSION_MINUTES, EXTENSION_OFFENSES } from './weights';

export type InterventionType = 'none' | 'delay_gate' | 'block_screen' | 'communication_warning';

export interface InterventionDecision {
  type: InterventionType;
  delaySeconds: number;
  canWaitThrough: boolean;
  triggerExtension: boolean;
  extensionMinutes: number;
  message: string;
}

const NONE: InterventionDecision = {
  type: 'none',
  delaySeconds: 0,
  canWaitThrough: true,
  triggerExtension: false,
  extensionMinutes: 0,
  message: '',
};

export function delayGateMessage(offense: number): string {
  switch (offense) {
    case 1:
      return 'Wait to continue, or return to work.';
    case 2:
      return 'Second time. Is this worth it?';
    case 3:
      return "You're slipping.";
    default:
      return "Don't let yourself down.";
  }
}

export function blockScreenMessage(offense: number, name: string): string {
  switch (offense) {
    case 1:
      return `${name} is blocked.`;
    case 2:
      return `Again? ${name} is blocked.`;
    case 3:
      return 'Session extended +5 minutes.';
    case 4:
    case 5:
      return "You're fighting yourself.";
    default:
      return 'The wall is here to help you.';
  }
}

function blockScreen(offense: number, message: string): InterventionDecision {
  const extend = EXTENSION_OFFENSES.has(offense);
  return {
    type: 'block_screen',
    delaySeconds: 0,
    canWaitThrough: false,
    triggerExtension: extend,
    extensionMinutes: extend ? EXTENSION_MINUTES : 0,
    message,
  };
}

/**
 * `alreadyWarned` feeds the Legend communication branch. The session handlers never
 * pass it, so there communication applications end with a "communication_warning"
 * decision that opens no screen.
 */
export function chooseIntervention(
  appInfo: Pick<ActiveAppInfo, 'appName' | 'bundleId'>,
  mode: string,
  offense: number,
  options: { alreadyWarned?: boolean; platform?: PlatformKind } = {},
): InterventionDecision {
  if (mode === 'Zen') return NONE;
  const category = categorizeApp(appInfo, options.platform);
  const communication = category === AppCategory.COMMUNICATION;
  if (!isDistracting(category) && !communication) return NONE;
  if (mode === 'Flow') {
    if (communication) return NONE;
    return {
      type: 'delay_gate',
      delaySeconds: delayGateSeconds(offense),
      canWaitThrough: true,
      triggerExtension: false,
      extensionMinutes: 0,
      message: delayGateMessage(offense),
    };
  }
  if (mode === 'Legend') {
    if (!communication) return blockScreen(offense, blockScreenMessage(offense, appInfo.appName ?? ''));
    if (!options.alreadyWarned) {
      return {
        type: 'communication_warning',
        delaySeconds: 30,
        canWaitThrough: true,
        triggerExtension: false,
        extensionMinutes: 0,
        message: 'You have 30 seconds. After that, communication apps are blocked.',
      };
    }
    return blockScreen(offense, 'Communication apps are blocked for this session.');
  }
  return NONE;
}
