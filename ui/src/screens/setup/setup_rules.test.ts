import { describe, expect, it } from 'vitest';
import type { SessionType, WizardValues } from './setup_rules';
import {
  appCategoryIcon,
  buildSetupResult,
  canAdvance,
  chooseBrowser,
  cleanDomains,
  domainExample,
  filterApps,
  formatCountdown,
  initialParkingLotSelection,
  nextStep,
  offeredSessionTypes,
  previousStep,
  stepTotal,
  toStartSessionConfig,
  toggleParkingLotItem,
} from './setup_rules';
import { app, browser, entry, nextSession } from './testing/setup_fixtures';

describe('step total and offered types', () => {
  it.each([
    [0, 5, ['deep', 'admin']],
    [1, 6, ['deep', 'parking-lot', 'admin']],
    [7, 6, ['deep', 'parking-lot', 'admin']],
  ])('%i parking-lot items → %i steps, types %j', (count, total, types) => {
    expect(stepTotal(count)).toBe(total);
    expect(offeredSessionTypes(count).map((choice) => choice.type)).toEqual(types);
  });
});

describe('parking-lot selection', () => {
  it('starts with the open next-session items only, each text once, even more than three', () => {
    const items = [
      nextSession('write tests'),
      entry('keep me', { action: 'keep' }),
      entry('done already', { action: 'next-session', status: 'COMPLETED' }),
      nextSession('fix the build'),
      nextSession('write tests'),
      nextSession('email Ana'),
      nextSession('plan sprint'),
    ];
    expect(initialParkingLotSelection(items)).toEqual(['write tests', 'fix the build', 'email Ana', 'plan sprint']);
  });

  it.each([
    { selected: [], text: 'a', after: ['a'] },
    { selected: ['a', 'b'], text: 'c', after: ['a', 'b', 'c'] },
    { selected: ['a', 'b', 'c'], text: 'd', after: ['a', 'b', 'c'] },
    { selected: ['a', 'b', 'c'], text: 'b', after: ['a', 'c'] },
    { selected: ['a', 'b', 'c', 'd'], text: 'e', after: ['a', 'b', 'c', 'd'] },
    { selected: ['a', 'b', 'c', 'd'], text: 'a', after: ['b', 'c', 'd'] },
  ])('toggling $text in $selected gives $after', ({ selected, text, after }) => {
    expect(toggleParkingLotItem(selected, text)).toEqual(after);
  });
});

describe('browser choice after the scan', () => {
  it.each([
    { found: ['Firefox', 'Google Chrome', 'Safari'], current: '', chosen: 'Google Chrome' },
    // "Chromium" does not contain "chrome": it is only a browser like any other.
    { found: ['Chromium', 'Google Chrome'], current: '', chosen: 'Google Chrome' },
    { found: ['Brave', 'Chromium'], current: '', chosen: 'Brave' },
    { found: ['Chromium', 'Safari'], current: '', chosen: 'Safari' },
    { found: ['CHROME Beta'], current: '', chosen: 'CHROME Beta' },
    { found: ['Firefox', 'Safari'], current: '', chosen: 'Safari' },
    { found: ['Firefox', 'Brave'], current: '', chosen: 'Firefox' },
    { found: [], current: '', chosen: '' },
    { found: ['Google Chrome'], current: 'Firefox', chosen: 'Firefox' },
    { found: ['Google Chrome'], current: 'None', chosen: 'None' },
  ])('$found with "$current" chosen → "$chosen"', ({ found, current, chosen }) => {
    expect(chooseBrowser(found.map(browser), current)).toBe(chosen);
  });
});

describe('application search', () => {
  const installed = ['Alacritty', 'calendar', 'Discord', 'Figma', 'GIMP', 'kitty', 'Obsidian', 'Slack', 'Spotify', 'Visual Studio Code'].map((n) =>
    app(n),
  );

  it.each([
    { search: '', names: installed.slice(0, 8).map((a) => a.name) },
    { search: '   ', names: installed.slice(0, 8).map((a) => a.name) },
    { search: 'S', names: ['Discord', 'Obsidian', 'Slack', 'Spotify', 'Visual Studio Code'] },
    { search: 'studio c', names: ['Visual Studio Code'] },
    { search: 'zzz', names: [] },
  ])('"$search" lists $names', ({ search, names }) => {
    expect(filterApps(installed, search).map((a) => a.name)).toEqual(names);
  });

  it('shows at most eight matches', () => {
    const many = Array.from({ length: 12 }, (_, i) => app(`Tool ${i}`));
    expect(filterApps(many, 'tool')).toHaveLength(8);
  });

  it.each([
    ['browser', '🌐'],
    ['editor', '⌘'],
    ['communication', '💬'],
    ['design', '◆'],
    ['productivity', '📝'],
    ['office', '📄'],
    ['media', '🎵'],
    ['terminal', '▶'],
    ['games', '●'],
    ['constructor', '●'],
    [null, '●'],
  ])('category %s has icon %s', (category, icon) => {
    expect(appCategoryIcon(category)).toBe(icon);
  });
});

