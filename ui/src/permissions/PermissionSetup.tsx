import { useEffect, useRef, useState, useSyncExternalStore, type CSSProperties, type ReactNode } from 'react';
import type { Logger } from '../ports';
import { accents, fonts, palette, radii, surface, type AccentName } from '../theme/tokens';
import { PermissionTracker, type PermissionApi } from './permission_tracker';
import { backendName, explanationLines, setupKind } from './platforms';
import './permissions.css';

/** How often an expanded card asks again while the user is in the system settings. */
export const PERMISSION_POLL_MS = 2_000;
/** The pause between a manual check's answer and the "not detected" box. */
export const NOT_DETECTED_DELAY_MS = 100;
/**
 * How often a Wayland card asks again while it is shown: the native side looks for the
 * desktop's backend once a minute too, so a desktop that becomes watchable (an extension
 * loaded at the next log-in) closes the card by itself.
 */
export const MONITOR_RECHECK_MS = 60_000;

export interface PermissionSetupProps {
  api: PermissionApi;
  /** Setup is done (granted, or the user proceeds anyway). */
  onComplete(): void;
  /** The user skipped setup for this run. */
  onSkip(): void;
  /** The card grew (the user opened the settings) or shrank back: the host resizes the window. */
  onExpandedChange?(expanded: boolean): void;
  logger?: Logger;
}

