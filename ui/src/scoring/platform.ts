export type PlatformKind = 'macos' | 'windows' | 'other';

/** The page's own platform text, as the browser engine reports it. */
export function pagePlatformText(): string {
  if (typeof navigator === 'undefined') return '';
  const nav = navigator as Navigator & { userAgentData?: { platform?: string } };
  return nav.userAgentData?.platform || nav.platform || '';
}

export function platformKind(text: string = pagePlatformText()): PlatformKind {
  const lower = text.toLowerCase();
  if (lower.includes('mac')) return 'macos';
  if (lower.includes('win')) return 'windows';
  return 'other';
}
