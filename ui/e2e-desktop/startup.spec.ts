import { expect, test } from './desktop_fixture';
import { STARTED } from './quorvin';

// Containers, CI machines and minimal installations run with the C locale, in which WebKit
// reports the page's language as "C": no code may take that for a language tag.
test('under the C locale the page starts and offers the calibration', async ({ desktop }) => {
  const q = await desktop.launch({ locale: 'C.UTF-8' });
  await q.waitForLine(STARTED, { timeout: 60_000 });
  const language = await q.driver.executeScript('return navigator.language');
  await q
    .getByRole('dialog', { name: 'Daily Calibration' })
    .waitFor(30_000)
    .catch((error: Error) => {
      throw new Error(`${error.message}\nnavigator.language: ${String(language)}\n${q.linesMatching(/^Uncaught|Unhandled/).join('\n')}`);
    });
  expect(q.linesMatching(/^\[App\] Workday date: \d{4}-\d{2}-\d{2}$/)).toHaveLength(1);
  expect(q.linesMatching(/^(Uncaught|Unhandled rejection)/)).toEqual([]);
});
