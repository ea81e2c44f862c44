import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test } from './desktop_fixture';
import { isRunning, type Quorvin } from './quorvin';
import { calibrate, SCREENS_DIR } from './steps';
import { waitFor } from './wait';
import { activate, Screenshot, windowsOfPid, x, xMust } from './x11';

// Import through the system's file dialog on the real program, with files made to hurt it:
// a list nested 70,000 deep before another key (the parse used to overflow the stack), a
// number beyond a double (its exception escaped the dialog's handler and aborted the
// program) and a row of the wrong type (it used to be written, and the history could not be
// read again). Each is refused with a message in the panel, the program keeps running, and
// the store's files keep every byte.

function key(...keys: string[]): void {
  xMust('xdotool', 'key', '--delay', '60', ...keys);
}

function storeBytes(database: string): Buffer {
  const wal = `${database}-wal`;
  return Buffer.concat([readFileSync(database), existsSync(wal) ? readFileSync(wal) : Buffer.alloc(0)]);
}

function windowNamed(pid: number, name: string): string | null {
  for (const id of windowsOfPid(pid)) {
    if (x('xdotool', 'getwindowname', id).trim() === name) return id;
  }
  return null;
}

/** Opens the History panel from the bar's menu, as a keyboard user does. */
async function openHistory(q: Quorvin): Promise<void> {
  const windows = windowsOfPid(q.pid).length;
  activate(await q.mainWindow());
  key('shift+F10');
  await waitFor('the bar menu', () => windowsOfPid(q.pid).length > windows);
  // Hide bar, Parking Lot, Start Session, History.
  key('Down', 'Down', 'Down', 'Return');
  await q.getByRole('region', { name: 'History' }).waitFor(30_000);
}

/** Picks `path` in the open "Import Quorvin data" dialog by typing it, as a person can. */
async function pickInDialog(q: Quorvin, path: string): Promise<void> {
  const dialog = await waitFor('the import dialog', () => windowNamed(q.pid, 'Import Quorvin data'));
  activate(dialog);
  key('ctrl+l');
  xMust('xdotool', 'type', '--delay', '20', path);
  Screenshot.take(join(SCREENS_DIR, 'desktop-import-dialog.png'));
  key('Return');
  await waitFor('the import dialog to close', () => windowNamed(q.pid, 'Import Quorvin data') === null);
}

test('hostile files picked for import are refused and change nothing', async ({ desktop }) => {
  // GTK's file dialog opens on the recent files, where a typed location is only taken, not
  // answered; this user's settings open it on a folder, as many desktops do, so Enter answers.
  const settings = join(desktop.home.root, 'config', 'glib-2.0', 'settings');
  mkdirSync(settings, { recursive: true });
  writeFileSync(join(settings, 'keyfile'), "[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n");
  const q = await desktop.launch({ env: { GSETTINGS_BACKEND: 'keyfile' } });
  await calibrate(q);
  const exportHead = '{"format": "quorvin-export", "version": 2, "exportedAt": 1740800000000, "tables": {';
  const files = [
    {
      name: 'deep.json',
      text: `{"deep": ${'['.repeat(70_000)}${']'.repeat(70_000)}, "format": "quorvin-export"}`,
      message: 'Failed to import data: the file is not valid JSON (it nests lists or objects more than 256 levels deep)',
    },
    {
      name: 'huge-number.json',
      text: `${exportHead}"sessions": [{"id": "s", "planned_duration_minutes": 1e400}]}}`,
      message: "number overflow parsing '1e400'",
    },
    {
      name: 'fifty.json',
      text:
        `${exportHead}"sessions": [{"id": "s", "started_at": "2025-03-01T09:00:00.000Z", ` +
        '"planned_duration_minutes": "fifty", "mode": "Flow"}]}}',
      message: 'Failed to import data: sessions row 1, field "planned_duration_minutes": expected a whole number, found "fifty"',
    },
  ];

  await openHistory(q);
  for (const file of files) {
    const path = join(desktop.home.root, file.name);
    writeFileSync(path, file.text);
    const before = storeBytes(desktop.home.databasePath);
    await q.getByRole('button', { name: 'Import' }).click();
    await pickInDialog(q, path);
    await q.waitForText(file.message);
    Screenshot.take(join(SCREENS_DIR, `desktop-import-refused-${file.name.replace('.json', '')}.png`));
    expect(isRunning(q.pid)).toBe(true);
    expect(storeBytes(desktop.home.databasePath).equals(before)).toBe(true);
  }
  // The history still reads: the panel answers, and the store holds no session.
  await q.getByRole('region', { name: 'History' }).waitFor();
  expect(q.linesMatching(/^(Uncaught|Unhandled rejection)/)).toEqual([]);
});
