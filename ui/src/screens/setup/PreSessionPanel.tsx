import { useEffect, useId, useRef, useState } from 'react';
import type { InstalledApp } from '../../api/records';
import type { ParkingLotEntry } from '../../parking-lot/parking_lot_cache';
import type { Logger } from '../../ports';
import type { SetupPrefill } from '../../controller/controller_state';
import type { SessionMode } from '../../scoring/types';
import { AppsStep } from './AppsStep';
import { ConfiguringView } from './ConfiguringView';
import { DomainsStep } from './DomainsStep';
import { GroundingStep } from './GroundingStep';
import { ParkingLotStep } from './ParkingLotStep';
import { SessionTypeStep } from './SessionTypeStep';
import { VictoryStep } from './VictoryStep';
import {
  DOMAIN_FIELDS,
  DURATION,
  GROUNDING,
  INITIAL_PREPARATION_MINUTES,
  buildSetupResult,
  canAdvance,
  chooseBrowser,
  initialParkingLotSelection,
  nextStep,
  offeredSessionTypes,
  previousStep,
  stepTotal,
  toggleName,
  toggleParkingLotItem,
} from './setup_rules';
import type { SessionType, SetupResult } from './setup_rules';
import { setupStyles as s } from './setup_styles';
import { useConfiguringSequence } from './use_configuring_sequence';
import { useStepFocus } from '../focus';
import './setup.css';

export type { SessionType, SetupResult } from './setup_rules';
export { toStartSessionConfig } from './setup_rules';

export interface PreSessionPanelProps {
  api: { getSystemApps(): Promise<InstalledApp[]>; getSystemBrowsers(): Promise<InstalledApp[]> };
  /** The parking-lot cache as it is when the panel opens; read once. */
  parkingLot: readonly ParkingLotEntry[];
  logger: Logger;
  onStart(result: SetupResult): void;
  onClose(): void;
  /** Whether the browser companion has reported (Linux); null or left out where none is needed. */
  companion?: () => Promise<{ reported: boolean; unheardBrowser?: string | null } | null | undefined>;
  /** Mode, length and intention to start from (`quorvin start`); the user still confirms each step. */
  prefill?: SetupPrefill | null;
}

/** The length asked for when the slider offers it, else the slider's own start. */
function prefillMinutes(prefill: SetupPrefill | null | undefined): number {
  const minutes = prefill?.minutes;
  if (minutes === undefined || !Number.isInteger(minutes)) return DURATION.initial;
  if (minutes < DURATION.min || minutes > DURATION.max || minutes % DURATION.step !== 0) return DURATION.initial;
  return minutes;
}

