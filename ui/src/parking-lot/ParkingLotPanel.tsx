import { useCallback, useEffect, useRef, useState, type CSSProperties, type KeyboardEvent, type Ref } from 'react';
import type { ItemStatus } from '../api/records';
import { errorText, type Logger } from '../ports';
import * as chrome from '../summary/panel_chrome';
import '../summary/panel.css';
import { accents, fonts, palette, radii, surface } from '../theme/tokens';
import type { ParkingLotCache, ParkingLotEntry } from './parking_lot_cache';
import {
  capturedText,
  isItemStatus,
  NO_PENDING,
  statusAccent,
  statusOf,
  STATUS_OPTIONS,
  visibleItems,
  withRemoved,
  withStatus,
  type PendingChanges,
} from './parking_lot_rules';
import { BinIcon, PencilIcon } from './icons';
import './parking_lot.css';

/** The cache operations the panel issues; the page's `ParkingLotCache` provides them. */
export type ParkingLotPanelCommands = Pick<ParkingLotCache, 'add' | 'editText' | 'setStatus' | 'complete' | 'delete'>;

export interface ParkingLotPanelProps {
  /** The cache's items (re-rendered whenever the cache refreshes). */
  items: readonly ParkingLotEntry[];
  commands: ParkingLotPanelCommands;
  logger: Logger;
  onClose(): void;
  /** After every change that went through: the host refreshes what depends on the items. */
  onChanged?(): void;
  /** After an add went through, with the new item (e.g. to tie it to the running session). */
  onAdded?(item: ParkingLotEntry): void;
  /** Focus the capture field when the panel appears (default true). */
  autoFocus?: boolean;
  /** The capture field, for a host that focuses it from elsewhere (a global capture key). */
  inputRef?: Ref<HTMLInputElement>;
}

const FRAME = chrome.cardFrame(540, 640);

function assignRef<T>(ref: Ref<T> | undefined, value: T | null): void {
  if (typeof ref === 'function') ref(value);
  else if (ref) (ref as { current: T | null }).current = value;
}

