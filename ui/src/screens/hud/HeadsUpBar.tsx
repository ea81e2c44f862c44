import { memo, useRef, type CSSProperties, type MouseEvent } from 'react';
import type { BarMode } from '../../controller/controller_state';
import type { SessionMode } from '../../scoring/types';
import { accents, barFrame, fonts, surface, timings } from '../../theme/tokens';
import { startsWindowDrag } from '../drag_region';
import { GRID_BEAT_CLASS, useAmbientGrid, useGridAligned, useGridBeatRef } from './ambient_grid';
import { sessionClockText } from './clock_format';
import { barControls, barLook, particles, type BarLook, type HudAction, type HudControl } from './hud_rules';
import { useInnerGlowImage, type GlowBox } from './inner_glow';
import './hud.css';

export interface HeadsUpBarProps {
  barMode: BarMode;
  sessionMode: SessionMode;
  bandwidth: number;
  elapsedSeconds: number;
  remainingSeconds: number;
  inFlow: boolean;
  streakCount: number;
  streakAtRisk: boolean;
  onStartSession(): void;
  onPause(): void;
  onResume(): void;
  onStop(): void;
  onParkingLot(): void;
  onCalibrate(): void;
  /** A press on the bar itself (not a control) that should move the window. */
  onStartDrag(): void;
  onContextMenu?(event: MouseEvent<HTMLDivElement>): void;
}

export const BAR_WIDTH = 320;
export const BAR_HEIGHT = 60;
const DISC_WIDTH = 64;
const CONTROL_SIZE = 32;
const DOT_SIZE = 4;
const FRAME_WIDTH = 1;
/** The inner glow's layer: the bar inside its frame, its corners the bar's. */
const GLOW_BOX: GlowBox = { width: BAR_WIDTH - 2 * FRAME_WIDTH, height: BAR_HEIGHT - 2 * FRAME_WIDTH, radius: BAR_HEIGHT / 2 };

const fade = `${timings.fadeMs}ms ease`;
const slowFade = `${timings.slowFadeMs}ms ease`;

const barBase: CSSProperties = {
  position: 'relative',
  boxSizing: 'border-box',
  width: BAR_WIDTH,
  height: BAR_HEIGHT,
  borderRadius: BAR_HEIGHT / 2,
  borderWidth: FRAME_WIDTH,
  borderStyle: 'solid',
  background: surface.bar,
  backdropFilter: 'blur(12px)',
  WebkitBackdropFilter: 'blur(12px)',
  display: 'flex',
  alignItems: 'center',
  overflow: 'hidden',
  fontFamily: fonts.body,
  color: surface.text,
  userSelect: 'none',
  WebkitUserSelect: 'none',
  cursor: 'grab',
  transition: `border-color ${fade}, box-shadow ${fade}, opacity ${fade}`,
};

const layerBase: CSSProperties = {
  position: 'absolute',
  inset: 0,
  borderRadius: 'inherit',
  pointerEvents: 'none',
};

