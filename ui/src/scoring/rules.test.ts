import { describe, expect, it } from 'vitest';
import { MAC_BUNDLE_TABLE, WINDOWS_PROGRAM_TABLE } from './app_tables';
import { categorizeApp, categorizeDomain, isAppWhitelisted, isDomainWhitelisted, isOwnApp } from './categorize';
import { AppCategory, categoryName, isDistracting } from './categories';
import { DOMAIN_TABLE } from './domain_table';
import { chooseIntervention } from './intervention';
import { KEYWORD_TABLE } from './keyword_table';
import { appPenalty, bonusFor, domainPenalty } from './penalties';
import { platformKind } from './platform';
import { roundTenth } from './weights';

describe('tables', () => {
  it('have their full sizes and per-category counts', () => {
    const count = (entries: Iterable<[string, AppCategory]> | ReadonlyArray<readonly [string, AppCategory]>) => {
      const by: Record<string, number> = {};
      for (const [, c] of entries) by[c] = (by[c] ?? 0) + 1;
      return by;
    };
    expect(MAC_BUNDLE_TABLE.size).toBe(100);
    expect(count(MAC_BUNDLE_TABLE)).toEqual({
      productive: 46, neutral: 18, communication: 13, social_media: 8, entertainment: 10, gaming: 5,
    });
    expect(WINDOWS_PROGRAM_TABLE.size).toBe(76);
    expect(count(WINDOWS_PROGRAM_TABLE)).toEqual({
      productive: 33, neutral: 13, communication: 11, social_media: 5, entertainment: 6, gaming: 8,
    });
    expect(KEYWORD_TABLE).toHaveLength(45);
    expect(new Set(DOMAIN_TABLE.map(([d]) => d)).size).toBe(46);
    expect(count(DOMAIN_TABLE)).toEqual({
      social_media: 9, entertainment: 11, productive: 14, communication: 7, gaming: 5,
    });
  });
});

describe('platform test', () => {
  it.each([
    ['MacIntel', 'macos'],
    ['Win32', 'windows'],
    ['Linux x86_64', 'other'],
    ['', 'other'],
  ])('%s is %s', (text, kind) => expect(platformKind(text)).toBe(kind));
});

describe('categorizeApp', () => {
  it.each([
    // bundle table wins over keywords on macOS
    ['macos', 'Slack for Spotify', 'com.microsoft.VSCode', 'productive'],
    ['macos', 'Firefox', 'org.mozilla.firefox', 'neutral'],
    // unknown bundle falls to keywords on name and identifier
    ['macos', 'Thing', 'com.example.youtube-player', 'entertainment'],
    ['macos', 'Mystery', 'com.example.mystery', 'unknown'],
    // the bundle table is ignored off macOS
    ['other', 'Firefox', 'com.spotify.client', 'entertainment'],
    ['other', 'Firefox', 'firefox.desktop', 'unknown'],
    // Windows program names, with and without ".exe"
    ['windows', 'Code.exe', null, 'productive'],
    ['windows', 'steam', null, 'gaming'],
    ['windows', 'Battle.net', null, 'gaming'],
    ['windows', 'WINWORD', null, 'productive'],
    // keyword order: first keyword wins; "mail" and "code" are broad
    ['other', 'Thunderbird Mail', null, 'communication'],
    ['other', 'Gmail Code Review', null, 'communication'],
    ['other', 'Encoder', null, 'productive'],
    ['other', 'YouTube Music', null, 'entertainment'],
    ['other', 'Discord', 'discord.desktop', 'communication'],
    ['other', 'Riot Client', null, 'gaming'],
    ['other', 'Battle.net', null, 'gaming'],
    ['other', '', null, 'unknown'],
  ])('%s: %s (%s) → %s', (platform, appName, bundleId, expected) => {
    expect(categorizeApp({ appName, bundleId }, platformKind(platform === 'macos' ? 'mac' : platform === 'windows' ? 'win' : 'linux'))).toBe(expected);
  });
});

describe('categorizeDomain', () => {
  it.each([
    ['youtube.com', 'entertainment'],
    ['WWW.YouTube.com', 'entertainment'],
    ['m.facebook.com', 'social_media'],
    ['x.com', 'social_media'],
    ['box.com', 'neutral'], // ends with "x.com" but is not a sub-domain of it
    ['store.steampowered.com', 'gaming'],
    ['docs.google.com', 'productive'],
    ['google.com', 'neutral'],
    ['mail.google.com', 'communication'],
    ['chat.openai.com', 'productive'],
    ['openai.com', 'neutral'],
    ['myspotifyfan.net', 'entertainment'], // keyword fallback
    ['hotmail.example', 'communication'],
    ['example.org', 'neutral'],
    ['', 'unknown'],
  ])('%s → %s', (domain, expected) => expect(categorizeDomain(domain)).toBe(expected));
});

