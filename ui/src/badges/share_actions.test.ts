import { describe, expect, it, vi } from 'vitest';
import { RecordingLogger } from '../ports/fake_time';
import { getBadgeDefinition } from './catalogue';
import { createBadgeSharer } from './share_actions';
import { buildLinkedInText, buildShareText } from './share_text';

const badge = getBadgeDefinition('centurion')!;

function setup(overrides: { open?: () => Promise<void>; record?: () => Promise<unknown>; copy?: () => Promise<void> } = {}) {
  const logger = new RecordingLogger();
  const openExternal = vi.fn(async (_url: string) => (overrides.open ? overrides.open() : undefined));
  const recordBadgeShare = vi.fn(overrides.record ?? (async () => null));
  const writeClipboard = vi.fn(overrides.copy ?? (async () => {}));
  const windowOpen = vi.spyOn(window, 'open').mockImplementation(() => null);
  const sharer = createBadgeSharer({ openExternal, recordBadgeShare, writeClipboard, logger });
  return { logger, openExternal, recordBadgeShare, writeClipboard, windowOpen, sharer };
}

describe('badge sharer', () => {
  it.each([
    { network: 'Twitter', share: 'shareToTwitter', text: buildShareText(badge, { streak: 3 }) },
    { network: 'LinkedIn', share: 'shareToLinkedIn', text: buildLinkedInText(badge, { streak: 3 }) },
  ] as const)('opens the $network page in the browser', async ({ network, share, text }) => {
    const s = setup();
    expect(await s.sharer[share](badge, { streak: 3 })).toBe(true);
    expect(s.openExternal).toHaveBeenCalledTimes(1);
    expect(new URL(s.openExternal.mock.calls[0][0]).searchParams.get('text')).toBe(text);
    expect(s.logger.lines).toContain(`[Share] Opened ${network} share URL`);
    expect(s.recordBadgeShare).not.toHaveBeenCalled();
  });

  it('never falls back to a window of its own webview when the browser cannot be reached', async () => {
    const s = setup({ open: () => Promise.reject('Refusing to open a non-https address') });
    expect(await s.sharer.shareToTwitter(badge)).toBe(false);
    expect(s.logger.has('[Share] Failed to open Twitter:')).toBe(true);
    expect(s.windowOpen).not.toHaveBeenCalled();
  });

  it('copies the X text and answers whether it worked', async () => {
    const ok = setup();
    expect(await ok.sharer.shareToClipboard(badge, { totalHours: 2 })).toBe(true);
    expect(ok.writeClipboard).toHaveBeenCalledWith(buildShareText(badge, { totalHours: 2 }));
    const failing = setup({ copy: () => Promise.reject(new Error('denied')) });
    expect(await failing.sharer.shareToClipboard(badge)).toBe(false);
  });

  it('records a share, and a failed record only warns', async () => {
    const ok = setup();
    await ok.sharer.recordShare();
    expect(ok.recordBadgeShare).toHaveBeenCalledTimes(1);
    expect(ok.logger.lines).toContain('[Share] Share recorded');

    const failing = setup({ record: () => Promise.reject('poisoned lock: another task failed inside') });
    await expect(failing.sharer.recordShare()).resolves.toBeUndefined();
    expect(failing.logger.has('[Share] Share recorded')).toBe(false);
  });
});
