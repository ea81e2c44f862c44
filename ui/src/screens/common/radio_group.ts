import type { KeyboardEvent } from 'react';

/**
 * A single choice drawn as buttons reads as a radio group: the chosen one is the group's one
 * tab stop, and the arrow keys move the choice, as with the platform's own radio buttons.
 * A group that may have nothing chosen yet passes `tabStop` for its first radio, or the
 * keyboard could not reach the group at all.
 */
export function radioProps(checked: boolean, tabStop: boolean = checked) {
  return { role: 'radio', 'aria-checked': checked, tabIndex: tabStop ? 0 : -1 } as const;
}

const STEPS: Record<string, number | 'first' | 'last'> = {
  ArrowDown: 1,
  ArrowRight: 1,
  ArrowUp: -1,
  ArrowLeft: -1,
  Home: 'first',
  End: 'last',
};

/** The group's key handler: chooses the radio the key lands on and moves the focus to it. */
export function onRadioGroupKeyDown(event: KeyboardEvent<HTMLElement>, choose: (index: number) => void): void {
  const step = STEPS[event.key];
  if (step === undefined || event.altKey || event.ctrlKey || event.metaKey) return;
  const radios = Array.from(event.currentTarget.querySelectorAll<HTMLElement>('[role="radio"]'));
  const at = radios.findIndex((radio) => radio === event.target || radio.contains(event.target as Node));
  if (at < 0 || radios.length === 0) return;
  const count = radios.length;
  const to = step === 'first' ? 0 : step === 'last' ? count - 1 : (at + step + count) % count;
  event.preventDefault();
  choose(to);
  radios[to]?.focus();
}