/** Guides the user until app monitoring can work, or lets them go on without it. */
export function PermissionSetup({ api, onComplete, onSkip, onExpandedChange, logger }: PermissionSetupProps) {
  const [tracker] = useState(() => new PermissionTracker(api, logger));
  const view = useSyncExternalStore(tracker.subscribe, tracker.getSnapshot);
  const [expanded, setExpanded] = useState(false);
  const [checking, setChecking] = useState(false);
  const [notDetected, setNotDetected] = useState(false);
  const [stepRunning, setStepRunning] = useState(false);
  const [stepError, setStepError] = useState<string | null>(null);
  const notDetectedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const callbacks = useRef({ onComplete, onExpandedChange });
  callbacks.current = { onComplete, onExpandedChange };
  const completed = useRef(false);

  useEffect(() => {
    tracker.start();
    return () => {
      if (notDetectedTimer.current !== null) clearTimeout(notDetectedTimer.current);
    };
  }, [tracker]);

  // Granted needs nothing from the user: the screen completes by itself.
  useEffect(() => {
    if (view.isGranted && !view.isLoading && !completed.current) {
      completed.current = true;
      callbacks.current.onComplete();
    }
  }, [view.isGranted, view.isLoading]);

  // Reported on change only: the host already sized the window for the first, small card.
  const reportedExpanded = useRef(expanded);
  useEffect(() => {
    if (reportedExpanded.current === expanded) return;
    reportedExpanded.current = expanded;
    callbacks.current.onExpandedChange?.(expanded);
  }, [expanded]);

  const monitor = view.permissionState?.monitor ?? null;
  const kind = setupKind(view.platform, monitor);
  const polling = expanded && kind === 'accessibility' && !view.isGranted;
  useEffect(() => {
    if (!polling) return;
    const timer = setInterval(() => void tracker.checkPermissions(), PERMISSION_POLL_MS);
    return () => clearInterval(timer);
  }, [polling, tracker]);
  const watchingDesktop = view.hasChecked && view.platform === 'linux-wayland' && !view.isGranted;
  useEffect(() => {
    if (!watchingDesktop) return;
    const timer = setInterval(() => void tracker.checkPermissions(), MONITOR_RECHECK_MS);
    return () => clearInterval(timer);
  }, [watchingDesktop, tracker]);

  const takeStep = async (action: string) => {
    setStepError(null);
    setStepRunning(true);
    const failure = await tracker.runStep(action);
    setStepRunning(false);
    setStepError(failure);
  };

  const openSettings = () => {
    setExpanded(true);
    void tracker.openSettings();
  };

  const checkAgain = async () => {
    setNotDetected(false);
    setChecking(true);
    const state = await tracker.checkPermissions();
    setChecking(false);
    if (notDetectedTimer.current !== null) clearTimeout(notDetectedTimer.current);
    notDetectedTimer.current = setTimeout(() => {
      notDetectedTimer.current = null;
      if (state?.allGranted !== true) setNotDetected(true);
    }, NOT_DETECTED_DELAY_MS);
  };

  const header = (
    <header style={styles.header}>
      <div>
        <h2 style={styles.heading}>Setup Required</h2>
        <div style={styles.platform}>
          <span aria-hidden="true">{view.platformIcon}</span> <span>{view.platformName}</span>
          {monitor && <span> · {backendName(monitor.backend)}</span>}
        </div>
      </div>
      <button type="button" className="qv-permission-button" style={styles.close} title="Close" aria-label="Close" onClick={onSkip}>
        ✕
      </button>
    </header>
  );

  let body: ReactNode;
  // Only the first answer is waited for with a spinner; later checks (the polled ones
  // included) keep the card in place so that its buttons never vanish under the pointer.
  if (!view.hasChecked) {
    body = (
      <div style={styles.loading} role="status">
        <Spinner size={28} />
        <span>Checking permissions...</span>
      </div>
    );
  } else if (view.isGranted) {
    body = (
      <>
        <Box accent="emerald">All set! You're ready to go.</Box>
        <button type="button" className="qv-permission-button" style={primary('emerald')} onClick={onComplete}>
          Continue
        </button>
      </>
    );
  } else if (kind === 'accessibility') {
    body = (
      <>
        <Box accent="amber" title="Accessibility Permission">
          Required to detect active apps
          <br />
          and block distractions.
        </Box>
        {expanded && (
          <ol style={styles.steps}>
            <li>Privacy &amp; Security → Accessibility</li>
            <li>Find &amp; enable "Quorvin"</li>
          </ol>
        )}
        {notDetected && (
          <Box accent="red">
            Permission not detected. If you've enabled it, try:
            <ul style={styles.tips}>
              <li>Make sure "Quorvin" is toggled ON</li>
              <li>Try clicking "Check Again" one more time</li>
            </ul>
            <button type="button" className="qv-permission-button" style={{ ...primary('emerald'), marginTop: 8 }} onClick={onComplete}>
              I've enabled it — Proceed Anyway
            </button>
          </Box>
        )}
        <button type="button" className="qv-permission-button" style={primary('amber')} onClick={openSettings}>
          Open System Settings
        </button>
        {expanded && (
          <button type="button" className="qv-permission-button" style={secondary} disabled={checking} onClick={() => void checkAgain()}>
            {checking ? (
              <>
                <Spinner size={14} /> Checking...
              </>
            ) : (
              "I've Enabled It — Check Again"
            )}
          </button>
        )}
        <button type="button" className="qv-permission-button" style={styles.skipLink} onClick={onSkip}>
          Skip for now (limited functionality)
        </button>
        {!expanded && <p style={styles.note}>Data stays on your device. Nothing is sent anywhere.</p>}
      </>
    );
  } else if (kind === 'desktop-step' && monitor?.stepAction) {
    const action = monitor.stepAction;
    body = (
      <>
        <Box accent="amber" title="One Step Needed" long>
          {explanationLines(kind, view.permissionState?.instructions).map((line) => (
            <div key={line}>{line}</div>
          ))}
        </Box>
        {stepError && (
          <Box accent="red" title="The step did not finish">
            {stepError}
          </Box>
        )}
        <button type="button" className="qv-permission-button" style={primary('amber')} disabled={stepRunning} onClick={() => void takeStep(action)}>
          {stepRunning ? (
            <>
              <Spinner size={14} /> Working...
            </>
          ) : (
            monitor.stepLabel ?? action
          )}
        </button>
        <button type="button" className="qv-permission-button" style={styles.skipLink} onClick={onSkip}>
          Skip for now (limited functionality)
        </button>
        <p style={styles.note}>Quorvin looks again every minute and closes this by itself once it can see your apps.</p>
      </>
    );
  } else {
    body = (
      <>
        <Box accent="amber" title="App Monitoring Unavailable" long>
          {explanationLines(kind, view.permissionState?.instructions).map((line) => (
            <div key={line}>{line}</div>
          ))}
        </Box>
        <p style={styles.note}>Sessions still run; apps and sites are not watched.</p>
        <button type="button" className="qv-permission-button" style={primary('amber')} onClick={onSkip}>
          Skip
        </button>
      </>
    );
  }

  return (
    <section className="qv-permission-card" style={styles.card} role="dialog" aria-label="Setup Required">
      {header}
      <div style={styles.body}>{body}</div>
    </section>
  );
}