describe('whitelist matching', () => {
  it.each([
    ['Visual Studio Code', ['code'], true],
    ['Code', ['Visual Studio Code'], true],
    ['Slack', ['Code', 'Terminal'], false],
    ['', ['Anything'], true],
    ['', [], false],
    ['Firefox', [], false],
  ])('app %s against %j → %s', (name, list, expected) => {
    expect(isAppWhitelisted({ appName: name }, list)).toBe(expected);
  });

  it.each([
    ['github.com', ['github.com'], true],
    ['gist.github.com', ['github.com'], true],
    ['GitHub.com', ['github.COM'], true],
    ['hub.com', ['github.com'], true], // the entry contains the domain
    ['docs.github.com.evil.io', ['github.com'], true], // the domain contains the entry
    ['youtube.com', ['github.com'], false],
    ['', ['github.com'], false],
  ])('domain %s against %j → %s', (domain, list, expected) => {
    expect(isDomainWhitelisted(domain, list)).toBe(expected);
  });

  it('recognises the own application by name or identifier', () => {
    expect(isOwnApp({ appName: 'Quorvin', bundleId: null })).toBe(true);
    expect(isOwnApp({ appName: 'x', bundleId: 'com.quorvin.app' })).toBe(true);
    expect(isOwnApp({ appName: 'Code', bundleId: 'code.desktop' })).toBe(false);
  });
});

describe('rounding', () => {
  it.each([
    [-1.25, -1.2],
    [-5.75, -5.7],
    [-8.75, -8.7],
    [3.75, 3.8],
    [2.25, 2.3],
    [-0.04, 0],
    [-10.0625, -10.1],
  ])('%s → %s', (value, expected) => expect(roundTenth(value)).toBe(expected));

  it('is not pushed across a half by binary error in the product', () => {
    // -7 × 1 × 1.35 is -9.45, but in binary the tenth count is -94.50000000000001.
    expect(-7 * 1 * 1.35 * 10).toBeLessThan(-94.5);
    expect(appPenalty({ appName: 'Netflix', bundleId: null }, 'Zen', 6, false, 'other').finalPenalty).toBe(-9.4);
    expect(domainPenalty('steampowered.com', 'Zen', 6).finalPenalty).toBe(-4);
    expect(domainPenalty('steampowered.com', 'Legend', 5).finalPenalty).toBe(-5.8);
  });
});

describe('penalties: telling values', () => {
  const app = (category: AppCategory) =>
    ({
      neutral: { appName: 'Finder', bundleId: null },
      communication: { appName: 'Slack', bundleId: null },
      unknown: { appName: 'Mystery', bundleId: null },
      social_media: { appName: 'Twitter', bundleId: null },
      entertainment: { appName: 'Netflix', bundleId: null },
      gaming: { appName: 'Steam', bundleId: null },
    })[category as string]!;
  // [source, offense, Zen, Flow, Legend]
  const appRows: Array<[AppCategory, number, number, number, number]> = [
    ['communication', 1, -2, -2.5, -3],
    ['unknown', 1, -2, -2.5, -3],
    ['social_media', 1, -4, -5, -6],
    ['social_media', 2, -4.6, -5.7, -6.9],
    ['social_media', 9, -6, -7.5, -9],
    ['social_media', 40, -6, -7.5, -9],
    ['entertainment', 1, -7, -8.7, -10.5],
    ['entertainment', 2, -8, -10.1, -12.1],
    ['gaming', 1, -8, -10, -12],
    ['gaming', 9, -8 * 1.5, -15, -18],
    ['gaming', 0, -8, -10, -12],
  ];
  it.each(appRows)('%s app, offense %s', (category, offense, zen, flow, legend) => {
    const info = app(category);
    expect([
      appPenalty(info, 'Zen', offense, false, 'other').finalPenalty,
      appPenalty(info, 'Flow', offense, false, 'other').finalPenalty,
      appPenalty(info, 'Legend', offense, false, 'other').finalPenalty,
    ]).toEqual([zen, flow, legend]);
    expect(appPenalty(info, 'Flow', offense, false, 'other').penaltyType).toBe(`app_switch_${category}`);
  });

  it('neutral apps do not escalate', () => {
    // Finder has no keyword: on Linux it is "unknown"; use a neutral macOS bundle.
    const finder = { appName: 'Finder', bundleId: 'com.apple.finder' };
    expect([1, 5].map((o) => appPenalty(finder, 'Flow', o, false, 'macos').finalPenalty)).toEqual([-1.2, -1.2]);
    expect(['Zen', 'Legend'].map((m) => appPenalty(finder, m, 1, false, 'macos').finalPenalty)).toEqual([-1, -1.5]);
  });

  const domainRows: Array<[string, number, number, number, number]> = [
    ['twitter.com', 1, -6, -7.5, -9],
    ['youtube.com', 1, -8, -10, -12],
    ['steampowered.com', 1, -3, -3.7, -4.5],
    ['store.steampowered.com', 2, -3.4, -4.3, -5.2],
  ];
  it.each(domainRows)('domain %s, offense %s', (domain, offense, zen, flow, legend) => {
    expect(['Zen', 'Flow', 'Legend'].map((m) => domainPenalty(domain, m, offense).finalPenalty)).toEqual([
      zen,
      flow,
      legend,
    ]);
  });

  it('gives nothing for the own app, whitelisted or productive apps', () => {
    expect(appPenalty({ appName: 'Quorvin', bundleId: null }, 'Legend', 3, false)).toMatchObject({
      finalPenalty: 0, category: 'productive', penaltyType: 'quorvin', categoryName: 'Quorvin',
    });
    expect(appPenalty({ appName: 'Netflix', bundleId: null }, 'Legend', 3, true, 'other')).toMatchObject({
      finalPenalty: 0, penaltyType: 'whitelisted',
    });
    expect(appPenalty({ appName: 'Terminal', bundleId: null }, 'Legend', 3, false, 'other')).toMatchObject({
      finalPenalty: 0, penaltyType: 'productive',
    });
  });

  it.each([
    ['quick_return', 2.5, 2, 1.5],
    ['delay_gate_returned', 3.8, 3, 2.3],
    ['block_accepted', 2.5, 2, 1.5],
  ] as const)('bonus %s', (key, zen, flow, legend) => {
    expect(['Zen', 'Flow', 'Legend'].map((m) => bonusFor(key, m).finalBonus)).toEqual([zen, flow, legend]);
  });
});

