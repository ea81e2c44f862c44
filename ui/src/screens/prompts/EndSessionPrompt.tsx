import { useId, useState, type CSSProperties } from 'react';
import type { EndReason } from '../../api/records';
import { accents, fonts, palette, radii, surface } from '../../theme/tokens';
import { CloseIcon } from '../interventions/icons';
import { chooseOption, chooseSubReason, END_OPTIONS, endReport, NO_CHOICE, type EndChoice } from './end_session_rules';
import './prompts.css';

export interface EndSessionPromptProps {
  onEnd(reason: EndReason, subReason: string | null): void;
  onQuickExit(): void;
  onCancel(): void;
}

const footerButton: CSSProperties = {
  font: 'inherit',
  fontSize: 14,
  fontWeight: 600,
  padding: '9px 16px',
  borderRadius: radii.control,
  cursor: 'pointer',
};

/** Asks why the session ends. The choice lives only as long as the prompt is shown. */
export function EndSessionPrompt({ onEnd, onQuickExit, onCancel }: EndSessionPromptProps) {
  const [choice, setChoice] = useState<EndChoice>(NO_CHOICE);
  const headingId = useId();
  const groupName = useId();
  const report = endReport(choice);

  return (
    <section
      role="dialog"
      aria-labelledby={headingId}
      className="prompt-card"
      style={{
        boxSizing: 'border-box',
        width: 525,
        maxWidth: '100%',
        maxHeight: '85vh',
        margin: '0 auto',
        display: 'flex',
        flexDirection: 'column',
        borderRadius: radii.panel,
        background: surface.panel,
        border: `1px solid ${surface.cardBorder}`,
        boxShadow: `0 16px 48px ${surface.backdrop}`,
        color: surface.text,
        fontFamily: fonts.body,
        overflow: 'hidden',
      }}
    >
      <header style={{ display: 'flex', alignItems: 'flex-start', gap: 12, padding: '20px 22px 12px' }}>
        <div style={{ flex: 1 }}>
          <h2 id={headingId} style={{ margin: 0, fontSize: 20, fontWeight: 700 }}>
            End Session
          </h2>
          <p style={{ margin: '4px 0 0', fontSize: 13, color: surface.textMuted }}>Take a moment to tell us what's happening.</p>
        </div>
        <button
          type="button"
          title="Close"
          aria-label="Close"
          onClick={onCancel}
          style={{ display: 'flex', padding: 6, border: 'none', borderRadius: radii.control, background: 'transparent', color: surface.textMuted, cursor: 'pointer' }}
        >
          <CloseIcon size={18} />
        </button>
      </header>

      <div
        role="radiogroup"
        aria-labelledby={headingId}
        style={{ flex: 1, minHeight: 0, overflowY: 'auto', padding: '4px 22px 12px', display: 'flex', flexDirection: 'column', gap: 10 }}
      >
        {END_OPTIONS.map((spec) => {
          const accent = accents[spec.accent];
          const chosen = choice.option === spec.option;
          return (
            <div
              key={spec.option}
              className="prompt-option"
              style={{
                borderRadius: radii.card,
                border: `1px solid ${chosen ? accent.border : surface.cardBorder}`,
                background: chosen ? accent.soft : surface.card,
              }}
            >
              <label style={{ display: 'flex', alignItems: 'center', gap: 12, padding: '14px 16px', cursor: 'pointer', fontSize: 15, fontWeight: 600 }}>
                <input
                  type="radio"
                  name={`${groupName}-option`}
                  value={spec.option}
                  checked={chosen}
                  onChange={() => setChoice(chooseOption(spec.option))}
                  style={{ accentColor: accent.base, width: 18, height: 18, margin: 0 }}
                />
                <span style={{ color: chosen ? accent.text : surface.text }}>{spec.label}</span>
              </label>
              {chosen && spec.subReasons.length > 0 && (
                <div
                  role="radiogroup"
                  aria-label={spec.label}
                  className="prompt-sub-reasons"
                  style={{ display: 'flex', flexDirection: 'column', gap: 6, padding: '0 16px 14px 46px' }}
                >
                  {spec.subReasons.map((sub) => {
                    const subChosen = choice.subReason === sub;
                    return (
                      <label
                        key={sub}
                        style={{
                          display: 'flex',
                          alignItems: 'center',
                          gap: 10,
                          padding: '8px 12px',
                          borderRadius: radii.control,
                          border: `1px solid ${subChosen ? accent.border : surface.cardBorder}`,
                          background: subChosen ? accent.soft : 'transparent',
                          cursor: 'pointer',
                          fontSize: 13,
                        }}
                      >
                        <input
                          type="radio"
                          name={`${groupName}-${spec.option}`}
                          value={sub}
                          checked={subChosen}
                          onChange={() => setChoice((c) => chooseSubReason(c, sub))}
                          style={{ accentColor: accent.base, margin: 0 }}
                        />
                        {sub}
                      </label>
                    );
                  })}
                </div>
              )}
            </div>
          );
        })}
      </div>

      <footer style={{ display: 'flex', gap: 8, padding: '14px 22px 20px', borderTop: `1px solid ${surface.cardBorder}` }}>
        <button type="button" onClick={onCancel} style={{ ...footerButton, background: 'transparent', color: surface.textMuted, border: `1px solid ${surface.cardBorder}` }}>
          Cancel
        </button>
        <button type="button" onClick={onQuickExit} style={{ ...footerButton, background: surface.raised, color: surface.text, border: `1px solid ${surface.cardBorder}` }}>
          Quick Exit
        </button>
        <button
          type="button"
          disabled={report === null}
          onClick={() => report && onEnd(report.reason, report.subReason)}
          style={{
            ...footerButton,
            marginLeft: 'auto',
            border: 'none',
            background: report ? accents.emerald.base : surface.raised,
            color: report ? palette.white : surface.textFaint,
            cursor: report ? 'pointer' : 'not-allowed',
          }}
        >
          Continue
        </button>
      </footer>
    </section>
  );
}
