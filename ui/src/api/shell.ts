import type { CalibrationData, SessionMode, VictoryLevel } from './records';
import type { Transport } from './transport';

/** What the page is doing, as the desktop shell needs to know it (tray menu, quit question). */
export type DesktopActivity = 'idle' | 'busy' | 'session';

/** The "desktop" operation's request; keys left out change nothing. */
export interface DesktopRequest {
  state?: DesktopActivity;
  /** The capture the global key started is over; "done" hands the focus back. */
  capture?: 'done' | 'cancelled';
  /** Start at login, or not. */
  autostart?: boolean;
  /** Answer to "shell:quit-requested": the recovery snapshot is stored, quit now. */
  quitReady?: boolean;
  /** Open the bar's menu below the bar, for the keyboard (Shift+F10, the Menu key). */
  menu?: boolean;
  /** What `quorvin status` and the D-Bus interface report. */
  status?: DesktopStatusReport;
}

/** The page's state as the rest of the desktop sees it (`quorvin status --json`). */
export interface DesktopStatusReport {
  state: 'loading' | 'recovery' | 'not-calibrated' | 'idle' | 'session' | 'paused' | 'post-session';
  mode: SessionMode | null;
  elapsedSeconds: number;
  /** The planned time with the extensions: where the clock ends. */
  plannedSeconds: number;
  bandwidth: number;
  streak: number;
  calibrated: boolean;
  intervention: 'delay-gate' | 'block-screen' | null;
}

/** What the desktop offers, as the shell answers every "desktop" request. */
export interface DesktopInfo {
  autostart: boolean;
  /** The bound capture key as people read it ("Ctrl+Alt+P"); null when none is bound. */
  captureKey: string | null;
  /** Whether a tray shows the program's icon. */
  tray: boolean;
  barVisible: boolean;
  /**
   * Where a tab's address comes only from the browser companion (Linux): whether any
   * browser's companion has reported a tab since the program started. Null elsewhere.
   */
  browserCompanion?: { reported: boolean; unheardBrowser?: string | null } | null;
}

/**
 * One past session as the "history" operation sends it: what the panel's overview and list
 * show, by position, instead of the whole record (years of whole records are megabytes the
 * page would carry only to read a few fields of each). The panel reads a session's whole
 * record with "get_session" when it is opened.
 */
export type HistoryRow = [
  sessionId: string,
  startedAt: string,
  actualDurationMinutes: number | null,
  mode: SessionMode,
  intention: string | null,
  victoryLevel: VictoryLevel | null,
  flowEfficiency: number | null,
  /** The timeline flattened: start, end, state, start, end, state, … */
  timeline: Array<number | string>,
  /** The type of each distraction event. */
  distractionTypes: string[],
  whitelistedAppNames: string[],
  whitelistedUrls: string[],
  /** The stored counters' minutes by app and visits by domain; null without counters. */
  appUsage: Record<string, number> | null,
  domainVisits: Record<string, number> | null,
  /** The final bandwidth its badge evaluation kept; null when none did. */
  finalBandwidth: number | null,
];

/** Everything the history panel reads, in one answer of the "history" operation. */
export interface HistorySnapshot {
  /** Newest first, as "get_all_sessions" answers. */
  sessions: HistoryRow[];
  /** Oldest first; with a `detailSince`, those of the days from it on. */
  calibrations: CalibrationData[];
}

/** "json": every record as one versioned document; "csv": the sessions. */
export type ExportFormat = 'json' | 'csv';

/** What an export ended with: nothing when the user cancelled the save dialog. */
export type ExportOutcome =
  | { saved: false }
  | { saved: true; path: string; format: ExportFormat; bytes: number; sessions: number };

/** What an import ended with: nothing when the user cancelled the open dialog. */
export type ImportOutcome = { imported: false } | { imported: true; path: string; counts: Record<string, number> };

/** The shell operations the page uses besides commands, on a channel of their own. */
export interface QuorvinShell {
  setAlwaysOnTop(onTop: boolean): Promise<void>;
  /** Opens an address in the default browser; only https addresses are accepted. */
  openExternal(url: string): Promise<void>;
  /** Tells the desktop shell about the page (see DesktopRequest) and answers what it offers. */
  desktop(request: DesktopRequest): Promise<DesktopInfo>;
  /** Reads every session, its counters and every calibration for the history panel. */
  /**
   * Every session, newest first, with the details the overview draws for those that started
   * on or after `detailSince` ("YYYY-MM-DD"; all of them without it).
   */
  history(detailSince?: string): Promise<HistorySnapshot>;
  /** Asks where to save with the system's save dialog, then writes the export there. */
  exportData(format: ExportFormat): Promise<ExportOutcome>;
  /** Asks for an export with the system's open dialog and restores it into the empty store. */
  importData(): Promise<ImportOutcome>;
}

export function isHttpsUrl(url: string): boolean {
  try {
    return new URL(url).protocol === 'https:';
  } catch {
    return false;
  }
}

export function createQuorvinShell(transport: Transport): QuorvinShell {
  return {
    setAlwaysOnTop: async (onTop) => {
      await transport.shell('setAlwaysOnTop', { onTop });
    },
    openExternal: async (url) => {
      // The native side refuses too; checking here keeps a bad link from leaving the page.
      if (!isHttpsUrl(url)) throw `Refusing to open a non-https address: ${url}`;
      await transport.shell('openExternal', { url });
    },
    desktop: async (request) => (await transport.shell('desktop', { ...request })) as DesktopInfo,
    history: async (detailSince) => (await transport.shell('history', detailSince ? { detailSince } : {})) as HistorySnapshot,
    exportData: async (format) => {
      if (format !== 'json' && format !== 'csv') throw `Failed to export data: unknown format "${String(format)}"`;
      return (await transport.shell('exportData', { format })) as ExportOutcome;
    },
    importData: async () => (await transport.shell('importData', {})) as ImportOutcome,
  };
}
