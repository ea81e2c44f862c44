import { renameSync } from 'node:fs';
import { join } from 'node:path';
import { expect, SharedClock, test } from './bridge_fixture';
import { calibrate, MORNING, openPage, RESTED } from './journeys';

const THOUGHT = 'Call the plumber about the leak';

test('the database file is moved away while the program runs: the save is refused, a notice says why, and the file put back saves again', async ({
  page,
  bridges,
  screens,
}) => {
  const clock = new SharedClock(page, bridges.current, MORNING);
  await openPage(page, bridges.current.pageUrl, clock);
  await calibrate(screens, RESTED);
  await screens.expectWindow('hudOnly');

  // Someone moves the store away under the running program (a clean-up script, a sync tool).
  const store = join(bridges.desktop.dataDir, 'quorvin.db');
  renameSync(store, `${store}.moved`);

  await screens.button('Parking Lot').click();
  const lot = page.getByRole('region', { name: 'PARKING LOT' });
  const capture = lot.getByRole('textbox', { name: 'Type a thought, task, or idea... (Press Enter)' });
  await capture.fill(THOUGHT);
  await capture.press('Enter');

  const notice = page.getByRole('alert', { name: 'Quorvin can’t save right now' });
  await expect(notice).toBeVisible();
  await expect(notice).toContainText(
    'The database file was deleted or moved while Quorvin was running. Put it back, or restart Quorvin to begin a new one.',
  );
  await expect(notice).toContainText(`${store} was deleted or moved while Quorvin was running`);
  await expect(lot.getByText(THOUGHT, { exact: true })).toBeHidden();
  await screens.shoot('60-store-notice-over-panel', 'parkingLot');

  // With the panel closed the window keeps room for the notice under the bar.
  await screens.button('Parking Lot').click();
  await expect(lot).toBeHidden();
  await screens.shoot('61-store-notice', 'storeNotice');

  // The program kept answering throughout; with the file back the same save goes through.
  renameSync(`${store}.moved`, store);
  await screens.button('Dismiss').click();
  await expect(notice).toBeHidden();
  await screens.expectWindow('hudOnly');
  await screens.button('Parking Lot').click();
  await capture.fill(THOUGHT);
  await capture.press('Enter');
  await expect(lot.getByText(THOUGHT, { exact: true })).toBeVisible();
  await expect(notice).toBeHidden();
  const items = await bridges.current.invoke<Array<{ text: string }>>('get_active_parking_lot_items');
  expect(items.map((item) => item.text)).toEqual([THOUGHT]);
});
