import { useRef, useState, type CSSProperties, type MouseEvent } from 'react';
import type { QuorvinClient } from '../api';
import type { AppController } from '../controller/app_controller';
import type { BadgeDefinitionLike } from '../controller/records';
import { calibrationScore } from '../scoring/calibration_score';
import type { SessionMode } from '../scoring/types';
import { startsWindowDrag } from './drag_region';
import { useAppController } from './use_app_controller';

// Until the setup screen exists, a session started from the bar uses these choices.
const PLACEHOLDER_APPS = ['Code', 'Terminal'];
const PLACEHOLDER_DOMAINS = ['github.com'];
const PLACEHOLDER_MINUTES = 25;
const DEFAULT_ANSWERS = { sleepHours: 7, sleepQuality: 7, emotionalResidue: 5, emotionalState: '', distractions: [] };

const barStyle: CSSProperties = {
  boxSizing: 'border-box',
  width: 320,
  height: 60,
  borderRadius: 30,
  background: 'rgba(17, 24, 39, 0.92)',
  border: '1px solid rgba(255, 255, 255, 0.08)',
  color: '#f9fafb',
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  gap: 8,
  font: '600 13px system-ui, sans-serif',
  userSelect: 'none',
  cursor: 'grab',
};

const panelStyle: CSSProperties = {
  marginTop: 8,
  padding: 10,
  borderRadius: 12,
  background: 'rgba(17, 24, 39, 0.92)',
  color: '#f9fafb',
  font: '500 13px system-ui, sans-serif',
  display: 'flex',
  flexWrap: 'wrap',
  gap: 6,
  alignItems: 'center',
};

const buttonStyle: CSSProperties = { font: 'inherit', cursor: 'pointer' };

