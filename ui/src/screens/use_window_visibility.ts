import { useEffect } from 'react';

/**
 * Marks the document while the window is hidden (minimised, on another workspace, or
 * withdrawn to the tray), so that every animation pauses instead of drawing frames
 * nobody sees.
 */
export function useWindowVisibility(): void {
  useEffect(() => {
    const root = document.documentElement;
    const update = () => {
      if (document.visibilityState === 'hidden') root.dataset.windowHidden = '';
      else delete root.dataset.windowHidden;
    };
    update();
    document.addEventListener('visibilitychange', update);
    return () => {
      document.removeEventListener('visibilitychange', update);
      delete root.dataset.windowHidden;
    };
  }, []);
}
