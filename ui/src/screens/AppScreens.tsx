import { useCallback, useEffect, useMemo, type MouseEvent } from 'react';
import type { QuorvinClient } from '../api';
import type { AppController, ControllerView } from '../controller/app_controller';
import type { BadgeDefinitionLike } from '../controller/records';
import { consoleLogger, systemClock } from '../ports';
import { CalibrationPanel } from './calibration/CalibrationPanel';
import { HeadsUpBar } from './hud/HeadsUpBar';
import { LoadingPill } from './hud/LoadingPill';
import { BlockScreen } from './interventions/BlockScreen';
import { DelayGate } from './interventions/DelayGate';
import { Nudge } from './interventions/Nudge';
import { EndSessionPrompt } from './prompts/EndSessionPrompt';
import { RecoveryPrompt } from './prompts/RecoveryPrompt';
import { PreSessionPanel, toStartSessionConfig, type SetupResult } from './setup/PreSessionPanel';
import { useAppController } from './use_app_controller';
import { useWindowVisibility } from './use_window_visibility';
import './layout.css';

interface Props<Badge extends BadgeDefinitionLike> {
  client: QuorvinClient;
  controller: AppController<Badge>;
}

/**
 * Hosts every screen: the bar on top, at most one panel below it, overlays above both.
 * It only maps the controller's snapshot to the screens' props and their reports back
 * to the controller's actions; the rules live in the controller and the screens' models.
 */
export function AppScreens<Badge extends BadgeDefinitionLike>({ client, controller }: Props<Badge>) {
  const view = useAppController(controller);
  useWindowVisibility();

  const startDrag = useCallback(() => {
    client.api.startDragging().catch((error: unknown) => console.error('[App] Failed to start dragging:', error));
  }, [client]);

  const onLoadingMouseDown = (event: MouseEvent) => {
    if (event.button !== 0) return;
    event.preventDefault();
    startDrag();
  };

  if (view.screen === 'loading') {
    return (
      <div className="app-column">
        <div className="app-bar-slot" onMouseDown={onLoadingMouseDown}>
          <LoadingPill />
        </div>
      </div>
    );
  }

  return (
    <div className="app-column">
      <div className="app-bar-slot">
        <BarHost controller={controller} view={view} onStartDrag={startDrag} />
      </div>
      <div className="app-below">
        <Below client={client} controller={controller} view={view} />
      </div>
      {view.nudge.shown && view.sessionMode === 'Legend' && (
        <Nudge
          type={view.nudge.type}
          mode={view.sessionMode}
          onDismiss={() => controller.dismissNudge()}
          onAction={() => controller.nudgeAction()}
        />
      )}
    </div>
  );
}

function BarHost<Badge extends BadgeDefinitionLike>({
  controller,
  view,
  onStartDrag,
}: {
  controller: AppController<Badge>;
  view: ControllerView<Badge>;
  onStartDrag: () => void;
}) {
  // Stable callbacks, so that the memoised bar redraws only when a figure changes.
  const actions = useMemo(
    () => ({
      onStartSession: () => controller.openPreSession(),
      onPause: () => controller.pause(),
      onResume: () => controller.resume(),
      onStop: () => controller.stop(),
      onParkingLot: () => controller.toggleParkingLot(),
      onCalibrate: () => controller.openCalibration(),
    }),
    [controller],
  );
  const running = view.barMode === 'session' || view.barMode === 'paused';
  return (
    <HeadsUpBar
      barMode={view.barMode}
      sessionMode={view.sessionMode}
      bandwidth={view.bandwidth.current}
      elapsedSeconds={running ? view.timer.elapsedSeconds : 0}
      remainingSeconds={running ? view.timer.timeRemaining : 0}
      inFlow={running && view.bandwidth.isInFlow}
      streakCount={view.streakCount}
      streakAtRisk={view.streakAtRisk}
      onStartDrag={onStartDrag}
      {...actions}
    />
  );
}

/** What sits below the bar: a prompt, an intervention or the open panel, one at a time. */
function Below<Badge extends BadgeDefinitionLike>({
  client,
  controller,
  view,
}: {
  client: QuorvinClient;
  controller: AppController<Badge>;
  view: ControllerView<Badge>;
}) {
  if (view.screen === 'recovery' && view.recoveryData) {
    return (
      <RecoveryPrompt
        snapshot={view.recoveryData}
        onContinue={() => void controller.continueRecovery()}
        onDiscard={() => void controller.discardRecovery()}
      />
    );
  }
  if (view.endSessionPromptShown) {
    return (
      <EndSessionPrompt
        onEnd={(reason, subReason) => void controller.endSession(reason, subReason)}
        onQuickExit={() => void controller.quickExit()}
        onCancel={() => controller.cancelEndSession()}
      />
    );
  }
  if (view.blockScreen.isOpen) {
    return (
      <BlockScreen
        block={view.blockScreen}
        onAccept={() => void controller.acceptBlockScreen()}
        onExtension={() => controller.applyBlockScreenExtension()}
      />
    );
  }
  if (view.delayGate.isOpen) {
    return (
      <DelayGate
        gate={view.delayGate}
        bonusPoints={view.delayGateBonus}
        onReturn={() => void controller.returnFromDelayGate()}
        onProceed={() => controller.proceedThroughDelayGate()}
      />
    );
  }
  return (
    <>
      <PanelHost client={client} controller={controller} view={view} />
      {view.nudge.shown && view.sessionMode !== 'Legend' && (
        <Nudge
          type={view.nudge.type}
          mode={view.sessionMode}
          onDismiss={() => controller.dismissNudge()}
          onAction={() => controller.nudgeAction()}
        />
      )}
    </>
  );
}

function PanelHost<Badge extends BadgeDefinitionLike>({
  client,
  controller,
  view,
}: {
  client: QuorvinClient;
  controller: AppController<Badge>;
  view: ControllerView<Badge>;
}) {
  const panel = view.panel;
  if (!panel || view.panelHiddenByBadges || view.calibrationHiddenByPermissionSetup) return null;
  switch (panel) {
    case 'calibration':
      return (
        <CalibrationPanel
          getWorkdayDate={() => client.api.getWorkdayDate()}
          now={() => systemClock.now()}
          logger={consoleLogger}
          onComplete={(calibration) => void controller.completeCalibration(calibration)}
          onClose={() => controller.closePanel()}
        />
      );
    case 'preSession':
      return <PreSessionHost client={client} controller={controller} view={view} />;
    default:
      return null;
  }
}

function PreSessionHost<Badge extends BadgeDefinitionLike>({
  client,
  controller,
  view,
}: {
  client: QuorvinClient;
  controller: AppController<Badge>;
  view: ControllerView<Badge>;
}) {
  // The wizard offers what the cache holds when it opens; the refresh serves the next one.
  useEffect(() => {
    void controller.parkingLotChanged();
  }, [controller]);
  const onStart = (result: SetupResult) => void controller.startSession(toStartSessionConfig(result, view.parkingLot));
  return (
    <PreSessionPanel
      api={client.api}
      parkingLot={view.parkingLot}
      logger={consoleLogger}
      onStart={onStart}
      onClose={() => controller.closePanel()}
    />
  );
}
