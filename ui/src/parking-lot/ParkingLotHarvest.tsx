import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { errorText, type Logger } from '../ports';
import * as chrome from '../summary/panel_chrome';
import '../summary/panel.css';
import { accents, fonts, radii, surface } from '../theme/tokens';
import type { ParkingLotEntry } from './parking_lot_cache';
import {
  applyHarvest,
  categoryLabel,
  chooseAction,
  chooseCategory,
  decisionFor,
  HARVEST_ACTIONS,
  HARVEST_CATEGORIES,
  HARVEST_TAGS,
  harvestDecisions,
  harvestItems,
  toggleTag,
  type HarvestCommands,
  type HarvestDecision,
  type HarvestDrafts,
} from './harvest_rules';
import { CheckIcon, CopyIcon } from './icons';

export interface ParkingLotHarvestProps {
  /** The session just ended: only its items are offered. Null offers every open item. */
  sessionId: string | null;
  /** The cache's items as of the last refresh; the panel refreshes once when it opens. */
  items: readonly ParkingLotEntry[];
  commands: HarvestCommands;
  logger: Logger;
  /** "Skip", the close cross, and the end of a completed harvest. */
  onClose(): void;
  /** After every decision went through, with all of them, just before `onClose`. */
  onComplete?(decisions: HarvestDecision[]): void;
  /** Writes to the system clipboard; the browser's clipboard when not given. */
  copyText?(text: string): Promise<void>;
}

const FRAME = chrome.cardFrame(640, 720);
const COPIED_MS = 2000;

function systemCopy(text: string): Promise<void> {
  return navigator.clipboard.writeText(text);
}

