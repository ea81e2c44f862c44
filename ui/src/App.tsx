import { useEffect, useState } from 'react';
import { getClient, type QuorvinClient } from './api';
import { BadgeCollection } from './badges/badge_collection';
import { createAppController } from './controller/create_controller';
import { DesktopIntegration, desktopStatusFor } from './desktop/desktop_integration';
import { announceFirstScreen } from './desktop/first_screen';
import { AppScreens } from './screens/AppScreens';

export function App({ client = getClient() }: { client?: QuorvinClient }) {
  // One controller and one badge collection for the life of the page.
  const [badges] = useState(() => new BadgeCollection(client.api));
  const [controller] = useState(() => createAppController(client, { onBadgesEvaluated: () => void badges.refresh() }));
  // What the first render draws, before any command has come back.
  const [firstFrame] = useState(() => controller.getSnapshot().screen);
  // The tray, the bar's menu, the capture key and the quit question of the desktop shell.
  const [desktop] = useState(
    () =>
      new DesktopIntegration(client, {
        onTrayAction: (action, prefill) => {
          if (action === 'parking-lot') controller.openParkingLot();
          else if (action === 'history') controller.openHistory();
          else controller.openPreSession(prefill ?? null);
        },
        onParkingLotChanged: () => void controller.parkingLotChanged(),
        onCapture: () => controller.captureThought(),
        saveRecoverySnapshot: () => controller.timer.saveSnapshot(),
      }),
  );

  useEffect(() => {
    // One command answered on every start: the desktop smoke test reads this line on
    // the program's stdout as proof that the page reaches native code.
    client.api
      .getWorkdayDate()
      .then((date) => console.log(`[App] Workday date: ${date}`))
      .catch((error: unknown) => console.error('[App] Failed to get workday date:', error));
  }, [client]);

  useEffect(() => {
    void controller.mount();
    void badges.load();
    desktop.start();
    const report = () => {
      const view = controller.getSnapshot();
      desktop.reportScreen(view.screen);
      desktop.reportStatus(desktopStatusFor(view));
    };
    const unsubscribe = controller.subscribe(report);
    report();
    const stopAnnouncing = announceFirstScreen({
      screen: () => controller.getSnapshot().screen,
      subscribe: (listener) => controller.subscribe(listener),
      frame: (callback) => void requestAnimationFrame(callback),
      log: (line) => console.log(line),
      firstFrame,
    });
    const onKey = (event: KeyboardEvent) => {
      if (controller.handleKey(event)) event.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => {
      stopAnnouncing();
      window.removeEventListener('keydown', onKey);
      unsubscribe();
      desktop.dispose();
      controller.unmount();
    };
  }, [controller, badges, desktop, firstFrame]);

  return <AppScreens client={client} controller={controller} badges={badges} desktop={desktop} />;
}
