import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';

// Where the keyboard focus goes as screens come and go. A panel that opens takes the focus on
// its first control, a wizard step on the step's first control, and a panel that closes hands
// it back to the bar; removing the focused element never leaves it on the page's body, where
// the keyboard would reach nothing and a screen reader would announce nothing.

const TABBABLE = [
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  'a[href]',
  '[tabindex]',
].join(', ');

function reachable(element: HTMLElement): boolean {
  if (element.tabIndex < 0 || element.closest('[hidden], [aria-hidden="true"], [inert]')) return false;
  // Of native radios only the checked one of a group is a tab stop (or the first, when none is).
  if (element instanceof HTMLInputElement && element.type === 'radio' && !element.checked && element.name) {
    const group = element.form?.elements ?? element.ownerDocument.querySelectorAll('input[type="radio"]');
    const same = Array.from(group).filter((other): other is HTMLInputElement => other instanceof HTMLInputElement && other.name === element.name);
    if (same.some((other) => other.checked) || same[0] !== element) return false;
  }
  return true;
}

/**
 * The control a container opens on: one marked `data-autofocus`, else its first tab stop other
 * than a close control (whose cross is the last thing someone opening a panel wants), else the
 * close control, else null.
 */
export function initialFocusTarget(container: HTMLElement): HTMLElement | null {
  // A marked element may be one that is not a tab stop (a heading with tabindex -1).
  const marked = container.querySelector<HTMLElement>('[data-autofocus]');
  if (marked && !marked.closest('[hidden], [aria-hidden="true"], [inert]') && (marked.tabIndex < 0 || reachable(marked))) return marked;
  const stops = Array.from(container.querySelectorAll<HTMLElement>(TABBABLE)).filter(reachable);
  return stops.find((stop) => stop.getAttribute('aria-label') !== 'Close') ?? stops[0] ?? null;
}

/** Focuses a container's initial target; answers whether anything took the focus. */
export function focusInitial(container: HTMLElement | null): boolean {
  const target = container ? initialFocusTarget(container) : null;
  if (!target) return false;
  target.focus();
  return target.ownerDocument.activeElement === target;
}

function focusIsOnNothing(doc: Document): boolean {
  const active = doc.activeElement;
  return active === null || active === doc.body || active === doc.documentElement || !active.isConnected;
}

/**
 * Moves the focus into a wizard's step whenever `step` changes, so that Next lands on the new
 * step's first control instead of staying on a button that may have gone.
 */
export function useStepFocus(container: RefObject<HTMLElement | null>, step: unknown, fallback?: RefObject<HTMLElement | null>): void {
  const first = useRef(true);
  useLayoutEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    // A step without controls (a progress view) holds the focus on the panel itself.
    if (!focusInitial(container.current)) fallback?.current?.focus();
  }, [step, container, fallback]);
}

export interface FocusKeeperRefs {
  bar: RefObject<HTMLElement | null>;
  /** What is drawn below the bar and over it, in the order that wins the focus. */
  layers: ReadonlyArray<RefObject<HTMLElement | null>>;
}

function topLayer(layers: FocusKeeperRefs['layers']): HTMLElement | null {
  for (const layer of layers) {
    const element = layer.current;
    if (element && initialFocusTarget(element)) return element;
  }
  return null;
}

/**
 * Keeps the focus on what is shown. `shown` names what is open (a panel, a prompt, an
 * intervention; empty for nothing); when it changes, the top layer's first control takes the
 * focus, or the bar when nothing is open, back on the control that opened the panel when it
 * is still there. `ready` is false while the host draws no bar (loading).
 */
export function useFocusKeeper(shown: string, ready: boolean, { bar, layers }: FocusKeeperRefs): void {
  const opener = useRef<HTMLElement | null>(null);
  const previous = useRef<string | null>(null);

  const toBar = () => {
    const remembered = opener.current;
    if (remembered && remembered.isConnected && bar.current?.contains(remembered) && reachable(remembered)) remembered.focus();
    else focusInitial(bar.current);
  };

  useLayoutEffect(() => {
    if (!ready) return;
    const doc = bar.current?.ownerDocument ?? document;
    const was = previous.current;
    previous.current = shown;
    if (was === shown) return;
    const active = doc.activeElement as HTMLElement | null;
    if (active && bar.current?.contains(active)) opener.current = active;

    const layer = topLayer(layers);
    if (layer) {
      // A panel that focused its own field on opening (the parking lot's input) keeps it.
      if (!(active && layer.contains(active))) focusInitial(layer);
      return;
    }
    if (shown !== '' && typeof MutationObserver !== 'undefined') {
      // Open, but with no control yet (a panel that loads first): it takes the focus as soon
      // as its controls appear, unless the user has gone somewhere else meanwhile.
      const observer = new MutationObserver(() => {
        const appeared = topLayer(layers);
        if (!appeared) return;
        observer.disconnect();
        const now = doc.activeElement;
        if (focusIsOnNothing(doc) || (now && bar.current?.contains(now))) focusInitial(appeared);
      });
      for (const ref of layers) if (ref.current) observer.observe(ref.current, { childList: true, subtree: true });
      return () => observer.disconnect();
    }
    if (was !== null && !(active && bar.current?.contains(active))) toBar();
  }, [shown, ready]);

  // The focused element went away (a deleted row, a step's Back button): put the focus on the
  // top layer, or the bar, instead of the body. WebKit sends no blur for a removed element, so
  // the layers' trees are watched, and the host's own redraws are checked as they happen.
  const rescue = () => {
    const doc = bar.current?.ownerDocument ?? document;
    // Not gated on the window being active: focusing an element of an inactive window only
    // sets where the keyboard lands when the user comes back.
    if (!ready || !focusIsOnNothing(doc)) return;
    const layer = topLayer(layers);
    if (layer) focusInitial(layer);
    else toBar();
  };
  const rescueRef = useRef(rescue);
  rescueRef.current = rescue;
  useLayoutEffect(rescue);
  useEffect(() => {
    if (!ready) return;
    const run = () => rescueRef.current();
    const observer = typeof MutationObserver !== 'undefined' ? new MutationObserver(run) : null;
    for (const layer of layers) if (layer.current) observer?.observe(layer.current, { childList: true, subtree: true });
    // The window coming to the front with nothing focused (it does not take the focus when it
    // first appears).
    window.addEventListener('focus', run);
    return () => {
      observer?.disconnect();
      window.removeEventListener('focus', run);
    };
  }, [ready]);
}

/**
 * Tab and Shift+Tab go round a modal dialog's own controls instead of leaving it; for the
 * dialog's key handler.
 */
export function keepTabInside(event: { key: string; shiftKey: boolean; currentTarget: HTMLElement; preventDefault(): void }): void {
  if (event.key !== 'Tab') return;
  const stops = Array.from(event.currentTarget.querySelectorAll<HTMLElement>(TABBABLE)).filter(reachable);
  if (stops.length === 0) return;
  const doc = event.currentTarget.ownerDocument;
  const at = stops.indexOf(doc.activeElement as HTMLElement);
  const last = stops.length - 1;
  const to = event.shiftKey ? (at <= 0 ? last : at - 1) : at < 0 || at === last ? 0 : at + 1;
  event.preventDefault();
  stops[to]?.focus();
}
