import { beforeEach, describe, expect, it } from 'vitest';
import { RecordingLogger } from '../ports/fake_time';
import { recoveryHandlers, sessionHandlers, type SessionEventContext } from './session_handlers';
import type { TelemetryPayload } from './types';

let calls: string[];
let offense: number;
let last: string | null;
let ctx: SessionEventContext;

function context(mode: string, apps: string[], domains: string[] = []): SessionEventContext {
  return {
    mode,
    whitelistedApps: apps,
    whitelistedDomains: domains,
    offenseCount: () => offense,
    addOffense: () => ++offense,
    setLastWhitelistedApp: (name) => (last = name),
    applyTelemetryPenalty: (p, l) => calls.push(`penalty ${p} ${l}`),
    applyTelemetryBonus: (p, l) => calls.push(`bonus ${p} ${l}`),
    recordPenalty: (p, c, s) => calls.push(`recordPenalty ${p} ${c} ${s}`),
    recordAppSwitch: (n, w) => calls.push(`appSwitch ${n} ${w}`),
    recordDomainVisit: (d, w) => calls.push(`domainVisit ${d} ${w}`),
    recordDistraction: (t) => calls.push(`distraction ${t}`),
    recordIntervention: (t) => calls.push(`intervention ${t}`),
    addTimelineBlock: (s) => calls.push(`block ${s}`),
    openDelayGate: (g) => calls.push(`gate ${g.offenseNumber} ${g.delaySeconds}`),
    openBlockScreen: (b) => calls.push(`block-screen ${b.offenseNumber}`),
    now: () => 0,
    logger: new RecordingLogger(),
    platform: 'other',
  };
}

const app = (appName: string): TelemetryPayload => ({ appInfo: { appName, bundleId: null } });

beforeEach(() => {
  calls = [];
  offense = 0;
  last = null;
});

describe('session handlers', () => {
  it('never penalises the own application and remembers only other whitelisted apps', () => {
    ctx = context('Legend', ['quorvin', 'Code']);
    const h = sessionHandlers(ctx);
    h.appSwitch!(app('quorvin'));
    h.appSwitch!(app('Quorvin Helper'));
    expect(calls).toEqual([]);
    expect(last).toBe('Quorvin Helper'); // only the exact lower-case name is skipped
    h.appSwitch!(app('Visual Studio Code'));
    expect(last).toBe('Visual Studio Code');
    expect(offense).toBe(0);
  });

  it('with an empty whitelist penalises on app switch only, counting nothing', () => {
    ctx = context('Flow', []);
    sessionHandlers(ctx).appSwitch!(app('Netflix'));
    expect(calls).toEqual(['penalty -8.7 Netflix (entertainment)']);
    expect(offense).toBe(1);
  });

  it('penalises neutral and unknown non-whitelisted apps but opens no screen for them', () => {
    ctx = context('Flow', ['Code']);
    const h = sessionHandlers(ctx);
    h.nonWhitelistedApp!(app('Mystery'));
    expect(calls).toEqual([
      'penalty -2.5 Mystery (unknown) - not whitelisted',
      'recordPenalty -2.5 unknown Mystery',
      'appSwitch Mystery false',
      'distraction unknown',
      'block distracted',
    ]);
    calls = [];
    h.nonWhitelistedApp!(app('Twitter'));
    expect(calls.at(-1)).toBe('gate 2 15');
    expect(calls).toContain('intervention delay_gate');
  });

  it('skips whitelisted and harmless domains; counts domain visits for distracting ones', () => {
    ctx = context('Zen', [], ['youtube.com']);
    const h = sessionHandlers(ctx);
    h.tabSwitch!({ browserTab: { domain: 'music.youtube.com' } });
    h.tabSwitch!({ browserTab: { domain: 'example.org' } });
    expect(calls).toEqual([]);
    h.tabSwitch!({ browserTab: { domain: 'reddit.com' } });
    expect(calls).toContain('domainVisit reddit.com false');
    expect(calls).toContain('penalty -8 reddit.com (entertainment)');
  });
});

describe('recovery handlers', () => {
  it('penalise only distracting activity and never open a screen', () => {
    ctx = context('Legend', ['Code']);
    const h = recoveryHandlers(ctx);
    expect(h.nonWhitelistedApp).toBeUndefined();
    h.appSwitch!(app('Slack'));
    h.appSwitch!(app('Code'));
    h.appSwitch!(app('Steam'));
    h.tabSwitch!({ browserTab: { domain: 'x.com' } });
    expect(calls).toEqual([
      'penalty -12 Steam (gaming)',
      'recordPenalty -12 gaming Steam',
      'distraction gaming',
      'block distracted',
      'penalty -10.3 x.com (social media)',
      'recordPenalty -10.3 social media x.com',
      'distraction social media',
      'block distracted',
    ]);
    expect(last).toBe('Code');
    h.returnToWhitelisted!(app('My QUORVIN'));
    expect(last).toBe('Code');
    h.returnToWhitelisted!({});
    expect(last).toBe('Code');
  });
});
