import { describe, expect, it } from 'vitest';
import { createQuorvinShell, isHttpsUrl } from './shell';
import type { Transport } from './transport';

describe('openExternal', () => {
  it.each([
    ['https://x.com/intent/tweet?text=a', true],
    ['HTTPS://www.linkedin.com/sharing', true],
    ['http://example.org', false],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['quorvin://app/index.html', false],
    ['not a url', false],
    ['', false],
  ])('%s is allowed: %s', async (url, allowed) => {
    expect(isHttpsUrl(url)).toBe(allowed);
    const sent: unknown[] = [];
    const transport = {
      shell: async (op: string, args: Record<string, unknown>) => {
        sent.push({ op, ...args });
        return null;
      },
    } as unknown as Transport;
    const result = createQuorvinShell(transport).openExternal(url);
    if (allowed) {
      await expect(result).resolves.toBeUndefined();
      expect(sent).toEqual([{ op: 'openExternal', url }]);
    } else {
      await expect(result).rejects.toMatch(/^Refusing to open a non-https address/);
      expect(sent).toEqual([]);
    }
  });
});

describe('desktop', () => {
  it('posts the request on the shell channel and answers what the desktop offers', async () => {
    const sent: unknown[] = [];
    const info = { autostart: false, captureKey: 'Ctrl+Alt+P', tray: true, barVisible: true };
    const transport = {
      shell: async (op: string, args: Record<string, unknown>) => {
        sent.push({ op, ...args });
        return info;
      },
    } as unknown as Transport;
    await expect(createQuorvinShell(transport).desktop({ state: 'session' })).resolves.toEqual(info);
    expect(sent).toEqual([{ op: 'desktop', state: 'session' }]);
  });
});

describe('history, export and import', () => {
  function recording(answer: unknown) {
    const sent: unknown[] = [];
    const transport = {
      shell: async (op: string, args: Record<string, unknown>) => {
        sent.push({ op, ...args });
        return answer;
      },
    } as unknown as Transport;
    return { sent, shell: createQuorvinShell(transport) };
  }

  it('reads the history in one operation, with the day from which sessions come in detail', async () => {
    const snapshot = { sessions: [], calibrations: [] };
    const { sent, shell } = recording(snapshot);
    await expect(shell.history()).resolves.toEqual(snapshot);
    await expect(shell.history('2025-03-01')).resolves.toEqual(snapshot);
    expect(sent).toEqual([{ op: 'history' }, { op: 'history', detailSince: '2025-03-01' }]);
  });

  it.each(['json', 'csv'] as const)('exports as %s through the save dialog operation', async (format) => {
    const { sent, shell } = recording({ saved: false });
    await expect(shell.exportData(format)).resolves.toEqual({ saved: false });
    expect(sent).toEqual([{ op: 'exportData', format }]);
  });

  it('refuses an unknown export format without asking the shell', async () => {
    const { sent, shell } = recording(null);
    await expect(shell.exportData('xml' as never)).rejects.toBe('Failed to export data: unknown format "xml"');
    expect(sent).toEqual([]);
  });

  it('imports through the open dialog operation', async () => {
    const outcome = { imported: true, path: '/tmp/a.json', counts: { sessions: 2 } };
    const { sent, shell } = recording(outcome);
    await expect(shell.importData()).resolves.toEqual(outcome);
    expect(sent).toEqual([{ op: 'importData' }]);
  });
});
