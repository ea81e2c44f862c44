import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { App } from '../App';
import { type Answer, CALIBRATION, QUIET_START, quietConsoleForEachTest, scriptedNative } from './testing/scripted_native';
import { CLOSED_BLOCK_SCREEN, CLOSED_DELAY_GATE } from '../controller/controller_state';
import { escapeAction, isMenuKey } from './app_keys';

// The whole page over a scripted native side, driven from the keyboard: where the focus goes
// as panels open and close, what Escape closes, and the keys that open the bar's menu.

vi.mock('../history/UPlotChart', () => ({ UPlotChart: () => <div data-testid="chart" /> }));

function item(id: string, text: string) {
  return { id, text, timestamp: 1, status: 'OPEN', itemStatus: 'new', category: null, tags: [], action: null, sessionId: null, resolvedAt: null };
}

const native = (over: Record<string, Answer> = {}) =>
  scriptedNative({
    ...QUIET_START,
    get_system_apps: () => [],
    get_system_browsers: () => [],
    load_calibration: () => CALIBRATION,
    ...over,
  });

const focused = () => document.activeElement as HTMLElement;
const bar = () => screen.getByRole('toolbar', { name: 'Quorvin' });
const press = (key: string, init: KeyboardEventInit = {}) => fireEvent.keyDown(focused(), { key, ...init });

quietConsoleForEachTest();

describe('focus as panels open and close', () => {
  it('opens the calibration on its first slider, follows the steps, and comes back to the bar on Escape', async () => {
    const page = native({ load_calibration: () => null });
    render(<App client={page.client} />);
    const dialog = await screen.findByRole('dialog', { name: 'Daily Calibration' });
    await waitFor(() => expect(focused()).toBe(within(dialog).getByRole('slider', { name: 'How many hours did you sleep?' })));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Next' }));
    expect(focused()).toBe(within(dialog).getByRole('slider', { name: 'Emotional Residue (1-10)' }));
    // Back goes away on step 1: the focus goes to the step's first control, not the body.
    within(dialog).getByRole('button', { name: 'Back' }).focus();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Back' }));
    expect(focused()).toBe(within(dialog).getByRole('slider', { name: 'How many hours did you sleep?' }));

    press('Escape');
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Daily Calibration' })).toBeNull());
    expect(bar().contains(focused())).toBe(true);
    expect(focused()).toBe(within(bar()).getByRole('button', { name: 'Calibrate Today' }));
  });

  it('opens the setup wizard on its chosen session type, moves into each step, and hands the focus back to Start Session', async () => {
    const page = native();
    render(<App client={page.client} />);
    const start = await screen.findByRole('button', { name: 'Start Session' });
    start.focus();
    fireEvent.click(start);
    const wizard = await screen.findByRole('region', { name: 'PREPARE YOUR MIND' });
    expect(focused()).toBe(within(wizard).getByRole('radio', { name: /Deep Session/ }));
    fireEvent.click(within(wizard).getByRole('button', { name: 'NEXT' }));
    expect(focused()).toBe(within(wizard).getByRole('textbox', { name: 'Primary Intention' }));

    press('Escape');
    await waitFor(() => expect(screen.queryByRole('region', { name: 'PREPARE YOUR MIND' })).toBeNull());
    expect(focused()).toBe(screen.getByRole('button', { name: 'Start Session' }));
  });

  it('keeps the parking lot on its input, and a deleted row leaves the focus in the panel, not on the body', async () => {
    const items = [item('a', 'call the bank'), item('b', 'book flights')];
    const page = native({
      get_active_parking_lot_items: () => items,
      delete_parking_lot_item: (args) => {
        items.splice(items.findIndex((i) => i.id === args.id), 1);
        return null;
      },
    });
    render(<App client={page.client} />);
    const toggle = await screen.findByRole('button', { name: 'Parking Lot' });
    toggle.focus();
    fireEvent.click(toggle);
    const input = await screen.findByRole('textbox', { name: 'Type a thought, task, or idea... (Press Enter)' });
    expect(focused()).toBe(input);
    const remove = await screen.findByRole('button', { name: 'Delete call the bank' });
    remove.focus();
    await act(async () => {
      fireEvent.click(remove);
    });
    await waitFor(() => expect(screen.queryByText('call the bank')).toBeNull());
    await waitFor(() => expect(focused()).not.toBe(document.body));
    expect(screen.getByRole('region', { name: 'PARKING LOT' }).contains(focused())).toBe(true);

    press('Escape');
    await waitFor(() => expect(screen.queryByRole('region', { name: 'PARKING LOT' })).toBeNull());
    expect(focused()).toBe(screen.getByRole('button', { name: 'Parking Lot' }));
  });
});