function Spinner({ size }: { size: number }) {
  return (
    <span
      className="qv-permission-spinner"
      aria-hidden="true"
      style={{
        display: 'inline-block',
        width: size,
        height: size,
        boxSizing: 'border-box',
        borderRadius: '50%',
        border: `2px solid ${palette.zinc700}`,
        borderTopColor: palette.zinc100,
        verticalAlign: 'middle',
      }}
    />
  );
}

function Box({ accent, title, long, children }: { accent: AccentName; title?: string; long?: boolean; children: ReactNode }) {
  const colours = accents[accent];
  return (
    <div style={{ ...styles.box, background: colours.soft, borderColor: colours.border }}>
      {title && <div style={{ ...styles.boxTitle, color: colours.text }}>{title}</div>}
      {/* The desktop's own explanation can run long; it scrolls rather than push the
          card's buttons out of the window. */}
      <div style={long ? { ...styles.boxText, ...styles.longText } : styles.boxText} tabIndex={long ? 0 : undefined}>
        {children}
      </div>
    </div>
  );
}

function primary(accent: AccentName): CSSProperties {
  const colours = accents[accent];
  return { ...button, background: colours.base, borderColor: colours.base, color: palette.zinc950 };
}

const button: CSSProperties = {
  width: '100%',
  padding: '9px 0',
  borderRadius: radii.control,
  borderWidth: 1,
  borderStyle: 'solid',
  fontFamily: fonts.body,
  fontSize: 14,
  fontWeight: 700,
  cursor: 'pointer',
};

const secondary: CSSProperties = { ...button, background: surface.raised, borderColor: surface.cardBorder, color: surface.text };

const styles: Record<string, CSSProperties> = {
  card: {
    width: 400,
    maxWidth: '100%',
    boxSizing: 'border-box',
    margin: '0 auto',
    padding: '16px 18px',
    borderRadius: radii.panel,
    border: `1px solid ${surface.cardBorder}`,
    background: surface.panel,
    color: surface.text,
    fontFamily: fonts.body,
    boxShadow: `0 24px 60px ${surface.backdrop}`,
  },
  header: { display: 'flex', justifyContent: 'space-between', alignItems: 'flex-start', marginBottom: 10 },
  heading: { margin: 0, fontSize: 19, fontWeight: 700 },
  platform: { marginTop: 3, fontSize: 12, color: surface.textMuted },
  close: {
    width: 28,
    height: 28,
    borderRadius: radii.pill,
    border: 'none',
    background: 'transparent',
    color: surface.textMuted,
    fontSize: 14,
    cursor: 'pointer',
  },
  body: { display: 'flex', flexDirection: 'column', gap: 8 },
  loading: { display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 12, padding: '28px 0', fontSize: 13, color: surface.textMuted },
  box: { padding: '10px 14px', borderRadius: radii.card, borderWidth: 1, borderStyle: 'solid' },
  boxTitle: { fontSize: 14, fontWeight: 700, marginBottom: 4 },
  boxText: { fontSize: 12.5, lineHeight: 1.4, color: palette.zinc200 },
  longText: { maxHeight: 140, overflowY: 'auto' },
  steps: { margin: 0, paddingLeft: 22, fontSize: 13, lineHeight: 1.7, color: palette.zinc300 },
  tips: { margin: '6px 0 0', paddingLeft: 18 },
  skipLink: {
    alignSelf: 'center',
    padding: '4px 8px',
    border: 'none',
    background: 'transparent',
    color: surface.textMuted,
    fontFamily: fonts.body,
    fontSize: 12,
    textDecoration: 'underline',
    cursor: 'pointer',
  },
  note: { margin: 0, textAlign: 'center', fontSize: 11, color: surface.textFaint },
};
