import type { BadgeDefinition } from './catalogue';
import { PRODUCT_URL } from './product';

/** Figures that may accompany a shared badge; each is left out when absent or not above its floor. */
export interface ShareStats {
  /** The daily streak's current count. */
  streak?: number;
  /** Completed sessions over the user's lifetime. */
  totalSessions?: number;
  /** Whole hours of lifetime focus time. */
  totalHours?: number;
}

type ShareableBadge = Pick<BadgeDefinition, 'shareText' | 'hashtags'>;

const above = (value: number | undefined, floor: number): value is number =>
  typeof value === 'number' && Number.isFinite(value) && value > floor;

/** The post for X; also what "Copy Text" copies and the preview shows. */
export function buildShareText(badge: ShareableBadge, stats: ShareStats = {}, productUrl: string = PRODUCT_URL): string {
  let text = badge.shareText;
  if (above(stats.streak, 1)) text += ` 🔥 ${stats.streak}-day streak!`;
  if (above(stats.totalHours, 0)) text += ` ⏱️ ${stats.totalHours}h focused`;
  text += `\n\n#${badge.hashtags.join(' #')}`;
  text += `\n\n${productUrl}`;
  return text;
}

// The emoji that read as jokes or alarms on a professional network; they are dropped
// from the LinkedIn post, leaving the blanks around them as they were.
const LINKEDIN_DROPPED_EMOJI = ['🩸', '💀', '🫠', '📉', '🪨', '💔', '🚨', '📱'];

/** The share text in LinkedIn's calmer register: no exclamation runs, no alarm emoji. */
export function linkedInSentence(shareText: string): string {
  let text = shareText.replace(/!+/g, '.');
  for (const emoji of LINKEDIN_DROPPED_EMOJI) text = text.split(emoji).join('');
  return text.trim();
}

/** The post for LinkedIn. */
export function buildLinkedInText(badge: ShareableBadge, stats: ShareStats = {}, productUrl: string = PRODUCT_URL): string {
  let text = linkedInSentence(badge.shareText);
  if (above(stats.streak, 1)) text += `\n\n📊 Current streak: ${stats.streak} days`;
  if (above(stats.totalHours, 0)) text += `\n⏱️ Total focus time: ${stats.totalHours} hours`;
  if (above(stats.totalSessions, 0)) text += `\n✅ Sessions completed: ${stats.totalSessions}`;
  text += '\n\n🎯 Building better focus habits with Quorvin - a desktop app that helps you stay focused and track your productivity.';
  text += '\n\n#Productivity #Focus #DeepWork #Quorvin';
  text += `\n\n${productUrl}`;
  return text;
}

/** X's web share page with the post filled in. */
export function twitterShareUrl(text: string): string {
  return `https://x.com/intent/tweet?text=${encodeURIComponent(text)}`;
}

/** LinkedIn's web share page with the post filled in. */
export function linkedInShareUrl(text: string): string {
  return `https://www.linkedin.com/feed/?shareActive=true&text=${encodeURIComponent(text)}`;
}