describe('domain entries', () => {
  it('drops blank entries and keeps the others exactly as typed', () => {
    expect(cleanDomains([' github.com ', '', '   ', 'Docs.Google.com', '\t'])).toEqual([' github.com ', 'Docs.Google.com']);
  });

  it('builds the example from the first filled entry', () => {
    expect(domainExample(['', 'github.com', 'docs.google.com'])).toEqual({
      entry: 'github.com',
      allowed: ['https://github.com/any/path/here', 'https://github.com/app/12345'],
      refused: 'https://another-site.com/github.com',
    });
    expect(domainExample(['', ' '])).toBeNull();
  });
});

describe('wizard navigation', () => {
  it.each<{ step: number; sessionType: SessionType; intention?: string; selectedCount?: number; enabled: boolean }>([
    { step: 1, sessionType: 'deep', enabled: true },
    { step: 2, sessionType: 'deep', intention: '', enabled: false },
    { step: 2, sessionType: 'admin', intention: '  \t ', enabled: false },
    { step: 2, sessionType: 'deep', intention: ' ship it ', enabled: true },
    { step: 2, sessionType: 'parking-lot', selectedCount: 0, enabled: false },
    { step: 2, sessionType: 'parking-lot', selectedCount: 1, enabled: true },
    { step: 3, sessionType: 'deep', enabled: true },
    { step: 4, sessionType: 'admin', enabled: true },
    { step: 5, sessionType: 'deep', intention: 'x', enabled: false },
    { step: 5, sessionType: 'parking-lot', selectedCount: 2, enabled: false },
  ])('NEXT on step $step ($sessionType) enabled: $enabled', ({ enabled, ...state }) => {
    expect(canAdvance({ intention: '', selectedCount: 0, ...state })).toBe(enabled);
  });

  it.each<{ step: number; sessionType: SessionType; next: number | 'configure'; back: number }>([
    { step: 1, sessionType: 'deep', next: 2, back: 1 },
    { step: 2, sessionType: 'deep', next: 'configure', back: 1 },
    { step: 2, sessionType: 'admin', next: 'configure', back: 1 },
    { step: 2, sessionType: 'parking-lot', next: 5, back: 1 },
    { step: 3, sessionType: 'deep', next: 4, back: 2 },
    { step: 4, sessionType: 'deep', next: 5, back: 3 },
    { step: 5, sessionType: 'deep', next: 5, back: 4 },
    { step: 5, sessionType: 'parking-lot', next: 5, back: 2 },
  ])('step $step of a $sessionType session: next $next, back $back', ({ step, sessionType, next, back }) => {
    expect(nextStep(step, sessionType)).toBe(next);
    expect(previousStep(step, sessionType)).toBe(back);
  });

  it.each([
    [300, '5:00'],
    [180, '3:00'],
    [61, '1:01'],
    [5, '0:05'],
    [0, '0:00'],
  ])('%i seconds read %s', (seconds, text) => {
    expect(formatCountdown(seconds)).toBe(text);
  });
});

describe('completion', () => {
  const values: WizardValues = {
    sessionType: 'deep',
    selectedParkingLotItems: ['write tests'],
    intention: ' Ship the parser ',
    mode: 'Legend',
    duration: 45,
    whitelistedApps: ['Visual Studio Code', 'Terminal'],
    browser: 'Firefox',
    domainEntries: ['github.com', '  ', ' docs.rs'],
    preparationMinutes: 2,
    preparationActions: ['Stretch'],
    emotionalGrounding: 7,
  };

  it('hands over a deep session as configured, with blank domains dropped', () => {
    expect(buildSetupResult(values)).toEqual({
      sessionType: 'deep',
      selectedParkingLotItems: [],
      intention: ' Ship the parser ',
      mode: 'Legend',
      duration: 45,
      whitelistedApps: ['Visual Studio Code', 'Terminal'],
      whitelistedBrowser: 'Firefox',
      whitelistedTabs: ['github.com', ' docs.rs'],
      systemChecksComplete: false,
      emotionalGrounding: 7,
      preparationMinutes: 2,
      preparationChecklist: ['Stretch'],
    });
  });

  it('starts a parking-lot session in Zen for 25 minutes without intention or whitelists, whatever was typed before', () => {
    expect(buildSetupResult({ ...values, sessionType: 'parking-lot' })).toMatchObject({
      sessionType: 'parking-lot',
      selectedParkingLotItems: ['write tests'],
      intention: '',
      mode: 'Zen',
      duration: 25,
      whitelistedApps: [],
      whitelistedBrowser: '',
      whitelistedTabs: [],
    });
  });

  it('renames the result for the controller and turns chosen texts into item ids', () => {
    const lot = [entry('email Ana'), entry('write tests'), entry('plan sprint'), entry('write tests')];
    const result = buildSetupResult({ ...values, sessionType: 'parking-lot', selectedParkingLotItems: ['write tests', 'gone meanwhile', 'email Ana'] });
    expect(toStartSessionConfig(result, lot)).toEqual({
      mode: 'Zen',
      durationMinutes: 25,
      intention: '',
      sessionType: 'parking-lot',
      whitelistedApps: [],
      whitelistedDomains: [],
      parkingLotItemIds: [lot[1].id, lot[3].id, lot[0].id],
    });
    expect(toStartSessionConfig(buildSetupResult(values), lot)).toEqual({
      mode: 'Legend',
      durationMinutes: 45,
      intention: ' Ship the parser ',
      sessionType: 'deep',
      whitelistedApps: ['Visual Studio Code', 'Terminal'],
      whitelistedDomains: ['github.com', ' docs.rs'],
      parkingLotItemIds: [],
    });
  });
});
