import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import type { SetupPrefill } from '../../controller/controller_state';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { InstalledApp } from '../../api/records';
import type { ParkingLotEntry } from '../../parking-lot/parking_lot_cache';
import { COMPANION_NOTE, unheardNoteParts } from './DomainsStep';
import { PreSessionPanel } from './PreSessionPanel';
import type { SetupResult } from './PreSessionPanel';
import { app, browser, entry, nextSession } from './testing/setup_fixtures';

const APPS = [
  app('Alacritty', 'terminal'),
  app('calendar'),
  app('Discord', 'communication'),
  app('Figma', 'design'),
  app('Firefox', 'browser', true),
  app('GIMP', 'design'),
  app('Google Chrome', 'browser', true),
  app('Obsidian', 'productivity'),
  app('Slack', 'communication'),
  app('Visual Studio Code', 'editor'),
];
const BROWSERS = [browser('Firefox'), browser('Google Chrome')];

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function renderPanel(
  options: {
    parkingLot?: ParkingLotEntry[];
    apps?: () => Promise<InstalledApp[]>;
    browsers?: () => Promise<InstalledApp[]>;
    companion?: () => Promise<{ reported: boolean; unheardBrowser?: string | null } | null>;
    prefill?: SetupPrefill | null;
  } = {},
) {
  const api = {
    getSystemApps: vi.fn(options.apps ?? (async () => APPS)),
    getSystemBrowsers: vi.fn(options.browsers ?? (async () => BROWSERS)),
  };
  const logger = { log: vi.fn(), warn: vi.fn(), error: vi.fn() };
  const onStart = vi.fn<(result: SetupResult) => void>();
  const onClose = vi.fn();
  const view = render(
    <PreSessionPanel
      api={api}
      parkingLot={options.parkingLot ?? []}
      logger={logger}
      onStart={onStart}
      onClose={onClose}
      companion={options.companion}
      prefill={options.prefill}
    />,
  );
  return { api, logger, onStart, onClose, view };
}

const button = (name: string | RegExp) => screen.getByRole('button', { name });
const next = () => button('NEXT') as HTMLButtonElement;
const click = (name: string | RegExp) => fireEvent.click(button(name));
const pressed = (name: string | RegExp) => button(name).getAttribute('aria-pressed') === 'true';
const radio = (name: string | RegExp) => screen.getByRole('radio', { name });
const checked = (name: string | RegExp) => radio(name).getAttribute('aria-checked') === 'true';
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

const domains = () => screen.getAllByRole('textbox', { name: /^Domain/ }) as HTMLInputElement[];
/** Walking the wizard through jsdom's role queries takes seconds on a loaded machine. */
const FLOW = { timeout: 20_000 };

/** The mark in front of a configuring checklist line. */
const checkMark = (label: string) => screen.getByText(label).previousElementSibling?.textContent;

