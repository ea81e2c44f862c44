import { MAC_BUNDLE_TABLE, WINDOWS_PROGRAM_TABLE } from './app_tables';
import { AppCategory } from './categories';
import { DOMAIN_LOOKUP, DOMAIN_TABLE } from './domain_table';
import { KEYWORD_TABLE } from './keyword_table';
import { platformKind, type PlatformKind } from './platform';
import type { ActiveAppInfo } from './types';

type AppLike = Pick<ActiveAppInfo, 'appName' | 'bundleId'>;

function keywordCategory(...texts: string[]): AppCategory | undefined {
  for (const [keyword, category] of KEYWORD_TABLE) {
    if (texts.some((text) => text.includes(keyword))) return category;
  }
  return undefined;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

export function categorizeApp(appInfo: AppLike, platform: PlatformKind = platformKind()): AppCategory {
  const name = text(appInfo.appName);
  const bundleId = text(appInfo.bundleId);
  if (platform === 'macos' && bundleId !== '') {
    const known = MAC_BUNDLE_TABLE.get(bundleId);
    if (known) return known;
  } else if (platform === 'windows') {
    const program = name.toLowerCase();
    const known =
      WINDOWS_PROGRAM_TABLE.get(program) ??
      (program.endsWith('.exe') ? undefined : WINDOWS_PROGRAM_TABLE.get(`${program}.exe`));
    if (known) return known;
  }
  return keywordCategory(name.toLowerCase(), bundleId.toLowerCase()) ?? AppCategory.UNKNOWN;
}

export function categorizeDomain(domain: string): AppCategory {
  const host = text(domain).toLowerCase();
  if (host === '') return AppCategory.UNKNOWN;
  const exact = DOMAIN_LOOKUP.get(host);
  if (exact) return exact;
  for (const [entry, category] of DOMAIN_TABLE) {
    if (host === entry || host.endsWith(`.${entry}`)) return category;
  }
  // Unlisted sites are harmless by default: "neutral" is never penalised.
  return keywordCategory(host) ?? AppCategory.NEUTRAL;
}

/** A partial name in either direction matches ("Code" matches "Visual Studio Code"). */
export function isAppWhitelisted(appInfo: Pick<ActiveAppInfo, 'appName'>, names: readonly string[]): boolean {
  const name = text(appInfo.appName).toLowerCase();
  return names.some((entry) => {
    const wanted = text(entry).toLowerCase();
    return name.includes(wanted) || wanted.includes(name);
  });
}

export function isDomainWhitelisted(domain: string, domains: readonly string[]): boolean {
  const host = text(domain).toLowerCase();
  if (host === '') return false;
  return domains.some((entry) => {
    const wanted = text(entry).toLowerCase();
    return host === wanted || host.endsWith(`.${wanted}`) || wanted.includes(host) || host.includes(wanted);
  });
}

export function isOwnApp(appInfo: AppLike): boolean {
  return (
    text(appInfo.appName).toLowerCase().includes('quorvin') || text(appInfo.bundleId).toLowerCase().includes('quorvin')
  );
}
