import { useEffect, useRef, useState, type CSSProperties, type MouseEvent } from 'react';
import type { QuorvinClient } from '../api';
import { startsWindowDrag } from './drag_region';

type Status = 'Initializing...' | 'Ready to Work';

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
  gap: 10,
  font: '600 15px system-ui, sans-serif',
  letterSpacing: 0.2,
  userSelect: 'none',
  cursor: 'grab',
};

const dotStyle = (ready: boolean): CSSProperties => ({
  width: 8,
  height: 8,
  borderRadius: 4,
  background: ready ? '#10B981' : '#fbbf24',
});

// The bar shown until the real heads-up bar exists: it proves the page reaches
// the shell and the native commands, and lets the user move the window.
export function PlaceholderBar({ client }: { client: QuorvinClient }) {
  const [status, setStatus] = useState<Status>('Initializing...');
  const bar = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let live = true;
    void (async () => {
      try {
        await client.shell.setAlwaysOnTop(true);
      } catch (error) {
        console.error('[App] Failed to set always on top:', error);
      }
      try {
        const date = await client.api.getWorkdayDate();
        console.log(`[App] Workday date: ${date}`);
      } catch (error) {
        console.error('[App] Failed to get workday date:', error);
      }
      if (live) setStatus('Ready to Work');
    })();
    return () => {
      live = false;
    };
  }, [client]);

  const onMouseDown = (event: MouseEvent<HTMLDivElement>) => {
    if (!bar.current || !startsWindowDrag(event, bar.current)) return;
    client.api.startDragging().catch((error: unknown) => console.error('[App] Failed to start dragging:', error));
  };

  return (
    <div ref={bar} data-testid="hud.bar" style={barStyle} onMouseDown={onMouseDown}>
      <span style={dotStyle(status === 'Ready to Work')} />
      <span data-testid="hud.status">{status}</span>
    </div>
  );
}