async function toApplications(intention = 'Ship the parser', mode = 'Zen') {
  click('NEXT');
  fireEvent.change(screen.getByRole('textbox', { name: 'Primary Intention' }), { target: { value: intention } });
  fireEvent.click(radio(mode));
  click('NEXT');
  await advance(50 + 400 + 300);
  expect(screen.getByText('Whitelist: Applications')).toBeTruthy();
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('opening', FLOW, () => {
  it.each([
    { count: 'no', items: [], total: 5, parkingLotOffered: false },
    { count: 'one', items: [entry('call the bank')], total: 6, parkingLotOffered: true },
  ])('with $count parking-lot item(s) counts to $total', ({ items, total, parkingLotOffered }) => {
    renderPanel({ parkingLot: items });
    expect(screen.getByRole('heading', { name: 'PREPARE YOUR MIND' })).toBeTruthy();
    expect(screen.getByText(`Step 1 of ${total}`)).toBeTruthy();
    expect(screen.queryByRole('radio', { name: /Parking Lot Session/ }) !== null).toBe(parkingLotOffered);
    expect(checked(/Deep Session/)).toBe(true);
    expect(radio(/Administrative Session/)).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Back' })).toBeNull();
  });

  it('reports the close control', () => {
    const { onClose } = renderPanel();
    click('Close');
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('victory step', FLOW, () => {
  it('keeps NEXT disabled while the intention is blank after trimming', () => {
    renderPanel();
    click('NEXT');
    expect(screen.getByText('Step 2 of 5')).toBeTruthy();
    const intention = screen.getByRole('textbox', { name: 'Primary Intention' });
    expect(intention.getAttribute('placeholder')).toBe('What matters most in this session?');
    expect(next().disabled).toBe(true);
    fireEvent.change(intention, { target: { value: '   ' } });
    expect(next().disabled).toBe(true);
    fireEvent.change(intention, { target: { value: ' write ' } });
    expect(next().disabled).toBe(false);
  });

  it('offers the three modes and a 5–90 minute slider starting at 25', () => {
    renderPanel();
    click('NEXT');
    expect(screen.getByRole('radiogroup', { name: 'Session Mode' })).toBeTruthy();
    expect(checked('Zen')).toBe(true);
    fireEvent.click(radio('Legend'));
    expect([checked('Zen'), checked('Flow'), checked('Legend')]).toEqual([false, false, true]);
    const slider = screen.getByRole('slider', { name: 'Duration: 25 min' }) as HTMLInputElement;
    expect([slider.min, slider.max, slider.step]).toEqual(['5', '90', '5']);
    fireEvent.change(slider, { target: { value: '45' } });
    expect(screen.getByRole('slider', { name: 'Duration: 45 min' })).toBeTruthy();
    for (const mark of ['5m', '25m', '45m', '90m']) expect(screen.getByText(mark)).toBeTruthy();
  });

  it('starts from the values the command line gave, which the user can still change', () => {
    renderPanel({ prefill: { mode: 'Legend', minutes: 45, intention: 'write the report' } });
    expect(screen.getByText('Step 1 of 5')).toBeTruthy();
    click('NEXT');
    const intention = screen.getByRole('textbox', { name: 'Primary Intention' }) as HTMLInputElement;
    expect(intention.value).toBe('write the report');
    expect(checked('Legend')).toBe(true);
    expect(screen.getByRole('slider', { name: 'Duration: 45 min' })).toBeTruthy();
    fireEvent.click(radio('Zen'));
    expect(checked('Zen')).toBe(true);
  });

  it('a length the slider does not offer leaves it at 25', () => {
    renderPanel({ prefill: { minutes: 17 } });
    click('NEXT');
    expect(screen.getByRole('slider', { name: 'Duration: 25 min' })).toBeTruthy();
    expect(checked('Zen')).toBe(true);
  });

  it.each([
    { group: 'Choose Your Session Type', first: /Deep Session/, second: /Administrative Session/, steps: 0 },
    { group: 'Session Mode', first: 'Zen', second: 'Flow', steps: 1 },
  ])('$group is a radio group: one tab stop, the arrow keys move the choice and the focus', ({ group, first, second, steps }) => {
    renderPanel();
    for (let i = 0; i < steps; i++) click('NEXT');
    const radios = within(screen.getByRole('radiogroup', { name: group })).getAllByRole('radio');
    expect(radios.map((r) => r.tabIndex)).toEqual(radios.map((r) => (r === radio(first) ? 0 : -1)));
    radio(first).focus();
    fireEvent.keyDown(radio(first), { key: 'ArrowDown' });
    expect(checked(second)).toBe(true);
    expect(document.activeElement).toBe(radio(second));
    fireEvent.keyDown(radio(second), { key: 'ArrowUp' });
    expect(checked(first)).toBe(true);
    fireEvent.keyDown(radio(first), { key: 'ArrowUp' }); // wraps to the last
    expect(document.activeElement).toBe(radios[radios.length - 1]);
  });
});

describe('configuring', FLOW, () => {
  it('walks through the scan with its texts and timings, then opens the application whitelist', async () => {
    const apps = deferred<InstalledApp[]>();
    const browsers = deferred<InstalledApp[]>();
    const { api } = renderPanel({ apps: () => apps.promise, browsers: () => browsers.promise });
    click('NEXT');
    fireEvent.change(screen.getByRole('textbox', { name: 'Primary Intention' }), { target: { value: 'Ship' } });
    fireEvent.click(radio('Flow'));
    click('NEXT');

    expect(screen.getByRole('heading', { name: 'CONFIGURING FLOW' })).toBeTruthy();
    expect(screen.getByText('Loading session parameters...')).toBeTruthy();
    expect(screen.queryByRole('button')).toBeNull(); // no close, no Back, no NEXT
    expect(screen.getByText('Preparing Flow Mode')).toBeTruthy();
    expect(screen.getByText('Delay gates active. Gentle redirection when distracted.')).toBeTruthy();
    expect(screen.getByText('Initializing session configuration...')).toBeTruthy();
    expect(screen.getByText('0% complete')).toBeTruthy();

    await advance(49);
    expect(api.getSystemApps).not.toHaveBeenCalled();
    await advance(1);
    expect(screen.getByText('Scanning installed applications...')).toBeTruthy();
    expect(screen.getByText('10% complete')).toBeTruthy();
    expect(checkMark('Scanning applications')).toBe('○');

    await act(async () => apps.resolve(APPS));
    expect(screen.getByText('Detecting browsers...')).toBeTruthy();
    expect(screen.getByText('40% complete')).toBeTruthy();
    expect([checkMark('Scanning applications'), checkMark('Detecting browsers')]).toEqual(['✓', '○']);

    await act(async () => browsers.resolve(BROWSERS));
    expect(screen.getByText('Configuring Flow mode interventions...')).toBeTruthy();
    expect(screen.getByText('85% complete')).toBeTruthy();
    expect([checkMark('Configuring interventions'), checkMark('Preparing blockers')]).toEqual(['✓', '○']);

    await advance(400);
    expect(screen.getByText('Ready to configure whitelist...')).toBeTruthy();
    expect(checkMark('Preparing blockers')).toBe('✓');
    await advance(299);
    expect(screen.getByText('100% complete')).toBeTruthy();
    await advance(1);
    expect(screen.getByText('Step 3 of 5')).toBeTruthy();
    expect(screen.getByText('Whitelist: Applications')).toBeTruthy();
    expect(screen.getByText('10 apps found on your system')).toBeTruthy();
  });

  it('on a failed browser listing logs, says so, waits a second and goes on with the applications already read', async () => {
    const { logger } = renderPanel({ browsers: async () => Promise.reject(new Error('scan broke')) });
    click('NEXT');
    fireEvent.change(screen.getByRole('textbox', { name: 'Primary Intention' }), { target: { value: 'Ship' } });
    click('NEXT');
    await advance(50);
    expect(screen.getByText('Configuration failed. Proceeding anyway...')).toBeTruthy();
    expect(logger.error).toHaveBeenCalledWith('[PreSession] Failed to prepare session:', new Error('scan broke'));
    await advance(999);
    expect(screen.getByRole('heading', { name: 'CONFIGURING ZEN' })).toBeTruthy();
    await advance(1);
    expect(screen.getByText('Step 3 of 5')).toBeTruthy();
    expect(screen.getByText('10 apps found on your system')).toBeTruthy();
    click('NEXT');
    expect(screen.getByText('Loading browsers...')).toBeTruthy();
  });

  it('closing during the scan abandons it', async () => {
    const { api, view } = renderPanel();
    click('NEXT');
    fireEvent.change(screen.getByRole('textbox', { name: 'Primary Intention' }), { target: { value: 'Ship' } });
    click('NEXT');
    view.unmount();
    await advance(5000);
    expect(api.getSystemApps).not.toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('proposes Chrome, and a browser chosen by hand survives the next scan', async () => {
    const { api } = renderPanel();
    await toApplications();
    click('NEXT');
    expect(screen.getByText('Step 4 of 5')).toBeTruthy();
    expect(checked('Google Chrome')).toBe(true);
    fireEvent.click(radio('Firefox'));

    click('Back');
    click('Back');
    click('NEXT');
    await advance(750);
    expect(api.getSystemApps).toHaveBeenCalledTimes(2);
    click('NEXT');
    expect([checked('Firefox'), checked('Google Chrome'), checked('None')]).toEqual([true, false, false]);
  });
});

describe('the browser companion', FLOW, () => {
  const UNHEARD = unheardNoteParts('Chromium').join('');
  it.each([
    { status: 'has never reported', answer: { reported: false }, noted: COMPANION_NOTE },
    { status: 'has reported', answer: { reported: true }, noted: null },
    { status: 'is not needed on this platform', answer: null, noted: null },
    // Another browser reported, but the one in front did not (say, its own --user-data-dir).
    { status: 'is silent in the browser in front', answer: { reported: true, unheardBrowser: 'Chromium' }, noted: UNHEARD },
    { status: 'is silent everywhere', answer: { reported: false, unheardBrowser: 'Chromium' }, noted: UNHEARD },
  ])('when it $status the domain step says so', async ({ answer, noted }) => {
    const companion = vi.fn(async () => answer);
    renderPanel({ companion });
    await toApplications();
    expect(companion).not.toHaveBeenCalled();
    click('NEXT');
    await advance(0);
    expect(companion).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('note')?.textContent ?? null).toBe(noted);
    // Whoever browses with no browser at all needs no companion.
    fireEvent.click(radio('None'));
    expect(screen.queryByRole('note')).toBeNull();
  });
});

describe('application whitelist', FLOW, () => {
  it('searches, toggles, shows chips and removes them', async () => {
    renderPanel();
    await toApplications();
    const search = screen.getByRole('searchbox', { name: 'Search installed apps...' });
    expect(screen.queryByRole('list', { name: 'Installed applications' })).toBeNull();

    fireEvent.focus(search);
    const listed = () =>
      within(screen.getByRole('list', { name: 'Installed applications' }))
        .getAllByRole('button')
        .map((b) => b.textContent);
    const slackRow = '💬Slack communication';
    expect(listed()).toHaveLength(8);
    expect(listed()[0]).toBe('▶Alacritty terminal');

    fireEvent.change(search, { target: { value: 'SL' } });
    expect(listed()).toEqual([slackRow]);
    click('Slack communication');
    expect((search as HTMLInputElement).value).toBe('');
    expect(listed()).toHaveLength(8); // the blank search lists the first eight, Slack is ninth
    fireEvent.change(search, { target: { value: 'slack' } });
    expect(listed()).toEqual([`${slackRow}✓`]);
    expect(pressed('Slack communication')).toBe(true);
    expect(within(screen.getByRole('list', { name: 'Whitelisted applications' })).getByText('Slack')).toBeTruthy();

    click('Close list');
    expect(screen.queryByRole('list', { name: 'Installed applications' })).toBeNull();
    click('Remove Slack');
    expect(screen.queryByRole('list', { name: 'Whitelisted applications' })).toBeNull();
  });
});

describe('browser and domains', FLOW, () => {
  it('offers up to five domain fields, marks filled ones and shows an example from the first', async () => {
    renderPanel();
    await toApplications();
    click('NEXT');
    expect(screen.getByText('Enter domains — we\'ll match any URL containing them')).toBeTruthy();
    expect(domains().map((d) => d.placeholder)).toEqual(['chat.openai.com', 'docs.google.com', 'github.com']);
    expect(screen.queryByText(/^Example:/)).toBeNull();

    fireEvent.change(domains()[0], { target: { value: '  ' } });
    fireEvent.change(domains()[1], { target: { value: ' github.com ' } });
    expect(screen.getAllByText('✓ matches /...')).toHaveLength(1);
    const asShown = { normalizer: (text: string) => text };
    expect(screen.getByText('Example:  github.com  will allow:', asShown)).toBeTruthy();
    expect(screen.getByText('✓ https:// github.com /any/path/here', asShown)).toBeTruthy();
    expect(screen.getByText('✓ https:// github.com /app/12345', asShown)).toBeTruthy();
    expect(screen.getByText('✗ https://another-site.com/ github.com ', asShown)).toBeTruthy();

    click('Add another domain');
    click('Add another domain');
    expect(domains()).toHaveLength(5);
    expect(screen.queryByRole('button', { name: 'Add another domain' })).toBeNull();

    fireEvent.click(radio('None'));
    expect(screen.queryByText('Allowed Domains')).toBeNull();
    fireEvent.click(radio('Firefox'));
    expect(domains()[1].value).toBe(' github.com ');
  });
});

describe('completion', FLOW, () => {
  it('hands over a deep session with domains as typed, blanks dropped, after the grounding countdown', async () => {
    const { onStart } = renderPanel();
    await toApplications(' Ship the parser ', 'Legend');
    const search = screen.getByRole('searchbox', { name: 'Search installed apps...' });
    fireEvent.change(search, { target: { value: 'code' } });
    click('Visual Studio Code editor');
    fireEvent.change(search, { target: { value: 'slack' } });
    click('Slack communication');
    click('NEXT');

    fireEvent.change(domains()[0], { target: { value: '  ' } });
    fireEvent.change(domains()[1], { target: { value: ' github.com ' } });
    fireEvent.change(domains()[2], { target: { value: 'docs.rs' } });
    fireEvent.click(radio('None'));

    click('NEXT');
    expect(screen.getByText('Get Grounded')).toBeTruthy();
    expect(next().disabled).toBe(true);
    click('How many minutes do you need to prepare? 3 minutes');
    fireEvent.click(screen.getByRole('option', { name: '1 minute' }));
    click('Stretch');
    click('Deep breathing');
    click('Stretch');
    fireEvent.change(screen.getByRole('slider', { name: 'Emotional Grounding' }), { target: { value: '8' } });
    expect(screen.getByText('Scattered (1)')).toBeTruthy();
    expect(screen.getByText('Centered (10)')).toBeTruthy();

    click('Begin Preparation');
    const ring = () => screen.getByRole('progressbar', { name: 'Preparation countdown' });
    expect(ring().getAttribute('aria-valuenow')).toBe('0');
    expect(screen.getByText('1:00')).toBeTruthy();
    await advance(1000);
    expect(screen.getByText('0:59')).toBeTruthy();
    await advance(59_000);
    expect(screen.getByText('Are you ready to start or do you need more time?')).toBeTruthy();
    click('More Time');
    expect(screen.getByText('1:00')).toBeTruthy();
    // A page starved of CPU for 10 s: the late second counts them too.
    vi.setSystemTime(Date.now() + 10_000);
    await advance(1000);
    expect(screen.getByText('0:49')).toBeTruthy();
    await advance(19_000);
    expect(screen.getByText('0:30')).toBeTruthy();
    expect(ring().getAttribute('aria-valuenow')).toBe('50');
    click('Start Now');
    expect(screen.getByText('Are you ready to start or do you need more time?')).toBeTruthy();
    expect(onStart).not.toHaveBeenCalled();
    click('Start Now');

    expect(onStart).toHaveBeenCalledWith({
      sessionType: 'deep',
      selectedParkingLotItems: [],
      intention: ' Ship the parser ',
      mode: 'Legend',
      duration: 25,
      whitelistedApps: ['Visual Studio Code', 'Slack'],
      whitelistedBrowser: 'None',
      whitelistedTabs: [' github.com ', 'docs.rs'],
      systemChecksComplete: false,
      emotionalGrounding: 8,
      preparationMinutes: 1,
      preparationChecklist: ['Deep breathing'],
    });
  });

  it('a parking-lot session picks 1–3 items, skips the scan and starts in Zen for 25 minutes', async () => {
    const items = [nextSession('a'), nextSession('b'), entry('c', { action: 'keep' }), nextSession('d'), nextSession('e')];
    const { api, onStart } = renderPanel({ parkingLot: items });
    fireEvent.click(radio(/Parking Lot Session/));
    click('NEXT');
    expect(screen.getByText('Choose 1-3 items to work on (4/3 selected)')).toBeTruthy();
    click('c');
    expect(pressed('c')).toBe(false);
    click('a');
    click('c');
    expect(pressed('c')).toBe(false);
    click('b');
    expect(screen.getByText('Choose 1-3 items to work on (2/3 selected)')).toBeTruthy();
    click('c');
    expect(pressed('c')).toBe(true);
    for (const text of ['c', 'd', 'e']) click(text);
    expect(screen.getByText('Choose 1-3 items to work on (0/3 selected)')).toBeTruthy();
    expect(next().disabled).toBe(true);
    click('e');
    expect(next().disabled).toBe(false);

    click('NEXT');
    expect(screen.getByText('Step 5 of 6')).toBeTruthy();
    click('Back');
    expect(screen.getByText('Step 2 of 6')).toBeTruthy();
    click('NEXT');
    click('Begin Preparation');
    click('Start Now');
    click('Start Now');

    expect(api.getSystemApps).not.toHaveBeenCalled();
    expect(onStart).toHaveBeenCalledWith(
      expect.objectContaining({
        sessionType: 'parking-lot',
        selectedParkingLotItems: ['e'],
        intention: '',
        mode: 'Zen',
        duration: 25,
        whitelistedApps: [],
        whitelistedTabs: [],
        preparationMinutes: 3,
        emotionalGrounding: 5,
      }),
    );
  });
});
