import { describe, expect, it, vi } from 'vitest';
import { classifyStoreFault, StoreFaultWatch, type StoreFault } from './store_faults';
import type { Transport } from './transport';

describe('classifyStoreFault', () => {
  it.each<[string, StoreFault['kind'] | null]>([
    ['Failed to save session: database or disk is full', 'diskFull'],
    ['Failed to save calibration: disk I/O error (No space left on device)', 'diskFull'],
    ['Failed to save session: attempt to write a readonly database (the data directory is read-only)', 'readOnly'],
    ['Failed to add item: disk I/O error (Read-only file system)', 'readOnly'],
    [
      'Failed to save session: the database file /home/u/.local/share/app.quorvin.desktop/quorvin.db was deleted or moved while Quorvin was running, so nothing was saved; put it back, or restart Quorvin to begin a new one',
      'fileGone',
    ],
    ['Failed to save session: disk I/O error (Input/output error)', 'diskError'],
    ['Failed to save session: UNIQUE constraint failed: sessions.id', null],
    ['invalid args `session` for command `save_session`: missing', null],
    ['poisoned lock: another task failed inside', null],
  ])('%s', (error, kind) => {
    const fault = classifyStoreFault(error);
    expect(fault?.kind ?? null).toBe(kind);
    if (fault) expect(fault.detail).toBe(error);
  });
});

function transport(answer: (cmd: string) => Promise<unknown>): Transport {
  return { invoke: (cmd) => answer(cmd), shell: (op) => answer(op), listen: () => () => {} };
}

describe('StoreFaultWatch', () => {
  it('reports a store fault and still rejects the caller with the same text', async () => {
    const watch = new StoreFaultWatch(
      transport((cmd) =>
        cmd === 'save_session' ? Promise.reject('Failed to save session: database or disk is full') : Promise.resolve(7),
      ),
    );
    const heard = vi.fn();
    const stop = watch.onFault(heard);
    await expect(watch.invoke('get_streak', {})).resolves.toBe(7);
    await expect(watch.invoke('save_session', {})).rejects.toBe('Failed to save session: database or disk is full');
    expect(heard).toHaveBeenCalledTimes(1);
    expect(heard).toHaveBeenCalledWith({ kind: 'diskFull', detail: 'Failed to save session: database or disk is full' });
    stop();
    await expect(watch.invoke('save_session', {})).rejects.toBeDefined();
    expect(heard).toHaveBeenCalledTimes(1);
  });

  it('keeps other failures to their caller', async () => {
    const watch = new StoreFaultWatch(transport(() => Promise.reject(new Error('Session not found: x'))));
    const heard = vi.fn();
    watch.onFault(heard);
    await expect(watch.invoke('get_session', {})).rejects.toThrow('Session not found: x');
    expect(heard).not.toHaveBeenCalled();
  });
});
