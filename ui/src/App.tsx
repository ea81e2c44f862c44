import { useEffect, useState } from 'react';
import { getClient, type QuorvinClient } from './api';
import { createAppController } from './controller/create_controller';
import { AppScreens } from './screens/AppScreens';

export function App({ client = getClient() }: { client?: QuorvinClient }) {
  // One controller for the life of the page.
  const [controller] = useState(() => createAppController(client));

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
    const onKey = (event: KeyboardEvent) => {
      if (controller.handleKey(event)) event.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      controller.unmount();
    };
  }, [controller]);

  return <AppScreens client={client} controller={controller} />;
}