describe('chooseIntervention', () => {
  const netflix = { appName: 'Netflix', bundleId: null };
  it('Zen never intervenes; non-distracting apps never do', () => {
    expect(chooseIntervention(netflix, 'Zen', 5, { platform: 'other' }).type).toBe('none');
    expect(chooseIntervention({ appName: 'Mystery' }, 'Flow', 5, { platform: 'other' }).type).toBe('none');
    expect(chooseIntervention({ appName: 'Slack' }, 'Flow', 5, { platform: 'other' }).type).toBe('none');
  });

  it.each([
    [1, 10, 'Wait to continue, or return to work.'],
    [2, 15, 'Second time. Is this worth it?'],
    [3, 20, "You're slipping."],
    [4, 30, "Don't let yourself down."],
    [11, 30, "Don't let yourself down."],
  ])('Flow offense %s waits %ss', (offense, seconds, message) => {
    expect(chooseIntervention(netflix, 'Flow', offense, { platform: 'other' })).toEqual({
      type: 'delay_gate', delaySeconds: seconds, canWaitThrough: true, triggerExtension: false, extensionMinutes: 0, message,
    });
  });

  it.each([
    [1, false, 'Netflix is blocked.'],
    [2, false, 'Again? Netflix is blocked.'],
    [3, true, 'Session extended +5 minutes.'],
    [4, false, "You're fighting yourself."],
    [5, false, "You're fighting yourself."],
    [6, true, 'The wall is here to help you.'],
    [7, false, 'The wall is here to help you.'],
    [9, true, 'The wall is here to help you.'],
    [12, true, 'The wall is here to help you.'],
    [13, false, 'The wall is here to help you.'],
    [15, false, 'The wall is here to help you.'],
  ])('Legend offense %s: extension %s', (offense, extend, message) => {
    expect(chooseIntervention(netflix, 'Legend', offense, { platform: 'other' })).toEqual({
      type: 'block_screen', delaySeconds: 0, canWaitThrough: false, triggerExtension: extend,
      extensionMinutes: extend ? 5 : 0, message,
    });
  });

  it('has a Legend communication branch that the handlers never escalate', () => {
    const slack = { appName: 'Slack' };
    expect(chooseIntervention(slack, 'Legend', 1, { platform: 'other' })).toMatchObject({
      type: 'communication_warning', delaySeconds: 30, canWaitThrough: true,
      message: 'You have 30 seconds. After that, communication apps are blocked.',
    });
    expect(chooseIntervention(slack, 'Legend', 3, { platform: 'other', alreadyWarned: true })).toMatchObject({
      type: 'block_screen', triggerExtension: true, message: 'Communication apps are blocked for this session.',
    });
  });

  it('treats a domain text by the keyword rules only', () => {
    const gate = (domain: string) => chooseIntervention({ appName: domain, bundleId: null }, 'Flow', 1, { platform: 'macos' }).type;
    expect(['youtube.com', 'reddit.com', 'store.steampowered.com', 'riotgames.com'].map(gate)).toEqual(
      Array(4).fill('delay_gate'),
    );
    const silent = ['x.com', 'threads.net', 'soundcloud.com', '9gag.com', 'imgur.com', 'primevideo.com', 'epicgames.com', 'blizzard.com'];
    expect(silent.map(gate)).toEqual(Array(silent.length).fill('none'));
    expect(silent.every((d) => isDistracting(categorizeDomain(d)))).toBe(true);
  });

  it('category names replace underscores', () => {
    expect(categoryName('social_media')).toBe('social media');
  });
});
