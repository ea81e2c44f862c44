import { consoleLogger, type Logger } from '../ports';
import type { BadgeDefinition } from './catalogue';
import {
  buildLinkedInText,
  buildShareText,
  linkedInShareUrl,
  twitterShareUrl,
  type ShareStats,
} from './share_text';

type ShareableBadge = Pick<BadgeDefinition, 'shareText' | 'hashtags'>;

export interface ShareDeps {
  /** The shell's opener: the default browser, https addresses only. */
  openExternal(url: string): Promise<void>;
  /** The "record_badge_share" command; absent where shares are not counted (developer panel). */
  recordBadgeShare?: () => Promise<unknown>;
  writeClipboard?: (text: string) => Promise<void>;
  logger?: Logger;
}

export interface BadgeSharer {
  /** Opens X's share page; answers whether the browser was reached. */
  shareToTwitter(badge: ShareableBadge, stats?: ShareStats): Promise<boolean>;
  shareToLinkedIn(badge: ShareableBadge, stats?: ShareStats): Promise<boolean>;
  /** Copies the X text; answers whether the copy succeeded. */
  shareToClipboard(badge: ShareableBadge, stats?: ShareStats): Promise<boolean>;
  /** Counts one share toward the sharing badges; a failure never disturbs the share itself. */
  recordShare(): Promise<void>;
}

/**
 * The page's clipboard: the asynchronous API where the page counts as a secure context,
 * otherwise the older copy command on a hidden text field (a custom URI scheme may not).
 */
export async function writeClipboardText(text: string): Promise<void> {
  if (typeof navigator !== 'undefined' && navigator.clipboard?.writeText) {
    await navigator.clipboard.writeText(text);
    return;
  }
  const field = document.createElement('textarea');
  field.value = text;
  field.setAttribute('readonly', '');
  field.style.position = 'fixed';
  field.style.opacity = '0';
  document.body.appendChild(field);
  try {
    field.select();
    if (!document.execCommand?.('copy')) throw new Error('The copy command was refused');
  } finally {
    field.remove();
  }
}

export function createBadgeSharer(deps: ShareDeps): BadgeSharer {
  const logger = deps.logger ?? consoleLogger;
  const writeClipboard = deps.writeClipboard ?? writeClipboardText;

  // A failed opener is not retried in a window of the page's own webview: that webview
  // carries the native command bridge, and no outside site may be loaded next to it.
  const open = async (url: string, network: 'Twitter' | 'LinkedIn'): Promise<boolean> => {
    try {
      await deps.openExternal(url);
      logger.log(`[Share] Opened ${network} share URL`);
      return true;
    } catch (error) {
      logger.error(`[Share] Failed to open ${network}:`, error);
      return false;
    }
  };

  return {
    shareToTwitter: (badge, stats) => open(twitterShareUrl(buildShareText(badge, stats)), 'Twitter'),
    shareToLinkedIn: (badge, stats) => open(linkedInShareUrl(buildLinkedInText(badge, stats)), 'LinkedIn'),
    async shareToClipboard(badge, stats) {
      try {
        await writeClipboard(buildShareText(badge, stats));
        return true;
      } catch (error) {
        logger.error('[Share] Failed to copy to clipboard:', error);
        return false;
      }
    },
    async recordShare() {
      if (!deps.recordBadgeShare) return;
      try {
        await deps.recordBadgeShare();
        logger.log('[Share] Share recorded');
      } catch (error) {
        logger.warn('[Share] Failed to record share:', error);
      }
    },
  };
}