/** Sorting the session's parked thoughts: a category, tags and what happens to each. */
export function ParkingLotHarvest({ sessionId, items, commands, logger, onClose, onComplete, copyText = systemCopy }: ParkingLotHarvestProps) {
  const [list, setList] = useState(() => harvestItems(items, sessionId));
  const [drafts, setDrafts] = useState<HarvestDrafts>({});
  const [applying, setApplying] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [copiedId, setCopiedId] = useState<string | null>(null);
  // Once a harvest has started the list is what remains to apply, not what the cache holds.
  const started = useRef(false);
  const appliedSoFar = useRef<HarvestDecision[]>([]);

  useEffect(() => {
    let current = true;
    void commands.refresh().then((entries) => {
      if (current && !started.current) setList(harvestItems(entries, sessionId));
    });
    return () => {
      current = false;
    };
    // Once on opening and again for another session; the commands object may be rebuilt freely.
  }, [sessionId]);

  useEffect(() => {
    if (copiedId === null) return;
    const timer = setTimeout(() => setCopiedId(null), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copiedId]);

  const copy = async (item: ParkingLotEntry) => {
    try {
      await copyText(item.text);
      setCopiedId(item.id);
    } catch (error) {
      logger.error('[v0] Failed to copy to clipboard', error);
    }
  };

  const complete = async () => {
    if (applying) return;
    started.current = true;
    setApplying(true);
    setFailure(null);
    const decisions = harvestDecisions(list, drafts);
    const outcome = await applyHarvest(decisions, commands);
    appliedSoFar.current.push(...outcome.applied);
    if (outcome.failed) {
      logger.error('Failed to process harvested items:', outcome.failed.error);
      // What went through stays done; the rest stays on screen for another try or a skip.
      const remaining = new Set([outcome.failed.decision.id, ...outcome.notApplied.map((d) => d.id)]);
      const failedItem = list.find((item) => item.id === outcome.failed!.decision.id);
      setList(list.filter((item) => remaining.has(item.id)));
      setFailure(
        `Couldn't save "${failedItem?.text ?? outcome.failed.decision.id}" (${errorText(outcome.failed.error)}). ` +
          `${outcome.applied.length} saved; the ${remaining.size} below were not. Try again or skip.`,
      );
      setApplying(false);
      return;
    }
    onComplete?.([...appliedSoFar.current]);
    onClose();
  };

  return (
    <section className="post-panel" style={chrome.card(FRAME, 'emerald')} aria-label="Parking Lot Harvest">
      <header style={chrome.header}>
        <div>
          <h2 style={chrome.title()}>Parking Lot Harvest</h2>
          <p style={chrome.subtitle}>Categorize and decide what to do with items from this session.</p>
        </div>
        <button
          type="button"
          className="post-panel-button"
          style={chrome.closeButton}
          title="Close"
          aria-label="Close"
          disabled={applying}
          onClick={onClose}
        >
          ✕
        </button>
      </header>

      <div className="post-panel-body" style={chrome.body}>
        {failure !== null && (
          <p role="alert" style={chrome.errorLine} title={failure}>
            {failure}
          </p>
        )}
        {list.length === 0 ? (
          <p style={styles.empty}>No items to harvest. You stayed focused!</p>
        ) : (
          <ul style={styles.list}>
            {list.map((item) => {
              const decision = decisionFor(drafts, item.id);
              const chosenAction = HARVEST_ACTIONS.find((a) => a.value === decision.action);
              return (
                <li key={item.id} style={chrome.section} aria-label={item.text}>
                  <div style={styles.itemHead}>
                    <span style={styles.itemText}>{item.text}</span>
                    <button
                      type="button"
                      className="post-panel-button"
                      style={styles.copyButton(copiedId === item.id)}
                      title="Copy to clipboard"
                      aria-label="Copy to clipboard"
                      onClick={() => void copy(item)}
                    >
                      {copiedId === item.id ? <CheckIcon /> : <CopyIcon />}
                    </button>
                  </div>

                  <Group label="Category">
                    {HARVEST_CATEGORIES.map((category) => (
                      <button
                        key={category}
                        type="button"
                        aria-pressed={decision.category === category}
                        style={chrome.choiceButton(decision.category === category, 'emerald')}
                        onClick={() => setDrafts((d) => chooseCategory(d, item.id, category))}
                      >
                        {categoryLabel(category)}
                      </button>
                    ))}
                  </Group>

                  <Group label="Tags (Optional)">
                    {HARVEST_TAGS.map((tag) => (
                      <button
                        key={tag}
                        type="button"
                        aria-pressed={decision.tags.includes(tag)}
                        style={chrome.choiceButton(decision.tags.includes(tag), 'cyan')}
                        onClick={() => setDrafts((d) => toggleTag(d, item.id, tag))}
                      >
                        {tag}
                      </button>
                    ))}
                  </Group>

                  <Group label="Action">
                    {HARVEST_ACTIONS.map((action) => (
                      <button
                        key={action.value}
                        type="button"
                        title={action.tooltip}
                        aria-pressed={decision.action === action.value}
                        style={chrome.choiceButton(decision.action === action.value, action.accent)}
                        onClick={() => setDrafts((d) => chooseAction(d, item.id, action.value))}
                      >
                        {action.label}
                      </button>
                    ))}
                  </Group>
                  {chosenAction && (
                    <p style={{ ...styles.chosenLine, color: accents[chosenAction.accent].text }}>{chosenAction.chosenLine}</p>
                  )}
                </li>
              );
            })}
          </ul>
        )}
      </div>

      <footer style={chrome.footer}>
        <button type="button" className="post-panel-button" style={chrome.secondaryButton} disabled={applying} onClick={onClose}>
          Skip
        </button>
        <button
          type="button"
          className="post-panel-button"
          style={chrome.primaryButton('emerald', applying)}
          disabled={applying}
          onClick={() => void complete()}
        >
          Complete Harvest
        </button>
      </footer>
    </section>
  );
}

function Group({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div role="group" aria-label={label} style={styles.group}>
      <span style={styles.groupLabel}>{label}</span>
      <div style={styles.choices}>{children}</div>
    </div>
  );
}

const styles = {
  empty: { margin: '40px 0', textAlign: 'center', fontSize: 14, color: accents.emerald.text } satisfies CSSProperties,
  list: { display: 'flex', flexDirection: 'column', gap: 12, margin: 0, padding: 0, listStyle: 'none' } satisfies CSSProperties,
  itemHead: { display: 'flex', alignItems: 'flex-start', justifyContent: 'space-between', gap: 10 } satisfies CSSProperties,
  itemText: {
    flex: '1 1 auto',
    minWidth: 0,
    fontSize: 14.5,
    fontWeight: 600,
    lineHeight: 1.45,
    color: surface.text,
    overflowWrap: 'anywhere',
    userSelect: 'text',
  } satisfies CSSProperties,
  copyButton: (copied: boolean): CSSProperties => ({
    width: 30,
    height: 30,
    flexShrink: 0,
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'center',
    padding: 0,
    borderRadius: radii.control,
    border: `1px solid ${copied ? accents.emerald.border : surface.cardBorder}`,
    background: copied ? accents.emerald.soft : surface.raised,
    color: copied ? accents.emerald.text : surface.textMuted,
    fontSize: 14,
    cursor: 'pointer',
  }),
  group: { marginTop: 12 } satisfies CSSProperties,
  groupLabel: {
    display: 'block',
    marginBottom: 6,
    fontSize: 12.5,
    fontWeight: 600,
    color: surface.textMuted,
    fontFamily: fonts.body,
  } satisfies CSSProperties,
  choices: { display: 'flex', flexWrap: 'wrap', gap: 6 } satisfies CSSProperties,
  chosenLine: { margin: '8px 0 0', fontSize: 12.5 } satisfies CSSProperties,
};
