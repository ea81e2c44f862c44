// Records the scoring rules read from telemetry payloads. Every field is optional or
// nullable here because payloads come from outside the page and may be incomplete.

export type SessionMode = 'Zen' | 'Flow' | 'Legend';

export interface ActiveAppInfo {
  appName: string;
  bundleId?: string | null;
  windowTitle?: string | null;
  activeSince?: number;
}

export interface BrowserTabInfo {
  browser?: string | null;
  url?: string | null;
  title?: string | null;
  domain?: string | null;
}

export interface TelemetryPayload {
  id?: string;
  sessionId?: string;
  eventType?: string;
  timestamp?: number;
  appInfo?: Partial<ActiveAppInfo> | null;
  browserTab?: BrowserTabInfo | null;
  metadata?: string | null;
}
