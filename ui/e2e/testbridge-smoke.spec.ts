import { expect, test } from './bridge_fixture';

// 2025-03-11T04:59:59Z: with no offset that is still the workday of the 10th.
const BEFORE_FIVE_UTC = Date.UTC(2025, 2, 11, 4, 59, 59);

test('the page served by the test bridge reaches the real core', async ({ page, bridge }) => {
  const lines: string[] = [];
  page.on('console', (message) => lines.push(message.text()));

  await bridge.setClock({ nowMs: BEFORE_FIVE_UTC, utcOffsetMinutes: 0 });
  await bridge.invoke('set_always_on_top', { onTop: false });

  await page.goto(bridge.pageUrl);
  // The bar replaces the loading pill once start-up is done.
  await expect(page.getByRole('toolbar', { name: 'Quorvin' })).toBeVisible();

  // The command's answer came from the core, on the clock the test set.
  await expect.poll(() => lines).toContain('[App] Workday date: 2025-03-10');
  // The shell operation reached the window host.
  await expect.poll(async () => (await bridge.windowState()).alwaysOnTop).toBe(true);
  // The bundle runs under its content security policy without a refusal.
  expect(lines.filter((line) => /Content Security Policy|Refused to/i.test(line))).toEqual([]);

  // A reload without the query keeps working: the token is kept for the tab.
  lines.length = 0;
  await page.goto(bridge.origin + '/');
  await expect.poll(() => lines).toContain('[App] Workday date: 2025-03-10');
});

test('events reach the page over the event stream, which the page may open under its policy', async ({ page, bridge }) => {
  await page.goto(bridge.pageUrl);
  await expect(page.getByRole('toolbar', { name: 'Quorvin' })).toBeVisible();

  const received = page.evaluate(
    (token) =>
      new Promise<string>((resolve, reject) => {
        const source = new EventSource(`/events?token=${token}`);
        source.addEventListener('open', () => (window as unknown as { __streamOpen: boolean }).__streamOpen = true);
        source.addEventListener('smoke:ping', (event) => {
          source.close();
          resolve((event as MessageEvent).data);
        });
        source.addEventListener('error', () => reject(new Error('event stream failed')));
      }),
    bridge.token,
  );
  await page.waitForFunction(() => (window as unknown as { __streamOpen?: boolean }).__streamOpen === true);
  await bridge.emit('smoke:ping', { n: 1 });
  expect(JSON.parse(await received)).toEqual({ n: 1 });
});

test('requests without the token are refused', async ({ bridge }) => {
  const cases: Array<[string, RequestInit]> = [
    ['/', {}],
    ['/events', {}],
    ['/invoke/generate_uuid', { method: 'POST', body: '{}' }],
    [`/invoke/generate_uuid?token=${bridge.token}`, { method: 'POST', body: '{}' }],
  ];
  for (const [path, init] of cases) {
    const response = await fetch(bridge.origin + path, init);
    expect(response.status, path).toBe(403);
  }
});
