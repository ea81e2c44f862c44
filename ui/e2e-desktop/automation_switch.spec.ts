import { expect, test } from './desktop_fixture';
import { STARTED } from './quorvin';

test('without --automation the program runs as usual and WebDriver cannot drive it', async ({ desktop }) => {
  const q = await desktop.launch({ automation: false });
  await q.waitForLine(/^\[App\] Workday date: \d{4}-\d{2}-\d{2}$/, { timeout: 60_000 });
  expect(q.lines).toContain(STARTED);
  // With the switch (every other test here) a command answers in milliseconds; without it the
  // program offers the server no page, and the command never gets an answer.
  const answer = await Promise.race([
    q.driver.executeScript('return location.href').then(
      (value) => `answered ${String(value)}`,
      (error: unknown) => `failed ${String(error)}`,
    ),
    new Promise<string>((done) => setTimeout(() => done('no answer'), 10_000)),
  ]);
  expect(answer).toBe('no answer');
  expect(q.lines.filter((line) => line.startsWith('[Shell] Automation'))).toEqual([]);
});
