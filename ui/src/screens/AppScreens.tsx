import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore, type MouseEvent } from 'react';
import type { QuorvinClient } from '../api';
import type { BadgeCollection } from '../badges/badge_collection';
import { BadgeShareModal } from '../badges/BadgeShareModal';
import { BadgeToasts } from '../badges/BadgeToasts';
import { DevBadgePanel } from '../badges/DevBadgePanel';
import type { BadgeDefinition } from '../badges/catalogue';
import type { AppController, ControllerView } from '../controller/app_controller';
import { ParkingLotHarvest } from '../parking-lot/ParkingLotHarvest';
import { ParkingLotPanel } from '../parking-lot/ParkingLotPanel';
import { PermissionSetup } from '../permissions/PermissionSetup';
import { consoleLogger, systemClock } from '../ports';
import { SessionReflection } from '../reflection/SessionReflection';
import { FlowCelebration } from '../rituals/FlowCelebration';
import { historySource } from '../history/history_source';
import { ResetPanel } from '../rituals/ResetPanel';
import { PostSessionSummary } from '../summary/PostSessionSummary';
import { CalibrationPanel } from './calibration/CalibrationPanel';
import { HeadsUpBar } from './hud/HeadsUpBar';
import { LoadingPill } from './hud/LoadingPill';
import { BlockScreen } from './interventions/BlockScreen';
import { DelayGate } from './interventions/DelayGate';
import { Nudge } from './interventions/Nudge';
import { EndSessionPrompt } from './prompts/EndSessionPrompt';
import { RecoveryPrompt } from './prompts/RecoveryPrompt';
import { StoreNotice } from './prompts/StoreNotice';
import { PreSessionPanel, toStartSessionConfig, type SetupResult } from './setup/PreSessionPanel';
import { escapeAction, isMenuKey, isTextEntry, shownName } from './app_keys';
import { useFocusKeeper } from './focus';
import { useAppController } from './use_app_controller';
import { useWindowVisibility } from './use_window_visibility';
import './layout.css';

// The history and its chart library load when the panel first opens: the bar never pays
// for them. Loaded by hand rather than through lazy() and Suspense, which would hold the
// finished panel back for a further 300 ms after its (empty) fallback showed.
// The other screens stay in the page's own chunk. Split off into one loaded after the first
// screen they saved nothing on the idle bar (group PSS within 1 MB either way) nor on the
// first screen's time: the bar's memory is the engine's, React's and its JIT's, not their code.
type HistoryPanelComponent = (typeof import('../history/HistoryPanel'))['HistoryPanel'];
let loadedHistoryPanel: HistoryPanelComponent | null = null;
let historyPanelLoad: Promise<HistoryPanelComponent> | null = null;

function loadHistoryPanel(): Promise<HistoryPanelComponent> {
  historyPanelLoad ??= import('../history/HistoryPanel').then((module) => (loadedHistoryPanel = module.HistoryPanel));
  return historyPanelLoad;
}

function HistoryPanel(props: Parameters<HistoryPanelComponent>[0]) {
  const [Panel, setPanel] = useState<HistoryPanelComponent | null>(() => loadedHistoryPanel);
  useEffect(() => {
    if (Panel) return;
    let live = true;
    loadHistoryPanel().then(
      (loaded) => live && setPanel(() => loaded),
      (error: unknown) => consoleLogger.error('[History] Failed to load the history panel:', error),
    );
    return () => {
      live = false;
    };
  }, [Panel]);
  return Panel ? <Panel {...props} /> : null;
}

/** What the host needs of the desktop shell: hand the focus back after parking, the bar's menu. */
export interface CaptureSession {
  thoughtParked(): Promise<boolean>;
  captureCancelled(): Promise<void>;
  /** Opens the bar's menu (the right button's) from the keyboard. */
  openBarMenu?(): Promise<unknown>;
}

interface Props<Badge extends BadgeDefinition> {
  client: QuorvinClient;
  controller: AppController<Badge>;
  badges: BadgeCollection;
  desktop?: CaptureSession;
}

type Host<Badge extends BadgeDefinition> = {
  client: QuorvinClient;
  controller: AppController<Badge>;
  view: ControllerView<Badge>;
  desktop?: CaptureSession;
};

