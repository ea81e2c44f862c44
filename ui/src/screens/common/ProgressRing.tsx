import type { CSSProperties, ReactNode } from 'react';
import { accents, palette, type AccentName } from '../../theme/tokens';
import './common.css';

export type ProgressRingVariant = 'pulse-ring' | 'glow';

export interface ProgressRingProps {
  /** Width and height in pixels. */
  size?: number;
  /** Share done, 0 to 1; values outside are clamped. */
  progress?: number;
  color?: AccentName;
  variant?: ProgressRingVariant;
  /** Accessible name of the progress bar. */
  label?: string;
  children?: ReactNode;
}

const STROKE = 4;

/** The ring's geometry: the circle sits 8 px inside the box. */
export function ringGeometry(size: number, progress: number) {
  const radius = Math.max(0, size / 2 - 8);
  const circumference = 2 * Math.PI * radius;
  const share = clampProgress(progress);
  return { radius, circumference, share, dashOffset: circumference * (1 - share) };
}

export function clampProgress(progress: number): number {
  return Number.isFinite(progress) ? Math.min(1, Math.max(0, progress)) : 0;
}

export function ProgressRing({ size = 120, progress = 0, color = 'emerald', variant = 'pulse-ring', label, children }: ProgressRingProps) {
  const { radius, circumference, share, dashOffset } = ringGeometry(size, progress);
  const accent = accents[color];
  const centre = size / 2;
  const diameter = radius * 2;
  const around: CSSProperties = {
    position: 'absolute',
    left: centre - radius,
    top: centre - radius,
    width: diameter,
    height: diameter,
    boxSizing: 'border-box',
    borderRadius: '50%',
    pointerEvents: 'none',
  };

  return (
    <div
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(share * 100)}
      data-variant={variant}
      style={{ position: 'relative', width: size, height: size, flexShrink: 0 }}
    >
      {variant === 'glow' ? (
        <div
          data-testid="progress-ring.glow"
          aria-hidden="true"
          className="ring-glow"
          style={{ ...around, background: accent.base, filter: 'blur(16px)', opacity: 0.5 }}
        />
      ) : (
        <div
          data-testid="progress-ring.pulse"
          aria-hidden="true"
          className="ring-pulse-out"
          style={{ ...around, border: `2px solid ${accent.text}`, opacity: 0.3 }}
        />
      )}
      <svg width={size} height={size} viewBox={`0 0 ${size} ${size}`} aria-hidden="true" style={{ position: 'absolute', inset: 0 }}>
        <circle cx={centre} cy={centre} r={radius} fill="none" stroke={palette.zinc800} strokeWidth={STROKE} />
        {variant === 'pulse-ring' && (
          <circle
            data-testid="progress-ring.arc"
            className="ring-arc"
            cx={centre}
            cy={centre}
            r={radius}
            fill="none"
            stroke={accent.text}
            strokeWidth={STROKE}
            // A round cap on an empty arc would still paint a dot at the top.
            strokeLinecap={share > 0 ? 'round' : 'butt'}
            strokeDasharray={circumference}
            strokeDashoffset={dashOffset}
            // Start at twelve o'clock; the circle's own path then runs clockwise.
            transform={`rotate(-90 ${centre} ${centre})`}
          />
        )}
      </svg>
      <div style={{ position: 'absolute', inset: 0, display: 'flex', alignItems: 'center', justifyContent: 'center' }}>{children}</div>
    </div>
  );
}
