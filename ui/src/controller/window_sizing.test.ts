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
    ['the calibration opens under permission setup: still the setup', { permissions: denied }, { permissions: denied, panel: 'calibration' }, null],
    ['another panel opens under permission setup: it is drawn', { permissions: denied }, { permissions: denied, panel: 'preSession' }, 'preSession'],
    ['that panel closes: the setup again', { permissions: denied, panel: 'parkingLot' }, { permissions: denied }, 'permissionSetup'],
    ['setup appears as the calibration opens', { screen: 'loading' }, { screen: 'not-calibrated', permissions: denied, panel: 'calibration' }, 'permissionSetup'],
    ['a recovered session continues', { screen: 'recovery', recoveryData: {} as never }, { screen: 'session' }, 'hudOnly'],
    ['a discarded snapshot leaves the calibration', { screen: 'recovery', recoveryData: {} as never }, { screen: 'not-calibrated', panel: 'calibration' }, 'calibration'],
    ['the end prompt shows', {}, { endSessionPromptShown: true }, 'endSession'],
    ['the end prompt hides over a panel', { endSessionPromptShown: true, panel: 'reset' }, { panel: 'reset' }, 'reset'],
    ['a panel opens while the prompt shows: the prompt stays drawn', { endSessionPromptShown: true }, { endSessionPromptShown: true, panel: 'parkingLot' }, null],
    ['that panel closes again under the prompt', { endSessionPromptShown: true, panel: 'parkingLot' }, { endSessionPromptShown: true }, null],
    ['start from the recovery prompt: the wizard is drawn', { screen: 'recovery', recoveryData: {} as never }, { screen: 'recovery', recoveryData: {} as never, panel: 'preSession' }, 'preSession'],
    ['the wizard closes back to the recovery prompt', { screen: 'recovery', recoveryData: {} as never, panel: 'preSession' }, { screen: 'recovery', recoveryData: {} as never }, 'recovery'],
    ['a toast over an open panel', { panel: 'parkingLot' }, { panel: 'parkingLot', badgeQueue: [badge] }, null],
    ['the share modal below its toast over an open panel', { panel: 'parkingLot', badgeQueue: [badge] }, { panel: 'parkingLot', badgeQueue: [badge], sharingBadge: badge }, 'badgeShareModalWithToast'],
    ['a badge arrives with the summary', {}, { panel: 'postSessionSummary', badgeQueue: [badge] }, 'badgeNotification'],
    ['a badge is being shared: the modal below its toast', { badgeQueue: [badge] }, { badgeQueue: [badge], sharingBadge: badge }, 'badgeShareModalWithToast'],
    ['the last toast closes while sharing: the modal alone', { badgeQueue: [badge], sharingBadge: badge }, { sharingBadge: badge }, 'badgeShareModal'],
    ['the modal closes under its toast', { badgeQueue: [badge], sharingBadge: badge }, { badgeQueue: [badge] }, 'badgeNotification'],
    ['recovery found', { screen: 'loading' }, { screen: 'recovery', recoveryData: {} as never }, 'recovery'],
    ['a gate opens and closes the panel', { panel: 'parkingLot' }, { delayGate: { ...CLOSED_DELAY_GATE, isOpen: true } }, 'intervention'],
    ['a block screen closes', { blockScreen: { ...CLOSED_BLOCK_SCREEN, isOpen: true } }, {}, 'hudOnly'],
    ['a nudge shows under the bare bar', {}, { nudge: { shown: true, type: 'friction' } }, 'nudge'],
    ['a nudge goes', { nudge: { shown: true, type: 'friction' } }, {}, 'hudOnly'],
    ['a nudge shows over an open panel', { panel: 'reset' }, { panel: 'reset', nudge: { shown: true, type: 'friction' } }, null],
    ['a gate closes while a nudge shows', { delayGate: { ...CLOSED_DELAY_GATE, isOpen: true }, nudge: { shown: true, type: 'friction' } }, { nudge: { shown: true, type: 'friction' } }, 'nudge'],
    ['the flow celebration shows', {}, { flowCelebrationShown: true }, 'flowCelebration'],
    ['a store fault shows under the bare bar', {}, { storeFault: fault }, 'storeNotice'],
    ['the store notice is dismissed', { storeFault: fault }, {}, 'hudOnly'],
    ['a store fault shows over an open panel', { panel: 'calibration' }, { panel: 'calibration', storeFault: fault }, null],
    ['a nudge shows over the store notice', { storeFault: fault }, { storeFault: fault, nudge: { shown: true, type: 'friction' } }, 'nudge'],
    ['the celebration ends while the end prompt shows', { flowCelebrationShown: true, endSessionPromptShown: true }, { endSessionPromptShown: true }, null],
  ])('%s', (_name, prev, next, expected) => {
    expect(windowSizeFor(prev && { ...base, ...prev }, { ...base, ...next })).toBe(expected);
  });
});
