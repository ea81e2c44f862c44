// A press on the bar moves the window, except on the things that take clicks
// themselves: buttons, text fields, links and anything marked clickable.
const INTERACTIVE = 'button, input, textarea, select, a[href], label, [contenteditable="true"], [data-clickable]';

export function startsWindowDrag(event: { button: number; target: EventTarget | null }, bar: Element): boolean {
  if (event.button !== 0) return false;
  const target = event.target;
  if (!(target instanceof Element) || !bar.contains(target)) return false;
  const interactive = target.closest(INTERACTIVE);
  return interactive === null || !bar.contains(interactive);
}
