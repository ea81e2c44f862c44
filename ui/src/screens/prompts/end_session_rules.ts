import type { EndReason } from '../../api/records';
import type { AccentName } from '../../theme/tokens';

export type EndOption = 'completed' | 'stopping_early' | 'pulled_away';

export interface EndOptionSpec {
  option: EndOption;
  label: string;
  subReasons: readonly string[];
  accent: Extract<AccentName, 'emerald' | 'amber' | 'red'>;
  reason: EndReason;
}

export const END_OPTIONS: readonly EndOptionSpec[] = [
  { option: 'completed', label: 'I completed what I intended', subReasons: [], accent: 'emerald', reason: 'mission_complete' },
  {
    option: 'stopping_early',
    label: "I'm stopping early",
    subReasons: ['Energy dropped', 'New priority came in', 'I mis-estimated this session'],
    accent: 'amber',
    reason: 'stopping_early',
  },
  {
    option: 'pulled_away',
    label: 'I got pulled away',
    subReasons: ['Message / notification', 'Person / meeting', 'Random distraction'],
    accent: 'red',
    reason: 'pulled_away',
  },
];

export interface EndChoice {
  option: EndOption | null;
  subReason: string | null;
}

export const NO_CHOICE: EndChoice = { option: null, subReason: null };

export function optionSpec(option: EndOption): EndOptionSpec {
  return END_OPTIONS.find((o) => o.option === option)!;
}

/** Choosing an option starts its sub-reason afresh: one chosen under another option never carries over. */
export function chooseOption(option: EndOption): EndChoice {
  return { option, subReason: null };
}

/** A sub-reason counts only when it belongs to the chosen option. */
export function chooseSubReason(choice: EndChoice, subReason: string): EndChoice {
  if (!choice.option || !optionSpec(choice.option).subReasons.includes(subReason)) return choice;
  return { option: choice.option, subReason };
}

/** What "Continue" reports, or null while the choice is incomplete (the button is disabled then). */
export function endReport(choice: EndChoice): { reason: EndReason; subReason: string | null } | null {
  if (!choice.option) return null;
  const spec = optionSpec(choice.option);
  if (spec.subReasons.length === 0) return { reason: spec.reason, subReason: null };
  if (choice.subReason === null || !spec.subReasons.includes(choice.subReason)) return null;
  return { reason: spec.reason, subReason: choice.subReason };
}
