import type { Locator, Page } from '@playwright/test';
import { expect, SharedClock, test } from './bridge_fixture';
import { calibrate, MORNING, openPage, RESTED } from './journeys';

/** The element a click at the middle of `locator` would reach, as a description for the report. */
async function hitAtCentre(page: Page, locator: Locator): Promise<string> {
  const box = (await locator.boundingBox())!;
  return page.evaluate(
    ({ x, y }) => {
      const hit = document.elementFromPoint(x, y);
      const owner = hit?.closest('[role="toolbar"], [role="status"], [role="dialog"]');
      return owner ? `${owner.getAttribute('role')}:${owner.getAttribute('aria-label') ?? owner.getAttribute('aria-labelledby')}` : 'none';
    },
    { x: box.x + box.width / 2, y: box.y + box.height / 2 },
  );
}

test('the unlock toast lies below the bar, never over its controls, and the share modal lies below the toast', async ({ page, bridge, screens }) => {
  const clock = new SharedClock(page, bridge, MORNING);
  await openPage(page, bridge.pageUrl, clock);
  await calibrate(screens, RESTED);

  // A badge from the developer panel: the toast shows in the bare bar's notification size.
  await page.keyboard.press('Control+Shift+B');
  const dev = screens.dialog('🧪 Badge Test Panel');
  await expect(dev).toBeVisible();
  await dev.getByRole('button', { name: '🎉 Unlock' }).first().click();
  const toast = page.getByRole('status', { name: 'Badge Unlocked' });
  await expect(toast).toBeVisible();
  await screens.expectWindow('badgeNotification');
  await screens.shoot('badge-toast-under-bar', 'badgeNotification');

  const barBox = (await screens.bar.boundingBox())!;
  const toastBox = (await toast.boundingBox())!;
  expect(toastBox.y, 'the toast starts below the bar').toBeGreaterThanOrEqual(barBox.y + barBox.height);
  expect(toastBox.y + toastBox.height, 'the toast fits in the window').toBeLessThanOrEqual(page.viewportSize()!.height);
  for (const name of ['Start Session', 'Parking Lot']) {
    expect(await hitAtCentre(page, screens.bar.getByRole('button', { name })), name).toBe('toolbar:Quorvin');
  }

  // Share: the toast stays on screen and answers clicks; the modal opens below it, in a
  // window tall enough for both, with its heading and close control free.
  await toast.getByRole('button', { name: 'Share' }).click();
  const modal = page.getByRole('dialog', { name: 'Share Your Achievement' });
  await expect(modal).toBeVisible();
  await screens.expectWindow('badgeShareModalWithToast');
  await screens.shoot('badge-toast-above-share-modal', 'badgeShareModalWithToast');
  const below = (await toast.boundingBox())!;
  const modalBox = (await modal.boundingBox())!;
  expect(modalBox.y, 'the modal starts below the toast').toBeGreaterThanOrEqual(below.y + below.height);
  expect(modalBox.y + modalBox.height, 'the modal fits in the window').toBeLessThanOrEqual(page.viewportSize()!.height);
  expect(await hitAtCentre(page, toast)).toBe('status:Badge Unlocked');
  expect(await hitAtCentre(page, toast.getByRole('button', { name: 'Dismiss' }))).toBe('status:Badge Unlocked');
  expect(await hitAtCentre(page, modal.getByRole('heading', { name: 'Share Your Achievement' }))).toBe('dialog:qv-share-heading');
  expect(await hitAtCentre(page, modal.getByRole('button', { name: 'Close' }))).toBe('dialog:qv-share-heading');
  await toast.getByRole('button', { name: 'Dismiss' }).click();
  await expect(toast).toBeHidden();
  await expect(modal).toBeVisible();
  // Alone, the modal keeps its own size and stays clear of the bar.
  await screens.expectWindow('badgeShareModal');
  await screens.shoot('badge-share-modal-alone', 'badgeShareModal');
  const alone = (await modal.boundingBox())!;
  expect(alone.y, 'the modal starts below the bar').toBeGreaterThanOrEqual(barBox.y + barBox.height);
  expect(alone.y + alone.height).toBeLessThanOrEqual(page.viewportSize()!.height);
  await modal.getByRole('button', { name: 'Close' }).click();
  await expect(modal).toBeHidden();
  await screens.expectWindow('hudOnly');
});
