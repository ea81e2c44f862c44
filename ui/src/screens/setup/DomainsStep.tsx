import { useId } from 'react';
import type { InstalledApp } from '../../api/records';
import { accents, radii, surface } from '../../theme/tokens';
import { DOMAIN_FIELDS, DOMAIN_PLACEHOLDERS, NO_BROWSER, domainExample } from './setup_rules';
import { setupStyles as s } from './setup_styles';
import { onRadioGroupKeyDown, radioProps } from '../common/radio_group';

/** What the domain step says when no browser companion has reported a tab. */
const COMPANION_NOTE_PARTS = [
  'Quorvin sees websites through its browser companion, and no browser has reported to it yet. Install it with ',
  'quorvin --install-browser-companion',
  ', then load the extension in your browser (the README says how).',
] as const;
export const COMPANION_NOTE = COMPANION_NOTE_PARTS.join('');

/**
 * What the domain step says when a browser was in front and its companion never reported:
 * the extension is not loaded there, or that browser runs with its own profile folder and
 * finds no host manifest in it.
 */
export function unheardNoteParts(browser: string): readonly [string, string, string] {
  return [
    `${browser} was in front, but its browser companion has never reported. Load the extension in it; if you start it with its own --user-data-dir, run `,
    'quorvin --install-browser-companion --user-data-dir DIR',
    ' with that folder, then restart it.',
  ];
}

export interface DomainsStepProps {
  browsers: readonly InstalledApp[];
  browser: string;
  entries: readonly string[];
  onBrowser(name: string): void;
  onEntries(entries: string[]): void;
  /** No browser companion has reported a tab: the sites below would go unseen. */
  companionMissing?: boolean;
  /** A browser that was in front while no companion of it spoke. */
  unheardBrowser?: string | null;
}

export function DomainsStep({
  browsers,
  browser,
  entries,
  onBrowser,
  onEntries,
  companionMissing = false,
  unheardBrowser = null,
}: DomainsStepProps) {
  const note = unheardBrowser ? unheardNoteParts(unheardBrowser) : companionMissing ? COMPANION_NOTE_PARTS : null;
  const id = useId();
  const example = domainExample(entries);
  const setEntry = (index: number, text: string) => onEntries(entries.map((entry, i) => (i === index ? text : entry)));

  return (
    <>
      <h2 style={s.stepTitle}>Whitelist: Browser &amp; Domains</h2>
      <p style={s.stepLead}>Which browser and sites will you use?</p>

      <div style={s.section}>
        <span id={`${id}-browser`} style={s.label}>
          Browser
        </span>
        <div
          style={s.row}
          role="radiogroup"
          aria-labelledby={`${id}-browser`}
          onKeyDown={(event) => onRadioGroupKeyDown(event, (index) => onBrowser(browsers[index]?.name ?? NO_BROWSER))}
        >
          {browsers.length === 0 && <span style={s.muted}>Loading browsers...</span>}
          {browsers.map((entry, index) => (
            <button
              key={`${index}-${entry.path}`}
              type="button"
              {...radioProps(browser === entry.name)}
              style={s.choice(browser === entry.name)}
              onClick={() => onBrowser(entry.name)}
            >
              <span aria-hidden="true">🌐</span> {entry.name}
            </button>
          ))}
          <button type="button" {...radioProps(browser === NO_BROWSER)} style={s.choice(browser === NO_BROWSER)} onClick={() => onBrowser(NO_BROWSER)}>
            None
          </button>
        </div>
      </div>

      {browser !== NO_BROWSER && note && (
        <p
          role="note"
          style={{
            margin: '0 0 12px',
            padding: 10,
            borderRadius: radii.control,
            border: `1px solid ${accents.amber.border}`,
            background: accents.amber.soft,
            fontSize: 12,
            lineHeight: 1.45,
          }}
        >
          {note[0]}
          <code style={{ fontFamily: 'ui-monospace, "DejaVu Sans Mono", monospace', whiteSpace: 'nowrap' }}>{note[1]}</code>
          {note[2]}
        </p>
      )}

      {browser !== NO_BROWSER && (
        <div style={s.section} role="group" aria-labelledby={`${id}-domains`}>
          <span id={`${id}-domains`} style={s.label}>
            Allowed Domains
          </span>
          <span style={s.hint}>Enter domains — we'll match any URL containing them</span>
          {entries.map((entry, index) => (
            <div key={index} style={{ ...s.row, flexWrap: 'nowrap' }}>
              <input
                type="text"
                aria-label={`Domain ${index + 1}`}
                style={{ ...s.input, flex: 1 }}
                placeholder={DOMAIN_PLACEHOLDERS[index] ?? DOMAIN_PLACEHOLDERS[DOMAIN_PLACEHOLDERS.length - 1]}
                value={entry}
                onChange={(event) => setEntry(index, event.target.value)}
              />
              {entry.trim() !== '' && <span style={{ fontSize: 11, color: accents.emerald.text, whiteSpace: 'nowrap' }}>✓ matches /...</span>}
            </div>
          ))}
          {entries.length < DOMAIN_FIELDS.max && (
            <button
              type="button"
              title="Add another domain"
              aria-label="Add another domain"
              style={{ ...s.secondary, alignSelf: 'flex-start', padding: '4px 12px', fontSize: 16 }}
              onClick={() => onEntries([...entries, ''])}
            >
              +
            </button>
          )}
          {example && (
            <div style={{ padding: 10, borderRadius: radii.control, background: surface.card, fontSize: 12, display: 'flex', flexDirection: 'column', gap: 4 }}>
              <span style={{ color: surface.textMuted }}>Example: {example.entry} will allow:</span>
              {example.allowed.map((address) => (
                <span key={address} style={{ color: accents.emerald.text }}>
                  ✓ {address}
                </span>
              ))}
              <span style={{ color: accents.red.text }}>✗ {example.refused}</span>
            </div>
          )}
        </div>
      )}
    </>
  );
}
