import { describe, expect, it } from 'vitest';
import { getBadgeDefinition, type BadgeDefinition } from './catalogue';
import { PRODUCT_URL } from './product';
import { buildLinkedInText, buildShareText, linkedInSentence, linkedInShareUrl, twitterShareUrl } from './share_text';

const badge = (id: string): BadgeDefinition => {
  const found = getBadgeDefinition(id);
  if (!found) throw new Error(`no badge ${id}`);
  return found;
};

const firstBlood = badge('first_blood');
const FIRST_BLOOD_TEXT = 'Just completed my first focus session with Quorvin! The journey begins. 🩸';

describe('X text', () => {
  it.each([
    { name: 'no figures', stats: {}, middle: '' },
    { name: 'a one-day streak is not a streak yet', stats: { streak: 1 }, middle: '' },
    { name: 'a two-day streak', stats: { streak: 2 }, middle: ' 🔥 2-day streak!' },
    { name: 'hours only', stats: { totalHours: 3 }, middle: ' ⏱️ 3h focused' },
    { name: 'zero hours', stats: { streak: 0, totalHours: 0 }, middle: '' },
    { name: 'streak then hours', stats: { streak: 9, totalHours: 12, totalSessions: 40 }, middle: ' 🔥 9-day streak! ⏱️ 12h focused' },
  ])('$name', ({ stats, middle }) => {
    expect(buildShareText(firstBlood, stats)).toBe(
      `${FIRST_BLOOD_TEXT}${middle}\n\n#Quorvin #FirstBlood #Focus\n\n${PRODUCT_URL}`,
    );
  });

  it('writes a single hashtag without a separator', () => {
    expect(buildShareText(badge('first_share'))).toBe(`Just shared my first Quorvin achievement! 📢\n\n#Quorvin\n\n${PRODUCT_URL}`);
  });
});

describe('LinkedIn text', () => {
  it('drops the_fall’s 📉 and keeps the two blanks that stood around it', () => {
    expect(linkedInSentence(badge('the_fall').shareText)).toBe("I fell hard today. Bandwidth:  But I didn't quit.");
  });

  it.each([
    { text: 'Hit double digits!!! 10 sessions 🔟', expected: 'Hit double digits. 10 sessions 🔟' },
    { text: FIRST_BLOOD_TEXT, expected: 'Just completed my first focus session with Quorvin. The journey begins.' },
    { text: '💀 A 🚨 B 📱 C 💔🪨🫠', expected: 'A  B  C' },
  ])('calms "$text"', ({ text, expected }) => {
    expect(linkedInSentence(text)).toBe(expected);
  });

  it('adds each figure on its own line, only when it counts', () => {
    expect(buildLinkedInText(badge('the_fall'), { streak: 2, totalHours: 5, totalSessions: 14 })).toBe(
      "I fell hard today. Bandwidth:  But I didn't quit." +
        '\n\n📊 Current streak: 2 days' +
        '\n⏱️ Total focus time: 5 hours' +
        '\n✅ Sessions completed: 14' +
        '\n\n🎯 Building better focus habits with Quorvin - a desktop app that helps you stay focused and track your productivity.' +
        '\n\n#Productivity #Focus #DeepWork #Quorvin' +
        `\n\n${PRODUCT_URL}`,
    );
  });

  it('leaves out a one-day streak, zero hours and zero sessions', () => {
    const text = buildLinkedInText(firstBlood, { streak: 1, totalHours: 0, totalSessions: 0 });
    expect(text).not.toMatch(/Current streak|Total focus time|Sessions completed/);
    expect(text.startsWith('Just completed my first focus session with Quorvin. The journey begins.\n\n🎯 ')).toBe(true);
  });
});

describe('share addresses', () => {
  const text = buildShareText(firstBlood, { streak: 4 });

  it.each([
    { name: 'X', url: twitterShareUrl(text), origin: 'https://x.com', path: '/intent/tweet', extra: {} },
    { name: 'LinkedIn', url: linkedInShareUrl(text), origin: 'https://www.linkedin.com', path: '/feed/', extra: { shareActive: 'true' } },
  ])('$name carries the whole text as one parameter', ({ url, origin, path, extra }) => {
    const parsed = new URL(url);
    expect(parsed.origin).toBe(origin);
    expect(parsed.pathname).toBe(path);
    expect(parsed.searchParams.get('text')).toBe(text);
    for (const [key, value] of Object.entries(extra)) expect(parsed.searchParams.get(key)).toBe(value);
    // The hashtags' "#" must not end the address's query.
    expect(parsed.hash).toBe('');
  });
});