/**
 * Hosts every screen: the bar on top, at most one panel below it, overlays above both.
 * It only maps the controller's snapshot to the screens' props and their reports back
 * to the controller's actions; the rules live in the controller and the screens' models.
 */
export function AppScreens<Badge extends BadgeDefinition>({ client, controller, badges, desktop }: Props<Badge>) {
  const view = useAppController(controller);
  useWindowVisibility();
  const barSlot = useRef<HTMLDivElement>(null);
  const below = useRef<HTMLDivElement>(null);
  const overlays = useRef<HTMLDivElement>(null);
  const [layers] = useState(() => [overlays, below]);
  useFocusKeeper(shownName(view), view.screen !== 'loading', { bar: barSlot, layers });
  useAppKeys(controller, view, desktop);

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
      <div className="app-bar-slot" ref={barSlot}>
        <BarHost controller={controller} view={view} onStartDrag={startDrag} />
      </div>
      <div className="app-below" ref={below}>
        <Below client={client} controller={controller} view={view} desktop={desktop} />
      </div>
      {view.nudge.shown && view.sessionMode === 'Legend' && (
        <Nudge
          type={view.nudge.type}
          mode={view.sessionMode}
          onDismiss={() => controller.dismissNudge()}
          onAction={() => controller.nudgeAction()}
        />
      )}
      {view.storeFault && (
        <div className="app-store-notice">
          <StoreNotice fault={view.storeFault} onDismiss={() => controller.dismissStoreFault()} />
        </div>
      )}
      <div ref={overlays} style={{ display: 'contents' }}>
        <BadgeOverlays client={client} controller={controller} view={view} badges={badges} />
      </div>
    </div>
  );
}

/** Escape for the close or cancel control of what is on top; Shift+F10 and Menu for the bar's menu. */
function useAppKeys<Badge extends BadgeDefinition>(controller: AppController<Badge>, view: ControllerView<Badge>, desktop?: CaptureSession) {
  const current = useRef(view);
  current.current = view;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      // A control that used the key itself (a list that closes, an edit that is cancelled) keeps it.
      if (event.defaultPrevented || event.isComposing) return;
      if (event.key === 'Escape' && !event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey) {
        const action = escapeAction(current.current);
        if (!action) return;
        event.preventDefault();
        controller[action]();
      } else if (isMenuKey(event) && !isTextEntry(event.target) && desktop?.openBarMenu) {
        event.preventDefault();
        void desktop.openBarMenu();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [controller, desktop]);
}

