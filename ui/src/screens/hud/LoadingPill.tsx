import { useRef, type MouseEvent } from 'react';
import { fonts, surface } from '../../theme/tokens';
import { startsWindowDrag } from '../drag_region';
import { BAR_HEIGHT, BAR_WIDTH } from './HeadsUpBar';
import './hud.css';

/** What the window shows while the program starts: the bar's outline and one pulsing line. */
export function LoadingPill({ onStartDrag }: { onStartDrag?(): void }) {
  const pill = useRef<HTMLDivElement>(null);
  const onMouseDown = (event: MouseEvent<HTMLDivElement>) => {
    if (!onStartDrag || !pill.current || !startsWindowDrag(event, pill.current)) return;
    event.preventDefault();
    onStartDrag();
  };
  return (
    <div
      ref={pill}
      role="status"
      data-drag-region=""
      onMouseDown={onMouseDown}
      style={{
        boxSizing: 'border-box',
        width: BAR_WIDTH,
        height: BAR_HEIGHT,
        borderRadius: BAR_HEIGHT / 2,
        border: `1px solid ${surface.cardBorder}`,
        background: surface.bar,
        backdropFilter: 'blur(12px)',
        WebkitBackdropFilter: 'blur(12px)',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        fontFamily: fonts.body,
        fontSize: 13,
        fontWeight: 500,
        color: surface.textMuted,
        userSelect: 'none',
        WebkitUserSelect: 'none',
        cursor: 'grab',
      }}
    >
      <span className="hud-pulse">Initializing...</span>
    </div>
  );
}
