import type { NudgeType } from '../../controller/controller_state';
import type { SessionMode } from '../../scoring/types';

export interface NudgeTexts {
  title: string;
  message: string;
  action: string;
}

const SLIPPING_MESSAGE = "Don't let yourself be distracted. Let's keep focus!";

const NUDGE_TEXTS: Record<NudgeType, Record<SessionMode, NudgeTexts>> = {
  friction: {
    Zen: {
      title: 'Friction Detected',
      message: 'Take a moment to breathe. Reset your focus. You are in control of your emotions.',
      action: 'Take a Break',
    },
    Flow: {
      title: 'Friction Detected',
      message: 'Pause and reset your focus. Multiple context switches can pull you out of flow state.',
      action: 'Reset Focus',
    },
    Legend: {
      title: 'FRICTION DETECTED',
      message: "Stop now and reset. Multiple distractions detected. You're losing cognitive bandwidth.",
      action: 'RESET NOW',
    },
  },
  'focus-slipping': {
    Zen: { title: 'Focus Slipping', message: SLIPPING_MESSAGE, action: 'Pause & Reflect' },
    Flow: { title: 'Focus Slipping', message: SLIPPING_MESSAGE, action: 'Assess & Reset' },
    // "STOP SESSION" only opens the reset panel like the other actions; the session goes on.
    Legend: { title: 'FOCUS SLIPPING', message: SLIPPING_MESSAGE, action: 'STOP SESSION' },
  },
};

/** The nudge's words for a type and mode; an unknown mode speaks as Flow. */
export function nudgeTexts(type: NudgeType, mode: SessionMode): NudgeTexts {
  const byMode = NUDGE_TEXTS[type] ?? NUDGE_TEXTS.friction;
  return byMode[mode] ?? byMode.Flow;
}

/** How long a nudge stays before it dismisses itself. */
export const NUDGE_LIFETIME_MS = 10_000;
