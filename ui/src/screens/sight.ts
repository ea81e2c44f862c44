// Whether anyone can see the bar, as the desktop shell tells it: a blanked or locked screen,
// a hidden bar, or two minutes without input pause every ambient animation (the twinkle, the
// pulses, the glows), since each frame they ask for costs the same whether or not anyone
// looks. The session's clock is not an animation and keeps counting: while the animation grid
// does not beat, its figures are drawn as they change (see ambient_grid.ts).
//
// The pause is the `data-unseen` attribute of the document's root, which the style sheet turns
// into `animation-play-state: paused` for everything; its value is the reason.

import type { EventHandler, Unsubscribe } from '../api/transport';

/** The shell's event: {seen: true} or {seen: false, reason}. */
export const VISIBILITY_EVENT = 'shell:visibility';

export type UnseenReason = 'blanked' | 'locked' | 'hidden' | 'idle';
const REASONS: readonly UnseenReason[] = ['blanked', 'locked', 'hidden', 'idle'];

/** Input on the page itself: someone is there, whatever the shell's last look said. */
const INPUT_EVENTS = ['pointermove', 'pointerdown', 'keydown', 'wheel'] as const;

export interface SightSource {
  listen(name: string, handler: EventHandler): Unsubscribe;
}

function reasonOf(payload: unknown): UnseenReason | null {
  const { seen, reason } = (payload ?? {}) as { seen?: unknown; reason?: unknown };
  if (seen !== false) return null;
  return REASONS.includes(reason as UnseenReason) ? (reason as UnseenReason) : 'hidden';
}

/**
 * Follows the shell's visibility events on `root` until the returned function is called. Input
 * on the page resumes the motion at once, in the frame that follows it, without waiting for the
 * shell's next look (the shell sees the same input and says so a moment later).
 */
export function watchSight(
  source: SightSource,
  root: HTMLElement,
  inputTarget: EventTarget,
  log: (line: string) => void = (line) => console.log(line),
): () => void {
  const show = (reason: UnseenReason | null) => {
    const before = root.dataset.unseen ?? null;
    if (before === reason) return;
    if (reason === null) {
      delete root.dataset.unseen;
      log('[App] Ambient motion resumed');
    } else {
      root.dataset.unseen = reason;
      log(`[App] Ambient motion paused: ${reason}`);
    }
  };
  const onInput = () => {
    // A lock screen or a hidden bar does not end with input on the bar; the shell says when.
    const reason = root.dataset.unseen;
    if (reason === 'idle' || reason === 'blanked') show(null);
  };
  const stop = source.listen(VISIBILITY_EVENT, (payload) => show(reasonOf(payload)));
  for (const name of INPUT_EVENTS) inputTarget.addEventListener(name, onInput, { capture: true, passive: true });
  return () => {
    stop();
    for (const name of INPUT_EVENTS) inputTarget.removeEventListener(name, onInput, { capture: true });
    delete root.dataset.unseen;
  };
}
