import { useCallback, useEffect, useRef, useState } from 'react';
import type { InstalledApp } from '../../api/records';
import type { Logger } from '../../ports';
import type { SessionMode } from '../../scoring/types';

export interface ConfiguringApi {
  getSystemApps(): Promise<InstalledApp[]>;
  getSystemBrowsers(): Promise<InstalledApp[]>;
}

export interface ConfiguringState {
  mode: SessionMode;
  percent: number;
  status: string;
}

interface Handlers {
  api: ConfiguringApi;
  logger: Logger;
  onApps(apps: InstalledApp[]): void;
  onBrowsers(browsers: InstalledApp[]): void;
  /** The sequence is over, successfully or not: go on to the application whitelist. */
  onDone(): void;
}

const list = (value: unknown): InstalledApp[] => (Array.isArray(value) ? value : []);

/**
 * The scan between the victory step and the whitelists: lists the installed applications and
 * browsers while showing progress. Unmounting (closing the panel) abandons it: pending waits are
 * cleared and late command answers are ignored.
 */
export function useConfiguringSequence(handlers: Handlers): { configuring: ConfiguringState | null; start(mode: SessionMode): void } {
  const latest = useRef(handlers);
  useEffect(() => {
    latest.current = handlers;
  });

  const [run, setRun] = useState<{ mode: SessionMode } | null>(null);
  const [progress, setProgress] = useState({ percent: 0, status: '' });

  const start = useCallback((mode: SessionMode) => {
    setProgress({ percent: 0, status: 'Initializing session configuration...' });
    setRun({ mode });
  }, []);

  useEffect(() => {
    if (!run) return;
    let cancelled = false;
    const pending = new Set<ReturnType<typeof setTimeout>>();
    const wait = (ms: number) =>
      new Promise<void>((resolve) => {
        const handle = setTimeout(() => {
          pending.delete(handle);
          resolve();
        }, ms);
        pending.add(handle);
      });
    const show = (percent: number, status?: string) => setProgress((was) => ({ percent, status: status ?? was.status }));

    const sequence = async () => {
      try {
        await wait(50);
        if (cancelled) return;
        show(10, 'Scanning installed applications...');
        const apps = list(await latest.current.api.getSystemApps());
        if (cancelled) return;
        latest.current.onApps(apps);
        show(40, 'Detecting browsers...');
        const browsers = list(await latest.current.api.getSystemBrowsers());
        if (cancelled) return;
        latest.current.onBrowsers(browsers);
        show(70);
        show(85, `Configuring ${run.mode} mode interventions...`);
        await wait(400);
        if (cancelled) return;
        show(100, 'Ready to configure whitelist...');
        await wait(300);
      } catch (error) {
        if (cancelled) return;
        latest.current.logger.error('[PreSession] Failed to prepare session:', error);
        // The failure text keeps whatever percentage the sequence had reached.
        setProgress((was) => ({ ...was, status: 'Configuration failed. Proceeding anyway...' }));
        await wait(1000);
      }
      if (cancelled) return;
      setRun(null);
      latest.current.onDone();
    };
    void sequence();
    return () => {
      cancelled = true;
      pending.forEach(clearTimeout);
    };
  }, [run]);

  return { configuring: run ? { mode: run.mode, ...progress } : null, start };
}
