import { useState } from 'react';
import type { InstalledApp } from '../../api/records';
import { accents, palette, radii, surface } from '../../theme/tokens';
import { appCategoryIcon, filterApps } from './setup_rules';
import { setupStyles as s } from './setup_styles';

export interface AppsStepProps {
  apps: readonly InstalledApp[];
  chosen: readonly string[];
  onToggle(name: string): void;
}

const SEARCH_PLACEHOLDER = 'Search installed apps...';

export function AppsStep({ apps, chosen, onToggle }: AppsStepProps) {
  const [search, setSearch] = useState('');
  const [listOpen, setListOpen] = useState(false);
  const iconOf = (name: string) => appCategoryIcon(apps.find((app) => app.name === name)?.category);

  return (
    <>
      {/* The step opens on its heading: focusing the search would open the list at once. */}
      <h2 tabIndex={-1} data-autofocus="" style={{ ...s.stepTitle, outline: 'none' }}>
        Whitelist: Applications
      </h2>
      <p style={s.stepLead}>Which apps will help you win?</p>

      <div style={s.section}>
        <input
          type="search"
          aria-label={SEARCH_PLACEHOLDER}
          placeholder={SEARCH_PLACEHOLDER}
          style={s.input}
          value={search}
          onFocus={() => setListOpen(true)}
          onChange={(event) => {
            setSearch(event.target.value);
            setListOpen(true);
          }}
        />
        {listOpen && (
          <div style={{ border: `1px solid ${surface.cardBorder}`, borderRadius: radii.control, background: palette.zinc900, padding: 4 }}>
            <ul aria-label="Installed applications" style={{ listStyle: 'none', margin: 0, padding: 0 }}>
              {filterApps(apps, search).map((app, index) => {
                const isChosen = chosen.includes(app.name);
                return (
                  <li key={`${index}-${app.path}`}>
                    <button
                      type="button"
                      aria-pressed={isChosen}
                      style={{ ...s.choice(isChosen), width: '100%', display: 'flex', gap: 10, alignItems: 'center', border: 'none', padding: '8px 10px' }}
                      onClick={() => {
                        onToggle(app.name);
                        setSearch('');
                      }}
                    >
                      <span aria-hidden="true" style={{ width: 18, textAlign: 'center' }}>
                        {appCategoryIcon(app.category)}
                      </span>
                      <span style={{ color: surface.text }}>{app.name}</span>
                      {app.category && (
                        <>
                          {' '}
                          <span style={{ fontSize: 11, color: surface.textFaint }}>{app.category}</span>
                        </>
                      )}
                      {isChosen && (
                        <span aria-hidden="true" style={{ marginLeft: 'auto', color: accents.emerald.text }}>
                          ✓
                        </span>
                      )}
                    </button>
                  </li>
                );
              })}
            </ul>
            <button type="button" style={{ ...s.secondary, border: 'none', width: '100%', fontSize: 12 }} onClick={() => setListOpen(false)}>
              Close list
            </button>
          </div>
        )}
      </div>

      {chosen.length > 0 && (
        <ul aria-label="Whitelisted applications" style={{ ...s.row, listStyle: 'none', margin: '0 0 18px', padding: 0 }}>
          {chosen.map((name) => (
            <li
              key={name}
              style={{ display: 'flex', alignItems: 'center', gap: 6, padding: '4px 6px 4px 10px', borderRadius: radii.pill, background: accents.emerald.soft, border: `1px solid ${accents.emerald.border}`, fontSize: 13 }}
            >
              <span aria-hidden="true">{iconOf(name)}</span>
              <span>{name}</span>
              <button
                type="button"
                title={`Remove ${name}`}
                aria-label={`Remove ${name}`}
                style={{ border: 'none', background: 'transparent', color: surface.textMuted, cursor: 'pointer', fontSize: 14 }}
                onClick={() => onToggle(name)}
              >
                ×
              </button>
            </li>
          ))}
        </ul>
      )}

      <p style={s.hint}>{apps.length} apps found on your system</p>
    </>
  );
}
