import { describe, expect, it } from 'vitest';
import { PANEL_SIZES, applyPanelSize, type PanelKey } from './panel_sizes';

function recorder() {
  const sizes: Array<[number, number]> = [];
  return {
    sizes,
    api: {
      resizeWindow: async (width: number, height: number) => {
        sizes.push([width, height]);
        return null;
      },
    },
  };
}

describe('applyPanelSize', () => {
  it.each([
    ['no key', undefined, [320, 80]],
    ['an empty key', '', [320, 80]],
    ['null', null, [320, 80]],
    ['hudOnly', 'hudOnly', [320, 80]],
    ['calibration', 'calibration', [420, 720]],
    ['postSessionSummary', 'postSessionSummary', [640, 850]],
    ['permissionSetupExpanded', 'permissionSetupExpanded', [440, 620]],
  ] as const)('with %s resizes to its size', async (_, key, expected) => {
    const { sizes, api } = recorder();
    await applyPanelSize(api, key as PanelKey | '' | null | undefined);
    expect(sizes).toEqual([expected]);
  });

  it('falls back to the bare bar for a key outside the table', async () => {
    const { sizes, api } = recorder();
    await applyPanelSize(api, 'toString' as PanelKey);
    expect(sizes).toEqual([[320, 80]]);
  });

  it('keeps every size inside the window limits', () => {
    for (const { width, height } of Object.values(PANEL_SIZES)) {
      expect(width).toBeGreaterThanOrEqual(100);
      expect(width).toBeLessThanOrEqual(800);
      expect(height).toBeGreaterThanOrEqual(80);
      expect(height).toBeLessThanOrEqual(900);
    }
    expect(Object.keys(PANEL_SIZES)).toHaveLength(20);
  });

  it('waits for the resize answer and passes its error on', async () => {
    const api = { resizeWindow: () => Promise.reject('Window not found') };
    await expect(applyPanelSize(api as never, 'reset')).rejects.toBe('Window not found');
  });
});
