import { expect, test } from './desktop_fixture';
import { STARTED, type Quorvin } from './quorvin';
import { calibrate } from './steps';

// The program's first frame is its real first screen: the shell reads what that screen
// depends on before the page loads and hands it over with the page, so the page's first
// render is the calibration panel or the bar, never the "Initializing..." pill. The page says
// on its output what its first render drew and when its final first screen was painted.
async function firstFrames(q: Quorvin, screen: string): Promise<string[]> {
  await q.waitForLine(STARTED, { timeout: 60_000 });
  await q.waitForLine(`[App] First screen drawn: ${screen}`, { timeout: 60_000 });
  return q.linesMatching(/^\[App\] First frame drawn: /);
}

test('the first frame is the calibration panel on a new day and the bar once calibrated', async ({ desktop }) => {
  const first = await desktop.launch();
  expect(await firstFrames(first, 'not-calibrated')).toEqual(['[App] First frame drawn: not-calibrated']);
  await calibrate(first);
  await first.stop();

  const second = await desktop.launch();
  expect(await firstFrames(second, 'idle')).toEqual(['[App] First frame drawn: idle']);
  await second.getByRole('button', { name: 'Start Session' }).waitFor();
  expect(second.linesMatching(/^(Uncaught|Unhandled rejection)/)).toEqual([]);
});
