import { badgeCatalogue, expect, SharedClock, test } from './bridge_fixture';
import { calibrate, CODE, MORNING, openPage, RESTED, setUpSession, switchTo } from './journeys';

const DENTIST = 'Call the dentist about Friday';
const RFC = 'Read the retry RFC before the review';

interface StoredItem {
  id: string;
  text: string;
  sessionId: string | null;
  action: string | null;
  category: string | null;
  tags: string[];
  status: string;
}

test("a fresh user's first completed session: thoughts parked, badges toasted and shared, summary, reflection, harvest", async ({
  page,
  bridge,
  screens,
}) => {
  // A whole journey through the screens; several minutes of page time pass in it.
  test.slow();
  const catalogue = badgeCatalogue();
  const clock = new SharedClock(page, bridge, MORNING);
  await openPage(page, bridge.pageUrl, clock);
  await calibrate(screens, RESTED);
  await setUpSession(screens, clock, {
    intention: 'Finish the release notes',
    mode: 'Flow',
    duration: 25,
    apps: ['Visual Studio Code'],
    domains: ['github.com'],
  });
  await switchTo(screens, bridge, CODE);
  await clock.advance(60_000);
  await expect(screens.barClock).toHaveText('1:00 / 25:00');

  // Two thoughts parked from the bar while the session runs; each is tied to the session.
  await screens.button('Parking Lot').click();
  const lot = page.getByRole('region', { name: 'PARKING LOT' });
  await expect(lot).toBeVisible();
  await expect(lot).toContainText('No items in parking lot yet');
  const capture = lot.getByRole('textbox', { name: 'Type a thought, task, or idea... (Press Enter)' });
  await capture.fill('   ');
  await capture.press('Enter');
  await capture.fill(`  ${DENTIST}  `);
  await capture.press('Enter');
  await expect(lot.getByText(DENTIST, { exact: true })).toBeVisible();
  await capture.fill(RFC);
  await capture.press('Enter');
  await expect(lot.getByRole('listitem')).toHaveCount(2);
  await expect(capture).toHaveValue('');
  const [{ sessionId }] = await bridge.invoke<Array<{ sessionId: string }>>('get_all_sessions');
  await expect
    .poll(async () =>
      (await bridge.invoke<StoredItem[]>('get_active_parking_lot_items')).map((item) => [item.text, item.sessionId]).sort(),
    )
    .toEqual([
      [DENTIST, sessionId],
      [RFC, sessionId],
    ]);
  await screens.shoot('40-parking-lot', 'parkingLot');
  await screens.button('Parking Lot').click();
  await expect(lot).toBeHidden();
  await screens.expectWindow('hudOnly');

  // Twelve minutes in flow earn the celebration and five more minutes.
  const celebration = page.getByRole('status', { name: 'Flow State Achieved' });
  for (let minute = 2; minute <= 13 && !(await celebration.isVisible()); minute++) await clock.advance(60_000);
  await expect(celebration).toBeVisible();
  await expect(screens.barClock).toHaveText(/ 30:00$/);
  await screens.shoot('41-flow-celebration', 'flowCelebration');
  await clock.advance(8_000);
  await expect(celebration).toBeHidden();
  await screens.expectWindow('hudOnly');
  // Four more minutes in flow, so that the session counts as a quarter in flow.
  for (let minute = 0; minute < 4; minute++) await clock.advance(60_000);
  await expect(screens.barClock).toHaveText(/^16:\d\d \/ 30:00$/);

  // "I completed what I intended" needs no sub-reason.
  await screens.button('Stop Session').click();
  const end = screens.dialog('End Session');
  await end.getByRole('radio', { name: 'I completed what I intended' }).check();
  const evaluated = page.waitForResponse('**/invoke/evaluate_badges_for_session');
  await end.getByRole('button', { name: 'Continue' }).click();
  const result = (await (await evaluated).json()) as { ok: { unlocked: Array<{ badgeId: string }> } };
  const unlocked = result.ok.unlocked.map((badge) => badge.badgeId);
  // A first session, completed without a distraction and ending above 90: four badges, in catalogue order.
  expect(unlocked).toEqual(['first_blood', 'flow_state', 'untouchable', 'the_wall']);
  const names = unlocked.map((id) => catalogue.find((badge) => badge.id === id)!.name);

  // The toasts come one at a time, in the order the core unlocked them; the summary waits.
  const toast = page.getByRole('status', { name: 'Badge Unlocked' });
  const summary = page.getByRole('region', { name: 'The Game Tape' });
  await expect(toast).toContainText(names[0]);
  await expect(summary).toBeHidden();
  await screens.shoot('42-badge-toast', 'badgeNotification');

  // Share: the card's figures are the lifetime counters.
  const totalSessions = await bridge.invoke<number>('get_stat', { key: 'total_sessions' });
  const focusMinutes = await bridge.invoke<number>('get_stat', { key: 'total_focus_minutes' });
  expect(totalSessions).toBe(1);
  await toast.getByRole('button', { name: 'Share' }).click();
  const share = screens.dialog('Share Your Achievement');
  await expect(share).toBeVisible();
  const card = share.getByTestId('share-card');
  await expect(card).toContainText(names[0]);
  await expect(card).toContainText(`${totalSessions} sessions`);
  await expect(card).toContainText('🔥 1');
  if (Math.floor(focusMinutes / 60) > 0) await expect(card).toContainText(`${Math.floor(focusMinutes / 60)}h focus`);
  else await expect(card).not.toContainText('h focus');
  await expect(summary).toBeHidden();
  await screens.shoot('43-share-modal', 'badgeShareModalWithToast');
  await share.getByRole('button', { name: 'X', exact: true }).click();
  await expect.poll(() => bridge.externalUrls()).toHaveLength(1);
  expect((await bridge.externalUrls())[0]).toMatch(/^https:\/\//);
  await expect.poll(() => bridge.invoke<number>('get_stat', { key: 'total_shares' })).toBe(1);
  // The modal lies below the toast it was opened from: its close control takes the click.
  await share.getByRole('button', { name: 'Close' }).click();
  await expect(share).toBeHidden();

  // One toast at a time, in order; each leaves on "Dismiss" or after its 15 seconds.
  for (const [index, name] of names.entries()) {
    await expect(toast).toContainText(name);
    for (const other of names.filter((n) => n !== name)) await expect(toast).not.toContainText(other);
    if (index === 1) {
      await clock.advance(14_900);
      await expect(toast).toContainText(name);
      await clock.advance(100);
    } else {
      await toast.getByRole('button', { name: 'Dismiss' }).click();
    }
  }
  await expect(toast).toBeHidden();

  // The summary of the session.
  await expect(summary).toBeVisible();
  await expect(summary).toContainText('Timeline');
  await expect(summary).toContainText('Bandwidth Impact');
  await screens.shoot('44-summary', 'postSessionSummary');
  await summary.getByRole('button', { name: 'Reflect' }).click();

  // The reflection: a rough session (little of it in flow) is asked about its friction.
  const record = await bridge.invoke<{ flowEfficiency: number; endReason: string; victoryLevel: string }>('get_session', { sessionId });
  expect(record.endReason).toBe('mission_complete');
  expect(record.flowEfficiency).toBeGreaterThan(0);
  expect(record.flowEfficiency).toBeLessThan(60);
  const debrief = page.getByRole('region', { name: 'DEBRIEF' });
  await expect(debrief).toBeVisible();
  const save = debrief.getByRole('button', { name: 'Save Reflection' });
  await expect(save).toBeDisabled();
  await debrief.getByRole('textbox', { name: 'Q1. What went well this session?' }).fill('Wrote the notes in one sitting.');
  await debrief.getByRole('button', { name: 'Q2. What was the friction?' }).click();
  await expect(debrief).toContainText(`Your flow efficiency was ${record.flowEfficiency}%. What made it hard to stay focused?`);
  await debrief.getByRole('textbox', { name: 'Q2. What was the friction?' }).fill('Kept thinking about the dentist.');
  await debrief.getByRole('button', { name: "Q3. How's your closing energy?" }).click();
  await debrief.getByRole('button', { name: 'Energized' }).click();
  await expect(save).toBeEnabled();
  await screens.shoot('45-reflection', 'sessionReflection');
  await save.click();

  // The harvest lists exactly the session's two thoughts.
  const harvest = page.getByRole('region', { name: 'Parking Lot Harvest' });
  await expect(harvest).toBeVisible();
  await expect(harvest.getByRole('listitem')).toHaveText([new RegExp(DENTIST), new RegExp(RFC)]);
  const rfc = harvest.getByRole('listitem', { name: RFC });
  await rfc.getByRole('group', { name: 'Category' }).getByRole('button', { name: 'Idea' }).click();
  await rfc.getByRole('group', { name: 'Tags (Optional)' }).getByRole('button', { name: 'research' }).click();
  await rfc.getByRole('group', { name: 'Action' }).getByRole('button', { name: 'Add to Next Session' }).click();
  await expect(rfc).toContainText('Will auto-appear in next session');
  const dentist = harvest.getByRole('listitem', { name: DENTIST });
  await dentist.getByRole('group', { name: 'Action' }).getByRole('button', { name: 'Delete' }).click();
  await expect(dentist).toContainText('Will be removed permanently');
  await screens.shoot('46-harvest', 'parkingLotHarvest');
  await harvest.getByRole('button', { name: 'Complete Harvest' }).click();
  await expect(harvest).toBeHidden();
  await expect(screens.bar).toContainText('Ready to Work');
  await expect(screens.bar).toContainText('🔥 1');
  await screens.expectWindow('hudOnly');
  await screens.shoot('47-bar-idle-streak', 'hudOnly');

  // What the core kept.
  expect(await bridge.invoke('get_reflection', { sessionId })).toMatchObject({
    sessionId,
    whatWentWell: 'Wrote the notes in one sitting.',
    frictionNotes: 'Kept thinking about the dentist.',
    closingEnergy: 4,
  });
  const items = await bridge.invoke<StoredItem[]>('get_active_parking_lot_items');
  expect(items).toHaveLength(1);
  expect(items[0]).toMatchObject({ text: RFC, sessionId, action: 'next-session', category: 'idea', tags: ['research'] });
  expect((await bridge.invoke<StoredItem[]>('get_next_session_items')).map((item) => item.text)).toEqual([RFC]);
  const badges = await bridge.invoke<Array<{ badgeId: string }>>('get_badges');
  expect(badges.map((badge) => badge.badgeId).sort()).toEqual([...unlocked].sort());

  // The next session's wizard offers the carried thought, already chosen.
  await screens.button('Start Session').click();
  await expect(page.getByText('Step 1 of 6')).toBeVisible();
  await page.getByRole('radio', { name: /^Parking Lot Session/ }).click();
  await screens.button('NEXT').click();
  await expect(page.getByRole('button', { name: new RegExp(RFC) })).toHaveAttribute('aria-pressed', 'true');
  await screens.shoot('48-setup-parking-lot-step', 'preSession');
});