function BarHost<Badge extends BadgeDefinition>({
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
function Below<Badge extends BadgeDefinition>({ client, controller, view, desktop }: Host<Badge>) {
  if (view.recoveryPromptShown && view.recoveryData) {
    return (
      <RecoveryPrompt
        snapshot={view.recoveryData}
        busy={view.recoveryAnswerPending}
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
  if (view.permissionSetupShown) {
    return (
      <PermissionSetup
        api={client.api}
        onComplete={() => controller.completePermissionSetup()}
        onSkip={() => controller.skipPermissionSetup()}
        onExpandedChange={(expanded) => controller.setPermissionSetupExpanded(expanded)}
      />
    );
  }
  return (
    <>
      <PanelHost client={client} controller={controller} view={view} desktop={desktop} />
      {view.flowCelebrationShown && !view.panel && (
        <FlowCelebration mode={view.sessionMode} onDismiss={() => controller.dismissFlowCelebration()} />
      )}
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

function PanelHost<Badge extends BadgeDefinition>({ client, controller, view, desktop }: Host<Badge>) {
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
    case 'reset':
      return (
        <ResetPanel
          onRitualStarted={(id) => controller.ritualStarted(id)}
          onRitualFinished={(report) => controller.ritualFinished(report)}
          onClose={() => controller.closeReset()}
        />
      );
    case 'parkingLot':
      return <ParkingLotHost controller={controller} view={view} desktop={desktop} />;
    case 'postSessionSummary':
      return (
        <PostSessionSummary
          record={view.currentSession}
          stats={view.stats}
          onReflect={() => controller.continueToReflection()}
          onSkip={() => controller.closePanel()}
          onOpenHistory={() => controller.openHistory()}
        />
      );
    case 'sessionReflection':
      return (
        <SessionReflection
          record={view.currentSession}
          saveReflection={(reflection) => client.api.saveReflection(reflection)}
          now={() => systemClock.now()}
          logger={consoleLogger}
          onComplete={(reflection) => controller.completeReflection(reflection)}
          onClose={() => controller.closePanel()}
        />
      );
    case 'parkingLotHarvest':
      return (
        <ParkingLotHarvest
          sessionId={view.sessionId}
          items={view.parkingLot}
          commands={controller.parkingLot}
          logger={consoleLogger}
          onClose={() => controller.closeHarvest()}
        />
      );
    case 'history':
      return (
        <HistoryPanel source={historySource(client.api, client.shell)} onClose={() => controller.closePanel()} />
      );
    default:
      return null;
  }
}

function ParkingLotHost<Badge extends BadgeDefinition>({ controller, view, desktop }: Omit<Host<Badge>, 'client'>) {
  const input = useRef<HTMLInputElement>(null);
  // Each press of the capture key puts the cursor in the input, even when the lot was open.
  useEffect(() => {
    if (view.captureRequests > 0) input.current?.focus();
  }, [view.captureRequests]);
  const onAdded = async (item: { id: string }) => {
    await controller.parkingLotItemAdded(item);
    // A captured thought is parked: the shell returns the focus, the bar goes back to its size.
    if (desktop && (await desktop.thoughtParked())) controller.closePanel();
  };
  // However the lot closes (its cross, the bar, an intervention), an unfinished capture ends.
  useEffect(() => () => void desktop?.captureCancelled(), [desktop]);
  return (
    <ParkingLotPanel
      items={view.parkingLot}
      commands={controller.parkingLot}
      logger={consoleLogger}
      inputRef={input}
      onClose={() => controller.closePanel()}
      onChanged={() => void controller.parkingLotChanged()}
      onAdded={(item) => void onAdded(item)}
    />
  );
}

/** Unlock toasts, the share modal and the developer panel, above everything else. */
function BadgeOverlays<Badge extends BadgeDefinition>({
  client,
  controller,
  view,
  badges,
}: Host<Badge> & { badges: BadgeCollection }) {
  const collection = useSyncExternalStore(badges.subscribe, badges.getSnapshot, badges.getSnapshot);
  useEffect(() => {
    if (view.sharingBadge) void badges.refreshShareStats();
  }, [badges, view.sharingBadge]);
  const stacked = view.badgeQueue.length > 0 || view.sharingBadge !== null;
  return (
    <>
      {stacked && (
        <div className="app-badge-stack">
          {view.badgeQueue.length > 0 && (
            <BadgeToasts
              queue={view.badgeQueue}
              onShare={(badge) => controller.shareBadge(badge)}
              onAllClosed={() => controller.closeAllBadgeNotifications()}
            />
          )}
          {view.sharingBadge && (
            <BadgeShareModal
              badge={view.sharingBadge}
              stats={collection.shareStats}
              openExternal={(url) => client.shell.openExternal(url)}
              recordBadgeShare={() => client.api.recordBadgeShare()}
              onClose={() => controller.closeShareModal()}
            />
          )}
        </div>
      )}
      {view.devBadgePanelShown && (
        <DevBadgePanel
          onTrigger={(badge) => controller.triggerTestBadge(badge as Badge)}
          onClose={() => controller.closeDevBadgePanel()}
          openExternal={(url) => client.shell.openExternal(url)}
        />
      )}
    </>
  );
}

function PreSessionHost<Badge extends BadgeDefinition>({ client, controller, view }: Host<Badge>) {
  // The wizard offers what the cache holds when it opens; the refresh serves the next one.
  useEffect(() => {
    void controller.parkingLotChanged();
  }, [controller]);
  const onStart = (result: SetupResult) => void controller.startSession(toStartSessionConfig(result, view.parkingLot));
  // The desktop shell says whether a browser companion has reported; the test bridge has no
  // such shell, and there the question has no answer.
  const companion = useCallback(
    async () => (client.transport === 'webkit' ? (await client.shell.desktop({})).browserCompanion : null),
    [client],
  );
  return (
    <PreSessionPanel
      // New values from the command line start the wizard afresh with them.
      key={JSON.stringify(view.setupPrefill)}
      prefill={view.setupPrefill}
      api={client.api}
      parkingLot={view.parkingLot}
      logger={consoleLogger}
      onStart={onStart}
      onClose={() => controller.closePanel()}
      companion={companion}
    />
  );
}