/** Jot down and tend the thoughts parked during a session. */
export function ParkingLotPanel({ items, commands, logger, onClose, onChanged, onAdded, autoFocus = true, inputRef }: ParkingLotPanelProps) {
  const [draft, setDraft] = useState('');
  const [pending, setPending] = useState<PendingChanges>(NO_PENDING);
  const [editing, setEditing] = useState<{ id: string; text: string } | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const adding = useRef(false);
  const waiting = useRef<string[]>([]);
  const input = useRef<HTMLInputElement | null>(null);

  const setInput = useCallback(
    (element: HTMLInputElement | null) => {
      input.current = element;
      assignRef(inputRef, element);
    },
    [inputRef],
  );

  useEffect(() => {
    if (autoFocus) input.current?.focus();
    // Only when the panel appears.
  }, []);

  const fail = (what: string, logLine: string, error: unknown) => {
    logger.error(logLine, error);
    setFailure(`${what}: ${errorText(error)}`);
  };

  // Each entered thought leaves the field at once and waits its turn: they are added one
  // after the other, in the order entered, however fast the next one is typed.
  const add = () => {
    const text = capturedText(draft);
    if (text === null) return;
    setDraft('');
    waiting.current.push(text);
    if (!adding.current) void addWaiting();
  };

  const addWaiting = async () => {
    adding.current = true;
    try {
      for (let text = waiting.current.shift(); text !== undefined; text = waiting.current.shift()) {
        try {
          const item = await commands.add(text);
          setFailure(null);
          onAdded?.(item);
          onChanged?.();
        } catch (error) {
          // The thought goes back to the field for another try, unless something new is
          // being typed there; the failure line then names it.
          const failed = text;
          setDraft((current) => (current.trim() === '' ? failed : current));
          fail(`Couldn't add "${failed}"`, '[ParkingLot] Failed to add item:', error);
        }
      }
    } finally {
      adding.current = false;
    }
  };

  const changeStatus = async (id: string, status: ItemStatus) => {
    setFailure(null);
    try {
      if (status === 'done') {
        setPending((p) => withRemoved(p, id, true));
        await commands.complete(id);
      } else {
        setPending((p) => withStatus(p, id, status));
        await commands.setStatus(id, status);
        // The refreshed cache now carries the status, unless another pick is on its way.
        setPending((p) => (p.statuses.get(id) === status ? withStatus(p, id, null) : p));
      }
      onChanged?.();
    } catch (error) {
      setPending((p) => (status === 'done' ? withRemoved(p, id, false) : withStatus(p, id, null)));
      fail("Couldn't change the status", '[ParkingLot] Failed to change item status:', error);
    }
  };

  const remove = async (id: string) => {
    setFailure(null);
    setPending((p) => withRemoved(p, id, true));
    if (editing?.id === id) setEditing(null);
    try {
      await commands.delete(id);
      onChanged?.();
    } catch (error) {
      setPending((p) => withRemoved(p, id, false));
      fail("Couldn't delete the item", '[ParkingLot] Failed to delete item:', error);
    }
  };

  const saveEdit = async () => {
    if (!editing) return;
    const text = capturedText(editing.text);
    if (text === null) return;
    try {
      await commands.editText(editing.id, text);
      setEditing((current) => (current?.id === editing.id ? null : current));
      setFailure(null);
      onChanged?.();
    } catch (error) {
      // Edit mode stays open with what was typed.
      fail("Couldn't save the edit", '[ParkingLot] Failed to edit item:', error);
    }
  };

  const onDraftKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== 'Enter' || event.nativeEvent.isComposing) return;
    event.preventDefault();
    add();
  };

  const onEditKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.nativeEvent.isComposing) return;
    if (event.key === 'Enter') {
      event.preventDefault();
      void saveEdit();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      setEditing(null);
    }
  };

  const rows = visibleItems(items, pending);

  return (
    <section className="post-panel" style={chrome.card(FRAME, 'cyan')} aria-label="PARKING LOT">
      <header style={chrome.header}>
        <div>
          <h2 style={chrome.title('cyan')}>PARKING LOT</h2>
          <p style={chrome.subtitle}>manage your captured thoughts</p>
        </div>
        <button type="button" className="post-panel-button" style={chrome.closeButton} title="Close" aria-label="Close" onClick={onClose}>
          ✕
        </button>
      </header>

      <div style={styles.captureRow}>
        <input
          ref={setInput}
          type="text"
          style={styles.capture}
          value={draft}
          placeholder="Type a thought, task, or idea... (Press Enter)"
          aria-label="Type a thought, task, or idea... (Press Enter)"
          onChange={(event) => setDraft(event.target.value)}
          onKeyDown={onDraftKey}
        />
      </div>

      <div className="post-panel-body" style={chrome.body}>
        {failure !== null && (
          <p role="alert" style={chrome.errorLine} title={failure}>
            {failure}
          </p>
        )}
        {rows.length === 0 ? (
          <p style={styles.empty}>No items in parking lot yet</p>
        ) : (
          <>
            <h3 style={chrome.sectionHeading}>Your Items</h3>
            <ul style={styles.list}>
              {rows.map((item) => {
                const status = statusOf(item);
                const isEditing = editing?.id === item.id;
                return (
                  <li key={item.id} className="parking-row" style={styles.row}>
                    <select
                      aria-label={`Status of ${item.text}`}
                      style={styles.status(status)}
                      value={status}
                      onChange={(event) => {
                        if (isItemStatus(event.target.value)) void changeStatus(item.id, event.target.value);
                      }}
                    >
                      {STATUS_OPTIONS.map((option) => (
                        <option key={option.value} value={option.value}>
                          {option.label}
                        </option>
                      ))}
                    </select>
                    {isEditing ? (
                      <div style={styles.editRow}>
                        <input
                          type="text"
                          autoFocus
                          aria-label={`Text of ${item.text}`}
                          style={styles.editField}
                          value={editing.text}
                          onChange={(event) => setEditing({ id: item.id, text: event.target.value })}
                          onKeyDown={onEditKey}
                        />
                        <button type="button" style={styles.iconButton(accents.emerald.text)} title="Save" aria-label="Save" onClick={() => void saveEdit()}>
                          ✓
                        </button>
                        <button type="button" style={styles.iconButton(palette.zinc400)} title="Cancel" aria-label="Cancel" onClick={() => setEditing(null)}>
                          ✕
                        </button>
                      </div>
                    ) : (
                      <>
                        <span style={styles.text}>{item.text}</span>
                        <span className="parking-row-actions" style={styles.actions}>
                          <button
                            type="button"
                            style={styles.iconButton(palette.zinc300)}
                            title="Edit"
                            aria-label={`Edit ${item.text}`}
                            onClick={() => setEditing({ id: item.id, text: item.text })}
                          >
                            <PencilIcon />
                          </button>
                          <button
                            type="button"
                            style={styles.iconButton(accents.red.text)}
                            title="Delete"
                            aria-label={`Delete ${item.text}`}
                            onClick={() => void remove(item.id)}
                          >
                            <BinIcon />
                          </button>
                        </span>
                      </>
                    )}
                  </li>
                );
              })}
            </ul>
          </>
        )}
      </div>
    </section>
  );
}