/** The wizard that prepares a session; its values live only while it is open. */
export function PreSessionPanel({ api, parkingLot, logger, onStart, onClose, companion, prefill }: PreSessionPanelProps) {
  // The cache may refresh while the panel is open; the wizard keeps what it saw on opening.
  const [items] = useState(() => [...parkingLot]);
  const [step, setStep] = useState(1);
  const [sessionType, setSessionType] = useState<SessionType>('deep');
  const [selected, setSelected] = useState(() => initialParkingLotSelection(items));
  const [intention, setIntention] = useState(prefill?.intention ?? '');
  const [mode, setMode] = useState<SessionMode>(prefill?.mode ?? 'Zen');
  const [duration, setDuration] = useState<number>(prefillMinutes(prefill));
  const [apps, setApps] = useState<InstalledApp[]>([]);
  const [browsers, setBrowsers] = useState<InstalledApp[]>([]);
  const [whitelistedApps, setWhitelistedApps] = useState<string[]>([]);
  const [browser, setBrowser] = useState('');
  const [domainEntries, setDomainEntries] = useState<string[]>(() => Array(DOMAIN_FIELDS.initial).fill(''));
  const [preparationMinutes, setPreparationMinutes] = useState(INITIAL_PREPARATION_MINUTES);
  const [preparationActions, setPreparationActions] = useState<string[]>([]);
  const [grounding, setGrounding] = useState<number>(GROUNDING.initial);
  const [companionMissing, setCompanionMissing] = useState(false);
  const [unheardBrowser, setUnheardBrowser] = useState<string | null>(null);

  // Asked as the domain step opens, so that a browser that reported meanwhile counts.
  const onDomainStep = step === 4;
  useEffect(() => {
    if (!onDomainStep || !companion) return;
    let live = true;
    companion().then(
      (status) => {
        if (!live) return;
        setCompanionMissing(status?.reported === false);
        setUnheardBrowser(status?.unheardBrowser ?? null);
      },
      (error: unknown) => logger.error('[Setup] Failed to ask about the browser companion:', error),
    );
    return () => {
      live = false;
    };
  }, [onDomainStep, companion, logger]);

  const { configuring, start: startConfiguring } = useConfiguringSequence({
    api,
    logger,
    onApps: setApps,
    onBrowsers: (found) => {
      setBrowsers(found);
      setBrowser((current) => chooseBrowser(found, current));
    },
    onDone: () => setStep(3),
  });

  const titleId = useId();
  const panel = useRef<HTMLElement>(null);
  const body = useRef<HTMLDivElement>(null);
  useStepFocus(body, configuring ? 'configuring' : step, panel);
  const total = stepTotal(items.length);
  const nextEnabled = canAdvance({ step, sessionType, intention, selectedCount: selected.length });

  const next = () => {
    if (!nextEnabled) return;
    const target = nextStep(step, sessionType);
    if (target === 'configure') startConfiguring(mode);
    else setStep(target);
  };

  const complete = () =>
    onStart(
      buildSetupResult({
        sessionType,
        selectedParkingLotItems: selected,
        intention,
        mode,
        duration,
        whitelistedApps,
        browser,
        domainEntries,
        preparationMinutes,
        preparationActions,
        emotionalGrounding: grounding,
      }),
    );

  return (
    <section ref={panel} tabIndex={-1} className="setup-panel" style={s.card} aria-labelledby={titleId}>
      <header style={s.header}>
        <h1 id={titleId} style={s.title}>{configuring ? `CONFIGURING ${configuring.mode.toUpperCase()}` : 'PREPARE YOUR MIND'}</h1>
        <p style={s.subtitle}>{configuring ? 'Loading session parameters...' : `Step ${step} of ${total}`}</p>
        {!configuring && (
          <button type="button" title="Close" aria-label="Close" style={s.close} onClick={onClose}>
            ×
          </button>
        )}
      </header>
      <div style={s.stripTrack}>
        <div style={s.strip(configuring ? configuring.percent / 100 : step / total)} />
      </div>

      <div ref={body} style={s.body}>
        {configuring ? (
          <ConfiguringView mode={configuring.mode} percent={configuring.percent} status={configuring.status} />
        ) : (
          <>
            {step === 1 && <SessionTypeStep choices={offeredSessionTypes(items.length)} value={sessionType} onChange={setSessionType} />}
            {step === 2 && sessionType === 'parking-lot' && (
              <ParkingLotStep entries={items} selected={selected} onToggle={(text) => setSelected((was) => toggleParkingLotItem(was, text))} />
            )}
            {step === 2 && sessionType !== 'parking-lot' && (
              <VictoryStep
                intention={intention}
                mode={mode}
                duration={duration}
                onIntention={setIntention}
                onMode={setMode}
                onDuration={setDuration}
              />
            )}
            {step === 3 && <AppsStep apps={apps} chosen={whitelistedApps} onToggle={(name) => setWhitelistedApps((was) => toggleName(was, name))} />}
            {step === 4 && (
              <DomainsStep
                browsers={browsers}
                browser={browser}
                entries={domainEntries}
                onBrowser={setBrowser}
                onEntries={setDomainEntries}
                companionMissing={companionMissing}
                unheardBrowser={unheardBrowser}
              />
            )}
            {step === 5 && (
              <GroundingStep
                minutes={preparationMinutes}
                actions={preparationActions}
                grounding={grounding}
                onMinutes={setPreparationMinutes}
                onToggleAction={(label) => setPreparationActions((was) => toggleName(was, label))}
                onGrounding={setGrounding}
                onStartNow={complete}
              />
            )}
          </>
        )}
      </div>

      {!configuring && (
        <footer style={s.footer}>
          {step >= 2 && (
            <button type="button" style={s.secondary} onClick={() => setStep(previousStep(step, sessionType))}>
              Back
            </button>
          )}
          <button type="button" style={s.primary(nextEnabled)} disabled={!nextEnabled} onClick={next}>
            NEXT
          </button>
        </footer>
      )}
    </section>
  );
}
