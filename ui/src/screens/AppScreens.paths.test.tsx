import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from '../App';
import { type Answer, CALIBRATION, QUIET_START, quietConsoleForEachTest, scriptedNative } from './testing/scripted_native';
import type { SetupResult } from './setup/PreSessionPanel';

// The less-travelled paths through the screens, over a scripted native side: each case
// drives the page as a person does (controls by role and text) and checks what is drawn
// and the size the window was asked for.

vi.mock('../history/UPlotChart', () => ({ UPlotChart: () => <div data-testid="chart" /> }));

// The wizard has its own tests; here it stands for "the user set up this session".
let setup: Partial<SetupResult> = {};
vi.mock('./setup/PreSessionPanel', async (original) => ({
  ...(await original<typeof import('./setup/PreSessionPanel')>()),
  PreSessionPanel: ({ onStart }: { onStart(result: SetupResult): void }) => (
    <section aria-label="PREPARE YOUR MIND">
      <button
        type="button"
        onClick={() =>
          onStart({
            sessionType: 'deep',
            selectedParkingLotItems: [],
            intention: 'Write the parser',
            mode: 'Legend',
            duration: 25,
            whitelistedApps: ['Code'],
            whitelistedBrowser: '',
            whitelistedTabs: [],
            ...setup,
          } as SetupResult)
        }
      >
        Start Now
      </button>
    </section>
  ),
}));

const SNAPSHOT = {
  sessionId: 'old',
  startedAt: '2026-12-16T09:00:00.000Z',
  plannedDurationMinutes: 50,
  mode: 'Flow',
  intention: 'Write the report',
  elapsedSeconds: 1230,
  bandwidthAtPause: 61,
  whitelistedApps: ['Code'],
  whitelistedTabs: [],
};

const GRANTED = { platform: 'linux-x11', allGranted: true, permissions: [], instructions: null };
const DENIED = {
  platform: 'linux-wayland',
  allGranted: false,
  permissions: [{ permission_type: 'accessibility', status: 'denied', required: true, description: 'x' }],
  instructions: 'x',
};

function scripted(answers: Record<string, Answer>) {
  let uuid = 0;
  return scriptedNative({
    ...QUIET_START,
    check_permissions: () => GRANTED,
    load_calibration: () => CALIBRATION,
    generate_uuid: () => `00000000-0000-4000-8000-${String(++uuid).padStart(12, '0')}`,
    evaluate_badges_for_session: () => ({ unlocked: [], progressUpdates: [], streakUpdates: [] }),
    ...answers,
  });
}

function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

async function startSession() {
  fireEvent.click(await screen.findByRole('button', { name: 'Start Session' }));
  fireEvent.click(await screen.findByRole('button', { name: 'Start Now' }));
  await screen.findByRole('button', { name: 'Stop Session' });
}

quietConsoleForEachTest();
beforeEach(() => {
  setup = {};
});