const styles = {
  captureRow: { padding: '0 20px 12px', flexShrink: 0 } satisfies CSSProperties,
  capture: {
    boxSizing: 'border-box',
    width: '100%',
    height: 44,
    padding: '0 14px',
    borderRadius: radii.control,
    border: `1px solid ${accents.cyan.border}`,
    background: palette.zinc950,
    color: surface.text,
    fontFamily: fonts.body,
    fontSize: 14,
    boxShadow: `0 0 16px ${accents.cyan.soft}`,
    userSelect: 'text',
  } satisfies CSSProperties,
  empty: { margin: '28px 0', textAlign: 'center', fontSize: 13.5, color: surface.textFaint } satisfies CSSProperties,
  list: { display: 'flex', flexDirection: 'column', gap: 8, margin: 0, padding: 0, listStyle: 'none' } satisfies CSSProperties,
  row: {
    display: 'flex',
    alignItems: 'center',
    gap: 10,
    minHeight: 44,
    padding: '6px 8px 6px 10px',
    borderRadius: radii.control,
    background: surface.card,
    border: `1px solid ${surface.cardBorder}`,
  } satisfies CSSProperties,
  status: (status: ItemStatus): CSSProperties => {
    const accent = statusAccent(status);
    return {
      flexShrink: 0,
      height: 28,
      padding: '0 6px',
      borderRadius: radii.pill,
      border: `1px solid ${accent ? accents[accent].border : surface.cardBorder}`,
      background: accent ? accents[accent].soft : surface.raised,
      color: accent ? accents[accent].text : palette.zinc400,
      fontFamily: fonts.body,
      fontSize: 12,
      fontWeight: 600,
      cursor: 'pointer',
    };
  },
  text: {
    flex: '1 1 auto',
    minWidth: 0,
    fontSize: 13.5,
    lineHeight: 1.45,
    color: surface.text,
    overflowWrap: 'anywhere',
    userSelect: 'text',
  } satisfies CSSProperties,
  actions: { display: 'flex', gap: 4, flexShrink: 0 } satisfies CSSProperties,
  editRow: { flex: '1 1 auto', display: 'flex', alignItems: 'center', gap: 4, minWidth: 0 } satisfies CSSProperties,
  editField: {
    flex: '1 1 auto',
    minWidth: 0,
    height: 30,
    padding: '0 10px',
    borderRadius: radii.control,
    border: `1px solid ${accents.cyan.border}`,
    background: palette.zinc950,
    color: surface.text,
    fontFamily: fonts.body,
    fontSize: 13.5,
    userSelect: 'text',
  } satisfies CSSProperties,
  iconButton: (colour: string): CSSProperties => ({
    width: 28,
    height: 28,
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'center',
    padding: 0,
    borderRadius: radii.control,
    border: 'none',
    background: 'transparent',
    color: colour,
    fontSize: 14,
    cursor: 'pointer',
  }),
};
