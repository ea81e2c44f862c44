import type { SessionMode } from '../../scoring/types';
import { accents, modeColours, palette, radii, surface } from '../../theme/tokens';
import { CONFIGURING_CHECKLIST, MODE_EMBLEMS, MODE_PROMISES } from './setup_rules';
import { setupStyles as s } from './setup_styles';

export interface ConfiguringViewProps {
  mode: SessionMode;
  percent: number;
  status: string;
}

export function ConfiguringView({ mode, percent, status }: ConfiguringViewProps) {
  const colour = modeColours(mode).color;
  return (
    <div style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 14, paddingTop: 24 }}>
      <div className="setup-emblem" aria-hidden="true" style={{ fontSize: 56 }}>
        {MODE_EMBLEMS[mode]}
      </div>
      <h2 style={{ ...s.stepTitle, color: colour }}>Preparing {mode} Mode</h2>
      <p role="status" style={{ ...s.muted, margin: 0 }}>
        {status}
      </p>
      <div style={{ width: '100%' }}>
        <div style={{ height: 6, background: palette.zinc800, borderRadius: radii.pill, overflow: 'hidden' }}>
          <div style={{ ...s.strip(percent / 100), background: colour }} />
        </div>
        <p style={{ ...s.hint, margin: '6px 0 0', textAlign: 'right' }}>{percent}% complete</p>
      </div>
      <ul style={{ listStyle: 'none', padding: 0, margin: 0, width: '100%', display: 'flex', flexDirection: 'column', gap: 6 }}>
        {CONFIGURING_CHECKLIST.map((item) => {
          const done = percent >= item.at;
          return (
            <li key={item.label} style={{ display: 'flex', gap: 10, color: done ? surface.text : surface.textFaint }}>
              <span style={{ color: done ? accents.emerald.text : surface.textFaint, width: 16 }}>{done ? '✓' : '○'}</span>
              <span>{item.label}</span>
            </li>
          );
        })}
      </ul>
      <p style={{ ...s.muted, marginTop: 8, textAlign: 'center', color: colour }}>{MODE_PROMISES[mode]}</p>
    </div>
  );
}
