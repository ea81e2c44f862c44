import { useEffect, useId, useRef, useState } from 'react';
import type { CSSProperties, KeyboardEvent } from 'react';
import { accents, fonts, palette, radii, surface } from '../../theme/tokens';

export interface DropdownOption<T> {
  value: T;
  label: string;
  icon?: string;
  description?: string;
}

export interface DropdownProps<T> {
  options: readonly DropdownOption<T>[];
  /** The chosen value; null or a value without an option shows the placeholder. */
  value: T | null;
  onChange(value: T): void;
  /** Shown while nothing is chosen. */
  placeholder?: string;
  /** Id of a visible label; the button is then named by that label followed by its own text. */
  labelledBy?: string;
  disabled?: boolean;
}

const styles = {
  root: { position: 'relative', fontFamily: fonts.body } as CSSProperties,
  trigger: {
    width: '100%',
    display: 'flex',
    alignItems: 'center',
    gap: 8,
    padding: '10px 12px',
    borderRadius: radii.control,
    border: `1px solid ${surface.cardBorder}`,
    background: surface.raised,
    color: surface.text,
    font: 'inherit',
    fontSize: 14,
    cursor: 'pointer',
    textAlign: 'left',
  } as CSSProperties,
  caret: { marginLeft: 'auto', color: surface.textMuted } as CSSProperties,
  list: {
    position: 'absolute',
    zIndex: 10,
    top: 'calc(100% + 4px)',
    left: 0,
    right: 0,
    display: 'flex',
    flexDirection: 'column',
    padding: 4,
    borderRadius: radii.control,
    border: `1px solid ${surface.cardBorder}`,
    background: palette.zinc900,
    boxShadow: '0 8px 24px rgba(0, 0, 0, 0.6)',
  } as CSSProperties,
  option: (chosen: boolean): CSSProperties => ({
    display: 'flex',
    alignItems: 'center',
    gap: 8,
    padding: '8px 10px',
    borderRadius: radii.control - 4,
    border: 'none',
    background: chosen ? accents.emerald.soft : 'transparent',
    color: surface.text,
    font: 'inherit',
    fontSize: 14,
    cursor: 'pointer',
    textAlign: 'left',
  }),
  description: { display: 'block', fontSize: 12, color: surface.textMuted } as CSSProperties,
  check: { marginLeft: 'auto', color: accents.emerald.text } as CSSProperties,
};

/** A button that opens a list of options; closes on a choice, on Escape or on a press outside it. */
export function Dropdown<T>({ options, value, onChange, placeholder = 'Select...', labelledBy, disabled }: DropdownProps<T>) {
  const [open, setOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const optionRefs = useRef<Array<HTMLButtonElement | null>>([]);
  const id = useId();
  const listId = `${id}-list`;
  const triggerId = `${id}-trigger`;
  const chosenIndex = options.findIndex((option) => Object.is(option.value, value));
  const chosen = chosenIndex >= 0 ? options[chosenIndex] : undefined;

  useEffect(() => {
    if (!open) return;
    const onMouseDown = (event: MouseEvent) => {
      if (!rootRef.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onMouseDown);
    return () => document.removeEventListener('mousedown', onMouseDown);
  }, [open]);

  // Opening moves focus to the chosen option (or the first) so the arrow keys work at once.
  useEffect(() => {
    if (open) optionRefs.current[Math.max(chosenIndex, 0)]?.focus();
    // Only on opening: a choice closes the list anyway.
  }, [open]);

  const close = () => {
    setOpen(false);
    triggerRef.current?.focus();
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (!open) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      close();
      return;
    }
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    event.preventDefault();
    const current = optionRefs.current.findIndex((el) => el === document.activeElement);
    const step = event.key === 'ArrowDown' ? 1 : -1;
    const next = current < 0 ? 0 : (current + step + options.length) % options.length;
    optionRefs.current[next]?.focus();
  };

  return (
    <div ref={rootRef} style={styles.root} onKeyDown={onKeyDown}>
      <button
        ref={triggerRef}
        id={triggerId}
        type="button"
        style={styles.trigger}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        aria-labelledby={labelledBy ? `${labelledBy} ${triggerId}` : undefined}
        disabled={disabled}
        onClick={() => setOpen((was) => !was)}
      >
        {chosen ? (
          <>
            {chosen.icon && <span aria-hidden="true">{chosen.icon}</span>}
            <span>{chosen.label}</span>
          </>
        ) : (
          <span style={{ color: surface.textMuted }}>{placeholder}</span>
        )}
        <span aria-hidden="true" style={styles.caret}>
          {open ? '▴' : '▾'}
        </span>
      </button>
      {open && (
        <div id={listId} role="listbox" style={styles.list} aria-labelledby={labelledBy}>
          {options.map((option, index) => {
            const isChosen = index === chosenIndex;
            const labelId = `${id}-option-${index}`;
            return (
              <button
                key={index}
                ref={(el) => {
                  optionRefs.current[index] = el;
                }}
                type="button"
                role="option"
                aria-selected={isChosen}
                aria-labelledby={labelId}
                aria-describedby={option.description ? `${labelId}-description` : undefined}
                style={styles.option(isChosen)}
                onClick={() => {
                  onChange(option.value);
                  close();
                }}
              >
                {option.icon && <span aria-hidden="true">{option.icon}</span>}
                <span>
                  <span id={labelId}>{option.label}</span>
                  {option.description && (
                    <span id={`${labelId}-description`} style={styles.description}>
                      {option.description}
                    </span>
                  )}
                </span>
                {isChosen && (
                  <span aria-hidden="true" style={styles.check}>
                    ✓
                  </span>
                )}
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}