const oneLine: CSSProperties = { whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' };

type Ticking = readonly [elapsedSeconds: number, remainingSeconds: number, bandwidth: number];
const sameTicking = (a: Ticking, b: Ticking) => a[0] === b[0] && a[1] === b[1] && a[2] === b[2];

function HeadsUpBarView(incoming: HeadsUpBarProps) {
  // The bar stays on screen under every panel, so it is the one that keeps the page's endless
  // animations, its own and the panels', ticking together.
  useAmbientGrid();
  // The page's one beat, while a session runs: the bar's clock and the delay gate follow it.
  const beatRef = useGridBeatRef();
  // What a running session changes every second (the clock, the drained score) is drawn on
  // the grid's next tick, in the frame the animations draw anyway.
  const ticking = useGridAligned<Ticking>([incoming.elapsedSeconds, incoming.remainingSeconds, incoming.bandwidth], sameTicking);
  const [elapsedSeconds, remainingSeconds, bandwidth] = ticking.shown;
  // The bar itself is drawn again only when what it shows changes: a second that is still
  // held for the next tick renders this holder alone, not the bar.
  return <BarBody {...incoming} elapsedSeconds={elapsedSeconds} remainingSeconds={remainingSeconds} bandwidth={bandwidth} beatRef={beatRef} />;
}

const BarBody = memo(function BarBody({ beatRef, ...props }: HeadsUpBarProps & { beatRef(element: HTMLElement | null): void }) {
  const bar = useRef<HTMLDivElement>(null);
  const look = barLook(props);
  const glowImage = useInnerGlowImage(GLOW_BOX, look.glow);

  const onMouseDown = (event: MouseEvent<HTMLDivElement>) => {
    if (!bar.current || !startsWindowDrag(event, bar.current)) return;
    event.preventDefault();
    props.onStartDrag();
  };

  const actions: Record<HudAction, () => void> = {
    parkingLot: props.onParkingLot,
    calibrate: props.onCalibrate,
    start: props.onStartSession,
    pause: props.onPause,
    resume: props.onResume,
    stop: props.onStop,
  };

  return (
    <div
      ref={bar}
      role="toolbar"
      aria-label="Quorvin"
      data-drag-region=""
      data-bar-mode={props.barMode}
      className="hud-fade"
      style={{ ...barBase, borderColor: look.border, boxShadow: look.shadow, opacity: look.opacity }}
      onMouseDown={onMouseDown}
      onContextMenu={props.onContextMenu}
    >
      {props.barMode === 'session' && <span ref={beatRef} className={GRID_BEAT_CLASS} aria-hidden="true" />}
      {/* The glow follows the bandwidth by changing only this layer's opacity; it is drawn
          from an image of itself once there is one (inner_glow.ts says why). */}
      <div
        data-testid="hud.inner-glow"
        aria-hidden="true"
        className="hud-fade"
        style={{
          ...layerBase,
          ...(glowImage ? { backgroundImage: glowImage, backgroundSize: '100% 100%' } : { boxShadow: barFrame.innerGlow(look.glow) }),
          opacity: look.innerGlowOpacity,
          transition: `opacity ${slowFade}`,
        }}
      />
      <ScoreDisc look={look} />
      <TextBlock {...props} look={look} />
      <div style={{ position: 'relative', display: 'flex', gap: 4, paddingRight: 12, flexShrink: 0 }}>
        {barControls(props.barMode).map((control) => (
          <ControlButton key={control.action} control={control} onPress={actions[control.action]} />
        ))}
      </div>
    </div>
  );
});

function ScoreDisc({ look }: { look: BarLook }) {
  const centre = DISC_WIDTH / 2;
  return (
    <div style={{ position: 'relative', width: DISC_WIDTH, height: BAR_HEIGHT, flexShrink: 0 }}>
      <div
        aria-hidden="true"
        className="hud-fade"
        style={{
          position: 'absolute',
          left: centre - 26,
          top: BAR_HEIGHT / 2 - 26,
          width: 52,
          height: 52,
          borderRadius: '50%',
          background: `radial-gradient(circle, ${look.glow} 0%, transparent 70%)`,
          opacity: look.paused ? 0 : 1,
          transition: `opacity ${fade}`,
          pointerEvents: 'none',
        }}
      />
      {look.showParticles &&
        particles().map((dot, i) => (
          <span
            key={i}
            data-testid="hud.particle"
            aria-hidden="true"
            style={{
              position: 'absolute',
              left: centre + dot.x - DOT_SIZE / 2,
              top: BAR_HEIGHT / 2 + dot.y - DOT_SIZE / 2,
              width: DOT_SIZE,
              height: DOT_SIZE,
              opacity: 0.6,
              pointerEvents: 'none',
            }}
          >
            <span
              className="hud-twinkle"
              style={{
                display: 'block',
                width: '100%',
                height: '100%',
                borderRadius: '50%',
                background: look.particleColour,
                animationName: dot.keyframes,
                animationDuration: `${dot.periodSeconds}s`,
                animationDelay: `${dot.delaySeconds}s`,
              }}
            />
          </span>
        ))}
      <div
        role="img"
        aria-label={look.calibrated ? `Bandwidth ${look.scoreText}` : 'Bandwidth not calibrated'}
        className="hud-fade"
        style={{
          position: 'absolute',
          inset: 0,
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
          fontSize: 20,
          fontWeight: 700,
          fontVariantNumeric: 'tabular-nums',
          color: look.scoreColour,
          transition: `color ${fade}`,
        }}
      >
        {look.scoreText}
      </div>
    </div>
  );
}

function TextBlock({ barMode, sessionMode, elapsedSeconds, remainingSeconds, streakCount, streakAtRisk, look }: HeadsUpBarProps & { look: BarLook }) {
  const block: CSSProperties = {
    position: 'relative',
    flex: 1,
    minWidth: 0,
    display: 'flex',
    flexDirection: 'column',
    justifyContent: 'center',
    gap: 2,
    paddingLeft: 2,
    paddingRight: 6,
  };
  const headline: CSSProperties = { display: 'flex', alignItems: 'center', gap: 6, minWidth: 0, fontSize: 13, fontWeight: 600 };
  const subline: CSSProperties = { ...oneLine, fontSize: 10, color: surface.textMuted };

  if (barMode === 'not-calibrated') {
    return (
      <div style={block}>
        <div style={{ ...headline, ...oneLine, display: 'block' }}>Not Calibrated</div>
        <div style={subline}>Calibrate today</div>
      </div>
    );
  }

  if (barMode === 'idle') {
    return (
      <div style={block}>
        <div style={headline}>
          <span style={oneLine}>Ready to Work</span>
          <StreakPill count={streakCount} atRisk={streakAtRisk} pulsing={streakAtRisk} />
        </div>
        <div style={{ ...subline, color: streakAtRisk ? accents.amber.text : surface.textMuted }}>
          {streakAtRisk ? 'Streak at risk! Start a session' : 'Start your session'}
        </div>
      </div>
    );
  }

  return (
    <div style={block}>
      <div style={headline}>
        <span
          aria-hidden="true"
          className={look.paused ? 'hud-fade' : 'hud-fade hud-pulse'}
          style={{
            width: 6,
            height: 6,
            borderRadius: '50%',
            flexShrink: 0,
            background: look.modeTextColour,
            transition: `background-color ${fade}`,
          }}
        />
        <span className="hud-fade" style={{ ...oneLine, color: look.modeTextColour, transition: `color ${fade}` }}>
          {sessionMode}
        </span>
        <StreakPill count={streakCount} atRisk={streakAtRisk} pulsing={false} />
      </div>
      <div
        className="hud-fade"
        style={{
          ...oneLine,
          fontFamily: fonts.mono,
          fontSize: 12,
          fontVariantNumeric: 'tabular-nums',
          color: look.clockColour,
          transition: `color ${fade}`,
        }}
      >
        {sessionClockText(elapsedSeconds, remainingSeconds)}
      </div>
    </div>
  );
}

function StreakPill({ count, atRisk, pulsing }: { count: number; atRisk: boolean; pulsing: boolean }) {
  if (!(count > 0)) return null;
  const colours: CSSProperties = atRisk
    ? { color: accents.amber.text, background: accents.amber.soft, borderColor: accents.amber.border, boxShadow: `0 0 8px ${accents.amber.border}` }
    : { color: surface.textMuted, background: surface.raised, borderColor: surface.cardBorder };
  return (
    <span
      data-streak-at-risk={atRisk ? 'true' : 'false'}
      title={atRisk ? 'Daily streak at risk' : 'Daily streak'}
      // Read as words: the flame is decoration.
      role="img"
      aria-label={`${atRisk ? 'Daily streak at risk' : 'Daily streak'}: ${count}`}
      className={pulsing ? 'hud-pulse' : undefined}
      style={{
        flexShrink: 0,
        padding: '1px 6px',
        borderRadius: 999,
        borderWidth: 1,
        borderStyle: 'solid',
        fontSize: 10,
        fontWeight: 600,
        lineHeight: '14px',
        whiteSpace: 'nowrap',
        ...colours,
      }}
    >
      🔥 {count}
    </span>
  );
}

const PRIMARY_ACTIONS: ReadonlySet<HudAction> = new Set(['calibrate', 'start', 'resume']);

function ControlButton({ control, onPress }: { control: HudControl; onPress(): void }) {
  const accent = control.accent ? accents[control.accent] : undefined;
  return (
    <button
      type="button"
      title={control.label}
      aria-label={control.label}
      // The keyboard focus comes back to the bar on the control the bar is there for now.
      data-autofocus={PRIMARY_ACTIONS.has(control.action) ? '' : undefined}
      className={control.pulsing ? 'hud-control hud-pulse' : 'hud-control'}
      // The bar behind the controls is a drag handle and may get a click handler of its
      // host; a press on a control belongs to the control alone.
      onMouseDown={(event) => event.stopPropagation()}
      onClick={(event) => {
        event.stopPropagation();
        onPress();
      }}
      style={{
        width: CONTROL_SIZE,
        height: CONTROL_SIZE,
        flexShrink: 0,
        padding: 0,
        borderRadius: '50%',
        borderWidth: 1,
        borderStyle: 'solid',
        borderColor: accent ? accent.border : surface.cardBorder,
        background: accent ? accent.soft : surface.raised,
        color: accent ? accent.text : surface.text,
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        fontFamily: fonts.body,
        fontSize: 14,
        lineHeight: 1,
        cursor: 'pointer',
      }}
    >
      <span aria-hidden="true">{control.symbol}</span>
    </button>
  );
}

/** The bar of the running program. Drawn again only when a prop changes; the host passes stable callbacks. */
export const HeadsUpBar = memo(HeadsUpBarView);
HeadsUpBar.displayName = 'HeadsUpBar';