/** Minutes, a colon and two-digit seconds; minutes are not padded and may pass 59. */
export function formatClock(totalSeconds: number): string {
  const seconds = Math.max(0, Math.floor(totalSeconds));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

function todayUtc(): string {
  return new Date().toISOString().slice(0, 10);
}

// The bar shown until the real heads-up bar exists. It renders the controller's state
// and forwards clicks; every decision is the controller's.
export function PlaceholderBar<Badge extends BadgeDefinitionLike>({
  client,
  controller,
}: {
  client: QuorvinClient;
  controller: AppController<Badge>;
}) {
  const view = useAppController(controller);
  const bar = useRef<HTMLDivElement>(null);
  const [mode, setMode] = useState<SessionMode>('Flow');

  const onMouseDown = (event: MouseEvent<HTMLDivElement>) => {
    if (!bar.current || !startsWindowDrag(event, bar.current)) return;
    client.api.startDragging().catch((error: unknown) => console.error('[App] Failed to start dragging:', error));
  };

  const start = () => {
    controller.openPreSession();
    void controller.startSession({
      mode,
      durationMinutes: PLACEHOLDER_MINUTES,
      intention: '',
      whitelistedApps: PLACEHOLDER_APPS,
      whitelistedDomains: PLACEHOLDER_DOMAINS,
    });
  };

  const calibrateWithDefaults = async () => {
    let date: string;
    try {
      date = await client.api.getWorkdayDate();
    } catch (error) {
      console.error('Failed to complete calibration:', error);
      date = todayUtc();
    }
    await controller.completeCalibration({
      date,
      calibrationScore: calibrationScore(DEFAULT_ANSWERS),
      ...DEFAULT_ANSWERS,
      timestamp: Date.now(),
    });
  };

  if (view.screen === 'loading') {
    return (
      <div ref={bar} data-testid="hud.bar" style={{ ...barStyle, height: 60 }} onMouseDown={onMouseDown}>
        <span data-testid="hud.status">Initializing...</span>
      </div>
    );
  }

  const running = view.barMode === 'session' || view.barMode === 'paused';
  const gate = view.delayGate;
  const block = view.blockScreen;

  return (
    <div>
      <div
        ref={bar}
        data-testid="hud.bar"
        data-session-id={view.sessionId ?? ''}
        style={barStyle}
        onMouseDown={onMouseDown}
      >
        <span data-testid="hud.bandwidth" title="Bandwidth">
          {view.bandwidth.current}
        </span>
        <span data-testid="hud.clock">{formatClock(running ? view.timer.timeRemaining : 0)}</span>
        <span data-testid="hud.screen" style={{ opacity: 0.6 }}>
          {view.screen}
        </span>
        {view.barMode === 'idle' && (
          <>
            <span data-testid="hud.status">Ready to Work</span>
            <select
              data-testid="hud.mode"
              value={mode}
              onChange={(event) => setMode(event.target.value as SessionMode)}
            >
              <option>Zen</option>
              <option>Flow</option>
              <option>Legend</option>
            </select>
            <button data-testid="hud.start" style={buttonStyle} onClick={start}>
              Start
            </button>
          </>
        )}
        {view.barMode === 'not-calibrated' && (
          <button data-testid="hud.calibrate" style={buttonStyle} onClick={() => controller.openCalibration()}>
            Calibrate
          </button>
        )}
        {view.barMode === 'session' && (
          <button data-testid="hud.pause" style={buttonStyle} onClick={() => controller.pause()}>
            Pause
          </button>
        )}
        {view.barMode === 'paused' && (
          <button data-testid="hud.resume" style={buttonStyle} onClick={() => controller.resume()}>
            Resume
          </button>
        )}
        {running && (
          <button data-testid="hud.stop" style={buttonStyle} onClick={() => controller.stop()}>
            Stop
          </button>
        )}
        <button data-testid="hud.parking-lot" style={buttonStyle} onClick={() => controller.toggleParkingLot()}>
          P
        </button>
      </div>

      {view.endSessionPromptShown && (
        <div data-testid="hud.end-prompt" style={panelStyle}>
          <span>End this session?</span>
          <button data-testid="hud.end-confirm" style={buttonStyle} onClick={() => void controller.endSession('mission_complete')}>
            Mission complete
          </button>
          <button data-testid="hud.quick-exit" style={buttonStyle} onClick={() => void controller.quickExit()}>
            Quick exit
          </button>
          <button data-testid="hud.end-cancel" style={buttonStyle} onClick={() => controller.cancelEndSession()}>
            Cancel
          </button>
        </div>
      )}

      {gate.isOpen && (
        <div data-testid="hud.delay-gate" style={panelStyle}>
          <span>
            Delay gate #{gate.offenseNumber}: {gate.triggerName} ({gate.delaySeconds}s) — {gate.message}
          </span>
          <button data-testid="hud.delay-gate.return" style={buttonStyle} onClick={() => void controller.returnFromDelayGate()}>
            Return to Work
          </button>
          <button data-testid="hud.delay-gate.proceed" style={buttonStyle} onClick={() => controller.proceedThroughDelayGate()}>
            Proceed
          </button>
        </div>
      )}

      {block.isOpen && (
        <div data-testid="hud.block-screen" style={panelStyle}>
          <span>
            Offense #{block.offenseNumber}: {block.message}
          </span>
          <button data-testid="hud.block-screen.return" style={buttonStyle} onClick={() => void controller.acceptBlockScreen()}>
            Return to Work
          </button>
        </div>
      )}

      {view.recoveryData && view.screen === 'recovery' && (
        <div data-testid="hud.recovery" style={panelStyle}>
          <span>An interrupted session was found.</span>
          <button data-testid="hud.recovery.continue" style={buttonStyle} onClick={() => void controller.continueRecovery()}>
            Continue
          </button>
          <button data-testid="hud.recovery.discard" style={buttonStyle} onClick={() => void controller.discardRecovery()}>
            Discard
          </button>
        </div>
      )}

      {view.panel && !view.panelHiddenByBadges && (
        <div data-testid="hud.panel" data-panel={view.panel} style={panelStyle}>
          <span>{view.panel}</span>
          {view.panel === 'calibration' && (
            <button data-testid="hud.calibrate-default" style={buttonStyle} onClick={() => void calibrateWithDefaults()}>
              Use default answers
            </button>
          )}
          <button
            data-testid="hud.panel.close"
            style={buttonStyle}
            onClick={() => (view.panel === 'reset' ? controller.closeReset() : controller.closePanel())}
          >
            Close
          </button>
        </div>
      )}
    </div>
  );
}