describe('every path through the screens', () => {
  it('draws the setup wizard when a session is started from the interrupted-session prompt', async () => {
    const native = scripted({ get_recovery_data: () => SNAPSHOT });
    render(<App client={native.client} />);
    expect(await screen.findByRole('dialog', { name: 'Session Interrupted' })).toBeTruthy();
    fireEvent.click(button('Start Session'));
    expect(await screen.findByRole('region', { name: 'PREPARE YOUR MIND' })).toBeTruthy();
    expect(screen.queryByRole('dialog', { name: 'Session Interrupted' })).toBeNull();
    expect(native.sizes().at(-1)).toBe('420x700');
    fireEvent.click(button('Start Now'));
    expect(await screen.findByRole('button', { name: 'Stop Session' })).toBeTruthy();
    expect(native.sizes().at(-1)).toBe('320x80');
    // The snapshot was neither resumed nor cleared; the new session's own overwrites it.
    expect(native.calls.some(([c]) => c === 'clear_recovery_data')).toBe(false);
    expect(native.calls.filter(([c]) => c === 'save_recovery_data').at(-1)?.[1]).toMatchObject({
      data: { sessionId: '00000000-0000-4000-8000-000000000001', elapsedSeconds: 0 },
    });
  });

  it('takes an answer again after a failed Continue Session or a failed Discard', async () => {
    const native = scripted({
      get_recovery_data: () => SNAPSHOT,
      save_session: () => {
        throw 'Failed to save session: database is locked';
      },
      clear_recovery_data: () => {
        throw 'Failed to clear recovery data: database is locked';
      },
    });
    render(<App client={native.client} />);
    const prompt = await screen.findByRole('dialog', { name: 'Session Interrupted' });
    for (const answer of ['Continue Session', 'Discard', 'Continue Session']) {
      fireEvent.click(within(prompt).getByRole('button', { name: answer }));
      await waitFor(() => expect(within(prompt).getByRole('button', { name: 'Continue Session' })).toHaveProperty('disabled', false));
      expect(within(prompt).getByRole('button', { name: 'Discard' })).toHaveProperty('disabled', false);
      expect(screen.getByRole('dialog', { name: 'Session Interrupted' })).toBe(prompt);
    }
    expect(native.calls.filter(([c]) => c === 'save_session')).toHaveLength(2);
    expect(native.calls.filter(([c]) => c === 'clear_recovery_data')).toHaveLength(1);
  });

  it('draws the panels opened under the permission setup, sized for them, and the setup again after', async () => {
    const native = scripted({ check_permissions: () => DENIED });
    render(<App client={native.client} />);
    expect(await screen.findByText('Setup Required')).toBeTruthy();
    expect(native.sizes().at(-1)).toBe('440x420');
    fireEvent.click(button('Start Session'));
    expect(await screen.findByRole('region', { name: 'PREPARE YOUR MIND' })).toBeTruthy();
    expect(native.sizes().at(-1)).toBe('420x700');
    fireEvent.click(button('Parking Lot'));
    expect(await screen.findByRole('region', { name: 'PARKING LOT' })).toBeTruthy();
    expect(native.sizes().at(-1)).toBe('540x640');
    fireEvent.click(button('Parking Lot'));
    expect(await screen.findByText('Setup Required')).toBeTruthy();
    expect(native.sizes().at(-1)).toBe('440x420');
  });

  it('closes the calibration at once; a failed save is said in the store notice and the calibration can be taken again', async () => {
    const save = deferred();
    const native = scripted({ load_calibration: () => null, save_calibration: () => save.promise });
    render(<App client={native.client} />);
    const complete = async () => {
      const dialog = await screen.findByRole('dialog', { name: 'Daily Calibration' });
      for (let step = 0; step < 3; step++) fireEvent.click(within(dialog).getByRole('button', { name: 'Next' }));
      fireEvent.click(within(dialog).getByRole('button', { name: 'Complete Calibration' }));
    };
    await complete();
    await waitFor(() => expect(native.calls.some(([c]) => c === 'save_calibration')).toBe(true));
    // Closed while the save is still out.
    expect(screen.queryByRole('dialog', { name: 'Daily Calibration' })).toBeNull();
    expect(screen.getByText('Ready to Work')).toBeTruthy();
    await act(async () => save.reject('Failed to save calibration: database is locked'));
    const notice = await screen.findByRole('alert');
    expect(notice.textContent).toContain("Today's calibration wasn't saved. Calibrate again to keep its score.");
    expect(screen.getByRole('toolbar', { name: 'Quorvin' }).textContent).toContain('Not Calibrated');
    fireEvent.click(button('Calibrate Today'));
    await complete();
    await waitFor(() => expect(native.calls.filter(([c]) => c === 'save_calibration')).toHaveLength(2));
  });

  it('adds every thought entered while the one before is still being added, in order', async () => {
    const pending: Array<ReturnType<typeof deferred>> = [];
    const native = scripted({
      add_parking_lot_item: (args) => {
        const answer = deferred();
        pending.push(answer);
        return answer.promise.then(() => ({
          id: `p-${String(args.text)}`, text: args.text, timestamp: 1, status: 'OPEN', itemStatus: 'new',
          category: null, tags: [], action: null, sessionId: null, resolvedAt: null,
        }));
      },
    });
    render(<App client={native.client} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Parking Lot' }));
    const input = await screen.findByRole('textbox', { name: 'Type a thought, task, or idea... (Press Enter)' });
    fireEvent.change(input, { target: { value: 'call the bank' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    fireEvent.change(input, { target: { value: 'book the dentist' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(input).toHaveProperty('value', '');
    await act(async () => pending[0].resolve(null));
    await waitFor(() => expect(pending).toHaveLength(2));
    await act(async () => pending[1].resolve(null));
    const added = () => native.calls.filter(([c]) => c === 'add_parking_lot_item').map(([, a]) => a.text);
    expect(added()).toEqual(['call the bank', 'book the dentist']);
  });

  it('keeps the window sized for the end-session prompt while the parking lot is pressed under it', async () => {
    const native = scripted({});
    render(<App client={native.client} />);
    await startSession();
    fireEvent.click(button('Stop Session'));
    expect(await screen.findByRole('dialog', { name: 'End Session' })).toBeTruthy();
    expect(native.sizes().at(-1)).toBe('560x680');
    for (let press = 0; press < 2; press++) {
      fireEvent.click(button('Parking Lot'));
      await act(async () => {});
      expect(screen.getByRole('dialog', { name: 'End Session' })).toBeTruthy();
      expect(native.sizes().at(-1)).toBe('560x680');
    }
  });
});

