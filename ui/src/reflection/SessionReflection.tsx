import { useEffect, useId, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import type { ReflectionObject, SessionRecord } from '../api/records';
import { errorText, type Logger } from '../ports';
import * as chrome from '../summary/panel_chrome';
import '../summary/panel.css';
import { accents, fonts, palette, radii, surface } from '../theme/tokens';
import {
  buildReflection,
  canSaveReflection,
  DEFAULT_CLOSING_ENERGY,
  ENERGY_SCALE,
  frictionPrompt,
  INITIAL_EXPANDED,
  reflectionSections,
  skippedReflection,
  toggleSection,
  type ReflectionSection,
} from './reflection_rules';

export interface SessionReflectionProps {
  /** The ended session; without one nothing is drawn. */
  record: SessionRecord | null;
  /** "save_reflection". */
  saveReflection(reflection: ReflectionObject): Promise<unknown>;
  /** Milliseconds since the epoch, for `createdAt`. */
  now(): number;
  logger: Logger;
  /** A reflection was saved. */
  onComplete(reflection: ReflectionObject): void;
  /** Skipped (a skipped reflection was stored, or its save failed and was logged). */
  onClose(): void;
}

const FRAME = chrome.cardFrame(600, 640);
const FOCUS_DELAY_MS = 100;

/** The debrief after the summary. Its answers start empty for every session it is shown for. */
export function SessionReflection(props: SessionReflectionProps) {
  props.logger.log('[v0] Rendering SessionReflectionPanel');
  if (!props.record) {
    props.logger.log('[v0] SessionReflectionPanel: No session provided');
    return null;
  }
  return <ReflectionCard key={props.record.sessionId} {...props} record={props.record} />;
}

type Busy = 'save' | 'skip' | null;

function ReflectionCard({ record, saveReflection, now, logger, onComplete, onClose }: SessionReflectionProps & { record: SessionRecord }) {
  const [whatWentWell, setWhatWentWell] = useState('');
  const [frictionNotes, setFrictionNotes] = useState('');
  const [closingEnergy, setClosingEnergy] = useState(DEFAULT_CLOSING_ENERGY);
  const [expanded, setExpanded] = useState(INITIAL_EXPANDED);
  const [busy, setBusy] = useState<Busy>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const firstAnswer = useRef<HTMLTextAreaElement>(null);
  const ids = useId();

  useEffect(() => {
    logger.log('[v0] Reflection panel mounted, focusing textarea');
    const timer = setTimeout(() => firstAnswer.current?.focus(), FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
    // Once per panel: a new logger object from the host is no new mount.
  }, []);

  const sections = reflectionSections(record);
  const saveAllowed = canSaveReflection(whatWentWell) && busy === null;

  const save = async () => {
    if (!saveAllowed) return;
    const reflection = buildReflection(record, { whatWentWell, frictionNotes, closingEnergy }, now());
    logger.log('[v0] Saving reflection:', reflection);
    setBusy('save');
    setFailure(null);
    try {
      await saveReflection(reflection);
    } catch (error) {
      // The answers stay on screen so that the user can try again or skip.
      logger.error('Failed to save reflection:', error);
      setFailure(errorText(error));
      setBusy(null);
      return;
    }
    setBusy(null);
    onComplete(reflection);
  };

  const skip = async () => {
    if (busy !== null) return;
    setBusy('skip');
    try {
      await saveReflection(skippedReflection(record.sessionId, now()));
    } catch (error) {
      logger.error('Failed to save skipped reflection:', error);
    }
    setBusy(null);
    onClose();
  };

  const body = (section: ReflectionSection): ReactNode => {
    switch (section.key) {
      case 'wentWell':
        return (
          <textarea
            ref={firstAnswer}
            aria-labelledby={`${ids}-wentWell`}
            style={styles.textarea}
            value={whatWentWell}
            placeholder="What worked? What surprised you? What would you repeat?"
            onChange={(event) => setWhatWentWell(event.target.value)}
          />
        );
      case 'friction':
        return (
          <>
            <p style={styles.prompt}>{frictionPrompt(record)}</p>
            <textarea
              aria-labelledby={`${ids}-friction`}
              style={styles.textarea}
              value={frictionNotes}
              placeholder="Distractions, interruptions, unclear goals, fatigue..."
              onChange={(event) => setFrictionNotes(event.target.value)}
            />
          </>
        );
      case 'energy':
        return (
          <div style={styles.energyRow} role="group" aria-labelledby={`${ids}-energy`}>
            {ENERGY_SCALE.map((level) => {
              const chosen = level.value === closingEnergy;
              return (
                <button
                  key={level.value}
                  type="button"
                  className="post-panel-button"
                  aria-pressed={chosen}
                  style={styles.energyButton(chosen)}
                  onClick={() => setClosingEnergy(level.value)}
                >
                  <span style={styles.energyEmoji} aria-hidden="true">
                    {level.emoji}
                  </span>
                  <span>{level.label}</span>
                </button>
              );
            })}
          </div>
        );
    }
  };

  return (
    <section className="post-panel" style={chrome.card(FRAME, 'emerald')} aria-label="DEBRIEF">
      <header style={chrome.header}>
        <div>
          <h2 style={chrome.title('emerald')}>DEBRIEF</h2>
          <p style={chrome.subtitle}>Let's capture what happened while it's fresh.</p>
        </div>
        <button
          type="button"
          className="post-panel-button"
          style={chrome.closeButton}
          title="Close"
          aria-label="Close"
          disabled={busy !== null}
          onClick={() => void skip()}
        >
          ✕
        </button>
      </header>

      <div className="post-panel-body" style={chrome.body}>
        {sections.map((section) => {
          const open = expanded[section.key];
          const colour = section.key === 'friction' ? accents.amber.text : surface.text;
          return (
            <div key={section.key} style={chrome.section}>
              <button
                id={`${ids}-${section.key}`}
                type="button"
                aria-expanded={open}
                style={{ ...styles.toggle, color: colour }}
                onClick={() => setExpanded((current) => toggleSection(current, section.key))}
              >
                <span>
                  <span style={styles.number}>{section.number}</span>
                  {section.question}
                </span>
                <span aria-hidden="true" style={styles.arrow}>
                  {open ? '▼' : '▶'}
                </span>
              </button>
              {open && (
                <div className="post-panel-reveal" style={styles.sectionBody}>
                  {body(section)}
                </div>
              )}
            </div>
          );
        })}
        {failure !== null && (
          <p role="alert" style={chrome.errorLine} title={failure}>
            Couldn't save your reflection ({failure}). Try again, or skip.
          </p>
        )}
      </div>

      <footer style={chrome.footer}>
        <button
          type="button"
          className="post-panel-button"
          style={chrome.secondaryButton}
          disabled={busy !== null}
          onClick={() => void skip()}
        >
          Skip
        </button>
        <button
          type="button"
          className="post-panel-button"
          style={chrome.primaryButton('emerald', !saveAllowed)}
          disabled={!saveAllowed}
          onClick={() => void save()}
        >
          Save Reflection
        </button>
      </footer>
    </section>
  );
}

const styles = {
  toggle: {
    width: '100%',
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'space-between',
    gap: 12,
    padding: 0,
    border: 'none',
    background: 'transparent',
    fontFamily: fonts.body,
    fontSize: 14.5,
    fontWeight: 600,
    textAlign: 'left',
    cursor: 'pointer',
  } satisfies CSSProperties,
  number: { fontFamily: fonts.mono, fontWeight: 700 } satisfies CSSProperties,
  arrow: { fontSize: 11, color: surface.textMuted } satisfies CSSProperties,
  sectionBody: { marginTop: 12 } satisfies CSSProperties,
  prompt: { margin: '0 0 10px', fontSize: 13, lineHeight: 1.45, color: accents.amber.text } satisfies CSSProperties,
  textarea: {
    boxSizing: 'border-box',
    width: '100%',
    minHeight: 96,
    resize: 'vertical',
    padding: '10px 12px',
    borderRadius: radii.control,
    border: `1px solid ${surface.cardBorder}`,
    background: palette.zinc950,
    color: surface.text,
    fontFamily: fonts.body,
    fontSize: 13.5,
    lineHeight: 1.5,
    userSelect: 'text',
  } satisfies CSSProperties,
  energyRow: { display: 'grid', gridTemplateColumns: 'repeat(5, 1fr)', gap: 8 } satisfies CSSProperties,
  energyButton: (chosen: boolean): CSSProperties => ({
    display: 'flex',
    flexDirection: 'column',
    alignItems: 'center',
    gap: 4,
    padding: '10px 4px',
    borderRadius: radii.control,
    border: `1px solid ${chosen ? accents.emerald.border : surface.cardBorder}`,
    background: chosen ? accents.emerald.soft : surface.raised,
    boxShadow: chosen ? `0 0 14px ${accents.emerald.soft}` : 'none',
    color: chosen ? accents.emerald.text : palette.zinc400,
    fontFamily: fonts.body,
    fontSize: 12,
    fontWeight: 600,
    cursor: 'pointer',
  }),
  energyEmoji: { fontSize: 24, lineHeight: 1 } satisfies CSSProperties,
};
