import { describe, expect, it } from 'vitest';
import { CLOSED_BLOCK_SCREEN, CLOSED_DELAY_GATE, initialControllerState, type ControllerState } from './controller_state';
import { windowSizeFor } from './window_sizing';

const base: ControllerState = {
  ...initialControllerState(),
  screen: 'idle',
  permissions: { checked: true, allGranted: true, state: null, setupCompleted: true, setupSkipped: false },
};
const denied = { checked: true, allGranted: false, state: null, setupCompleted: false, setupSkipped: false };
const badge = { id: 'b', name: 'B' };
const fault = { kind: 'diskFull' as const, detail: 'Failed to save calibration: database or disk is full' };

describe('windowSizeFor', () => {
  it.each<[string, Partial<ControllerState> | null, Partial<ControllerState>, string | null]>([
    ['first render', null, {}, 'hudOnly'],
    ['nothing watched changed', {}, { streakAtRisk: true }, null],
    ['a panel opens', {}, { panel: 'parkingLot' }, 'parkingLot'],
    ['the panel closes', { panel: 'reset' }, {}, 'hudOnly'],
    ['permission setup appears', {}, { permissions: denied }, 'permissionSetup'],
    ['a panel opens under permission setup', { permissions: denied }, { permissions: denied, panel: 'calibration' }, 'permissionSetup'],
    ['setup appears as the calibration opens', { screen: 'loading' }, { screen: 'not-calibrated', permissions: denied, panel: 'calibration' }, 'permissionSetup'],
    ['a recovered session continues', { screen: 'recovery', recoveryData: {} as never }, { screen: 'session' }, 'hudOnly'],
    ['a discarded snapshot leaves the calibration', { screen: 'recovery', recoveryData: {} as never }, { screen: 'not-calibrated', panel: 'calibration' }, 'calibration'],
    ['the end prompt shows', {}, { endSessionPromptShown: true }, 'endSession'],
    ['the end prompt hides over a panel', { endSessionPromptShown: true, panel: 'reset' }, { panel: 'reset' }, null],
    ['a panel opens while the prompt shows', { endSessionPromptShown: true }, { endSessionPromptShown: true, panel: 'reset' }, 'reset'],
    ['a badge arrives with the summary', {}, { panel: 'postSessionSummary', badgeQueue: [badge] }, 'badgeNotification'],
    ['a badge is being shared', { badgeQueue: [badge] }, { badgeQueue: [badge], sharingBadge: badge }, 'badgeShareModal'],
    ['recovery found', { screen: 'loading' }, { screen: 'recovery', recoveryData: {} as never }, 'recovery'],
    ['a gate opens and closes the panel', { panel: 'parkingLot' }, { delayGate: { ...CLOSED_DELAY_GATE, isOpen: true } }, 'intervention'],
    ['a block screen closes', { blockScreen: { ...CLOSED_BLOCK_SCREEN, isOpen: true } }, {}, 'hudOnly'],
    ['a nudge shows under the bare bar', {}, { nudge: { shown: true, type: 'friction' } }, 'nudge'],
    ['a nudge goes', { nudge: { shown: true, type: 'friction' } }, {}, 'hudOnly'],
    ['a nudge shows over an open panel', { panel: 'reset' }, { panel: 'reset', nudge: { shown: true, type: 'friction' } }, 'reset'],
    ['a gate closes while a nudge shows', { delayGate: { ...CLOSED_DELAY_GATE, isOpen: true }, nudge: { shown: true, type: 'friction' } }, { nudge: { shown: true, type: 'friction' } }, 'nudge'],
    ['the flow celebration shows', {}, { flowCelebrationShown: true }, 'flowCelebration'],
    ['a store fault shows under the bare bar', {}, { storeFault: fault }, 'storeNotice'],
    ['the store notice is dismissed', { storeFault: fault }, {}, 'hudOnly'],
    ['a store fault shows over an open panel', { panel: 'calibration' }, { panel: 'calibration', storeFault: fault }, 'calibration'],
    ['a nudge shows over the store notice', { storeFault: fault }, { storeFault: fault, nudge: { shown: true, type: 'friction' } }, 'nudge'],
    ['the celebration ends while the end prompt shows', { flowCelebrationShown: true, endSessionPromptShown: true }, { endSessionPromptShown: true }, 'endSession'],
  ])('%s', (_name, prev, next, expected) => {
    expect(windowSizeFor(prev && { ...base, ...prev }, { ...base, ...next })).toBe(expected);
  });
});