describe('the bar menu from the keyboard', () => {
  it.each([
    { keys: 'Shift+F10', init: { key: 'F10', shiftKey: true } },
    { keys: 'the Menu key', init: { key: 'ContextMenu' } },
  ])('$keys asks the shell for the bar menu', async ({ init }) => {
    const page = native();
    render(<App client={page.client} />);
    const start = await screen.findByRole('button', { name: 'Start Session' });
    start.focus();
    const event = fireEvent.keyDown(start, init);
    expect(event).toBe(false); // its default (WebKit's own menu) is suppressed
    await waitFor(() => expect(page.calls).toContainEqual(['shell:desktop', { menu: true }]));
  });

  it('leaves Shift+F10 to a text field, which keeps its own menu', async () => {
    const page = native();
    render(<App client={page.client} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Parking Lot' }));
    const input = await screen.findByRole('textbox', { name: 'Type a thought, task, or idea... (Press Enter)' });
    fireEvent.keyDown(input, { key: 'F10', shiftKey: true });
    await act(async () => {});
    expect(page.calls.some(([op, args]) => op === 'shell:desktop' && args.menu)).toBe(false);
  });

  it.each([
    [{ key: 'F10', shiftKey: true }, true],
    [{ key: 'ContextMenu', shiftKey: false }, true],
    [{ key: 'F10', shiftKey: false }, false],
    [{ key: 'F10', shiftKey: true, ctrlKey: true }, false],
  ])('%o is a menu key: %s', (event, expected) => {
    expect(isMenuKey({ ctrlKey: false, altKey: false, metaKey: false, ...event })).toBe(expected);
  });
});

describe('Escape', () => {
  const base = {
    screen: 'session' as const,
    recoveryData: null,
    endSessionPromptShown: false,
    blockScreen: CLOSED_BLOCK_SCREEN,
    delayGate: CLOSED_DELAY_GATE,
    permissionSetupShown: false,
    panel: null,
    panelHiddenByBadges: false,
    calibrationHiddenByPermissionSetup: false,
    sharingBadge: null,
    devBadgePanelShown: false,
    nudge: { shown: false, type: 'friction' as const },
    sessionMode: 'Flow' as const,
    flowCelebrationShown: false,
  };
  it.each([
    ['nothing open', {}, null],
    ['the end-session prompt', { endSessionPromptShown: true }, 'cancelEndSession'],
    ['a delay gate, which has no way out but its own', { delayGate: { ...CLOSED_DELAY_GATE, isOpen: true }, panel: 'parkingLot' }, null],
    ['a block screen', { blockScreen: { ...CLOSED_BLOCK_SCREEN, isOpen: true } }, null],
    ['the recovery prompt', { screen: 'recovery', recoveryData: {} }, null],
    ['the permission setup', { permissionSetupShown: true }, 'skipPermissionSetup'],
    ['the reset panel', { panel: 'reset' }, 'closeReset'],
    ['the harvest', { panel: 'parkingLotHarvest' }, 'closeHarvest'],
    ['the summary', { panel: 'postSessionSummary' }, 'closePanel'],
    ['a summary held back by a badge toast', { panel: 'postSessionSummary', panelHiddenByBadges: true }, null],
    ['the share modal over a panel', { panel: 'postSessionSummary', sharingBadge: {} }, 'closeShareModal'],
    ['a Flow nudge under the bar', { nudge: { shown: true, type: 'friction' } }, 'dismissNudge'],
    ['a Flow nudge beside the parking lot', { nudge: { shown: true, type: 'friction' }, panel: 'parkingLot' }, 'closePanel'],
    ["Legend's nudge over the parking lot", { nudge: { shown: true, type: 'friction' }, sessionMode: 'Legend', panel: 'parkingLot' }, 'dismissNudge'],
    ['the flow celebration', { flowCelebrationShown: true }, 'dismissFlowCelebration'],
  ])('with %s: %s', (_what, over, expected) => {
    expect(escapeAction({ ...base, ...over } as Parameters<typeof escapeAction>[0])).toBe(expected);
  });

  it('cancels the end-session prompt and leaves the session running', async () => {
    let uuid = 0;
    const page = native({ generate_uuid: () => `00000000-0000-4000-8000-${String(++uuid).padStart(12, '0')}` });
    render(<App client={page.client} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Start Session' }));
    const wizard = await screen.findByRole('region', { name: 'PREPARE YOUR MIND' });
    expect(wizard).toBeTruthy();
    const stop = await startQuickSession();
    stop.focus();
    fireEvent.click(stop);
    const prompt = await screen.findByRole('dialog', { name: 'End Session' });
    expect(prompt.contains(focused())).toBe(true);
    expect(focused()).toBe(within(prompt).getByRole('radio', { name: 'I completed what I intended' }));
    press('Escape');
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'End Session' })).toBeNull());
    expect(focused()).toBe(screen.getByRole('button', { name: 'Stop Session' }));
  });
});

/** From the wizard's first step to a running session, by its controls; answers Stop Session. */
async function startQuickSession(): Promise<HTMLElement> {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  try {
    const wizard = screen.getByRole('region', { name: 'PREPARE YOUR MIND' });
    fireEvent.click(within(wizard).getByRole('button', { name: 'NEXT' }));
    fireEvent.change(within(wizard).getByRole('textbox', { name: 'Primary Intention' }), { target: { value: 'Write' } });
    fireEvent.click(within(wizard).getByRole('button', { name: 'NEXT' }));
    await act(() => vi.advanceTimersByTimeAsync(2000));
    for (let step = 0; step < 2; step++) {
      fireEvent.click(within(wizard).getByRole('button', { name: 'NEXT' }));
      await act(() => vi.advanceTimersByTimeAsync(50));
    }
    fireEvent.click(within(wizard).getByRole('button', { name: 'Begin Preparation' }));
    fireEvent.click(within(wizard).getByRole('button', { name: 'Start Now' }));
    fireEvent.click(within(wizard).getByRole('button', { name: 'Start Now' }));
    await act(() => vi.advanceTimersByTimeAsync(50));
    return await screen.findByRole('button', { name: 'Stop Session' });
  } finally {
    vi.useRealTimers();
  }
}
