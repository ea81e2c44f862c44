import type { ShareStats } from './share_text';

/** The test figures the developer panel starts with. */
export const DEV_TEST_STATS: Required<ShareStats> = Object.freeze({ streak: 7, totalSessions: 25, totalHours: 12 });

/** A typed test figure as a whole number ≥ 0; anything unreadable counts as 0. */
export function parseTestFigure(text: string): number {
  const value = Number(text);
  return Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;
}

/** What the preview button's alert shows. */
export function previewAlertText(network: string, text: string): string {
  return `${network.toUpperCase()} Preview:\n\n${text}`;
}

export function devPanelFooter(total: number, inCategory: number): string {
  return `Total badges: ${total} | Category: ${inCategory} badges`;
}
