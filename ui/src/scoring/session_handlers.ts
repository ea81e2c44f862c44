import type { Logger } from '../ports';
import { categorizeApp, categorizeDomain, isAppWhitelisted, isDomainWhitelisted } from './categorize';
import { AppCategory, isDistracting } from './categories';
import { chooseIntervention } from './intervention';
import { appPenalty, bonusFor, domainPenalty } from './penalties';
import type { PlatformKind } from './platform';
import type { TelemetryHandlers } from './telemetry_subscription';
import type { ActiveAppInfo, TelemetryPayload } from './types';

export interface DelayGateOpening {
  triggerName: string;
  triggerApp: string;
  category: AppCategory;
  delaySeconds: number;
  offenseNumber: number;
  message: string;
}

export interface BlockScreenOpening {
  triggerName: string;
  triggerApp?: string;
  triggerBrowser?: string;
  category: AppCategory;
  offenseNumber: number;
  message: string;
  triggeredExtension: boolean;
  extensionMinutes: number;
}

/** What the handlers may touch: the running session's companions and the controller. */
export interface SessionEventContext {
  mode: string;
  whitelistedApps: readonly string[];
  whitelistedDomains: readonly string[];
  offenseCount(): number;
  /** Raises the session's offense counter by one and returns the new value. */
  addOffense(): number;
  setLastWhitelistedApp(name: string): void;
  /** Remembers the work site a browser showed, to bring it back on "Return to Work". */
  setLastWhitelistedTab?(browser: string, domain: string): void;
  applyTelemetryPenalty(points: number, label: string): void;
  applyTelemetryBonus(points: number, label: string): void;
  recordPenalty(points: number, categoryName: string, source?: string): void;
  recordAppSwitch(name: string, whitelisted: boolean): void;
  recordDomainVisit(domain: string, whitelisted: boolean): void;
  recordDistraction(type: string): void;
  recordIntervention(type: string): void;
  addTimelineBlock(state: 'working' | 'flow' | 'distracted' | 'reset'): void;
  /** Closes the open panel, sizes the window for the intervention and opens the gate. */
  openDelayGate(gate: DelayGateOpening): void;
  openBlockScreen(block: BlockScreenOpening): void;
  now(): number;
  logger: Logger;
  platform?: PlatformKind;
}

/** The application sample of a payload, or undefined when it lacks a usable name. */
export function payloadApp(payload: TelemetryPayload): ActiveAppInfo | undefined {
  const info = payload.appInfo;
  if (info === null || typeof info !== 'object' || typeof info.appName !== 'string') return undefined;
  return {
    appName: info.appName,
    bundleId: typeof info.bundleId === 'string' ? info.bundleId : null,
    windowTitle: typeof info.windowTitle === 'string' ? info.windowTitle : null,
    activeSince: typeof info.activeSince === 'number' ? info.activeSince : undefined,
  };
}

export function payloadDomain(payload: TelemetryPayload): string | undefined {
  const tab = payload.browserTab;
  if (tab === null || typeof tab !== 'object') return undefined;
  return typeof tab.domain === 'string' && tab.domain !== '' ? tab.domain : undefined;
}

function payloadBrowser(payload: TelemetryPayload): string {
  const browser = payload.browserTab?.browser;
  return typeof browser === 'string' && browser !== '' ? browser : 'Chrome';
}

/** The browser the payload's tab came from, when it names one. */
function payloadBrowserName(payload: TelemetryPayload): string | undefined {
  const browser = payload.browserTab?.browser;
  return typeof browser === 'string' && browser !== '' ? browser : undefined;
}

function rememberWhitelistedTab(ctx: SessionEventContext, payload: TelemetryPayload, domain: string): void {
  const browser = payloadBrowserName(payload);
  if (browser) ctx.setLastWhitelistedTab?.(browser, domain);
}

function rememberWhitelisted(ctx: SessionEventContext, name: string, prefix = '[Telemetry]'): void {
  ctx.setLastWhitelistedApp(name);
  ctx.logger.log(`${prefix} 📌 Saved last whitelisted app: ${name}`);
}

/** Handlers of a freshly started session: penalties, counters and interventions. */
export function sessionHandlers(ctx: SessionEventContext): TelemetryHandlers {
  const { logger, mode } = ctx;
  return {
    appSwitch(payload) {
      const app = payloadApp(payload);
      if (!app) return;
      const name = app.appName;
      const category = categorizeApp(app, ctx.platform);
      const whitelisted = isAppWhitelisted(app, ctx.whitelistedApps);
      logger.log(`[Telemetry] 📱 App switch: ${name} | Category: ${category} | Whitelisted: ${whitelisted}`);
      if (whitelisted && name !== 'quorvin') rememberWhitelisted(ctx, name);
      const penalty = appPenalty(app, mode, ctx.offenseCount() + 1, whitelisted, ctx.platform);
      if (penalty.finalPenalty < 0) {
        ctx.addOffense();
        ctx.applyTelemetryPenalty(penalty.finalPenalty, `${name} (${penalty.categoryName})`);
      }
    },

    nonWhitelistedApp(payload) {
      const app = payloadApp(payload);
      if (!app) return;
      const name = app.appName;
      const category = categorizeApp(app, ctx.platform);
      logger.log(`[Telemetry] ⚠️ Non-whitelisted app: ${name} | Category: ${category}`);
      const penalty = appPenalty(app, mode, ctx.offenseCount() + 1, false, ctx.platform);
      if (penalty.finalPenalty >= 0) return;
      const offense = ctx.addOffense();
      ctx.applyTelemetryPenalty(penalty.finalPenalty, `${name} (${penalty.categoryName}) - not whitelisted`);
      ctx.recordPenalty(penalty.finalPenalty, penalty.categoryName, name);
      ctx.recordAppSwitch(name, false);
      ctx.recordDistraction(penalty.categoryName);
      ctx.addTimelineBlock('distracted');
      const decision = chooseIntervention(app, mode, offense, { platform: ctx.platform });
      if (mode === 'Flow' && decision.type === 'delay_gate') {
        const delaySeconds = decision.delaySeconds || 10;
        logger.log(`[DelayGate] Triggering for ${name} (${delaySeconds}s)`);
        ctx.recordIntervention('delay_gate');
        ctx.openDelayGate({
          triggerName: name,
          triggerApp: name,
          category,
          delaySeconds,
          offenseNumber: offense,
          message: decision.message || 'Wait to continue, or return to work.',
        });
      } else if (mode === 'Legend' && decision.type === 'block_screen') {
        logger.log(`[LegendIntervention] Triggering for ${name}`);
        ctx.recordIntervention('block_screen');
        ctx.openBlockScreen({
          triggerName: name,
          triggerApp: name,
          category,
          offenseNumber: offense,
          message: decision.message || `${name} is blocked.`,
          triggeredExtension: decision.triggerExtension,
          extensionMinutes: decision.extensionMinutes,
        });
      }
    },

    tabSwitch(payload) {
      const domain = payloadDomain(payload);
      if (!domain) return;
      const category = categorizeDomain(domain);
      const whitelisted = isDomainWhitelisted(domain, ctx.whitelistedDomains);
      logger.log(`[Telemetry] 🌐 Tab switch: ${domain} | Category: ${category} | Whitelisted: ${whitelisted}`);
      if (whitelisted) rememberWhitelistedTab(ctx, payload, domain);
      if (whitelisted || !isDistracting(category)) return;
      const penalty = domainPenalty(domain, mode, ctx.offenseCount() + 1);
      const offense = ctx.addOffense();
      ctx.applyTelemetryPenalty(penalty.finalPenalty, `${domain} (${penalty.categoryName})`);
      ctx.recordPenalty(penalty.finalPenalty, penalty.categoryName, domain);
      ctx.recordDomainVisit(domain, false);
      ctx.recordDistraction(penalty.categoryName);
      ctx.addTimelineBlock('distracted');
      // The domain text goes through the application rules, so in practice only a
      // keyword in it raises a screen.
      const asApp: ActiveAppInfo = { appName: domain, bundleId: null, windowTitle: null, activeSince: ctx.now() };
      const decision = chooseIntervention(asApp, mode, offense, { platform: ctx.platform });
      const browser = payloadBrowser(payload);
      if (mode === 'Flow' && decision.type === 'delay_gate') {
        const delaySeconds = decision.delaySeconds || 10;
        logger.log(`[DelayGate] Triggering for ${domain} in ${browser} (${delaySeconds}s)`);
        ctx.recordIntervention('delay_gate');
        ctx.openDelayGate({
          triggerName: domain,
          triggerApp: browser,
          category,
          delaySeconds,
          offenseNumber: offense,
          message: decision.message || 'Wait to continue, or return to work.',
        });
      } else if (mode === 'Legend' && decision.type === 'block_screen') {
        logger.log(`[LegendIntervention] Triggering for ${domain} in ${browser}`);
        ctx.recordIntervention('block_screen');
        ctx.openBlockScreen({
          triggerName: domain,
          triggerBrowser: browser,
          category,
          offenseNumber: offense,
          message: decision.message || `${domain} is blocked.`,
          triggeredExtension: decision.triggerExtension,
          extensionMinutes: decision.extensionMinutes,
        });
      }
    },

    nonWhitelistedDomain(payload) {
      const domain = payloadDomain(payload);
      if (domain) logger.log(`[Telemetry] ⚠️ Non-whitelisted domain event: ${domain}`);
    },

    returnToWhitelisted(payload) {
      const app = payloadApp(payload);
      const name = app?.appName ?? 'app';
      logger.log(`[Telemetry] ✅ Returned to whitelisted: ${name}`);
      if (name !== 'quorvin') rememberWhitelisted(ctx, name);
      const bonus = bonusFor('quick_return', mode);
      ctx.applyTelemetryBonus(bonus.finalBonus, `Returned to ${name}`);
    },

    anyEvent(payload) {
      logger.log('[Telemetry] Event:', payload.eventType);
    },
  };
}

/** Handlers of a resumed session: distracting activity is penalised, no screen opens. */
export function recoveryHandlers(ctx: SessionEventContext): TelemetryHandlers {
  const { logger, mode } = ctx;
  const remember = (name: string) => {
    if (!name.toLowerCase().includes('quorvin')) rememberWhitelisted(ctx, name);
  };
  return {
    appSwitch(payload) {
      const app = payloadApp(payload);
      if (!app) return;
      const name = app.appName;
      logger.log(`[Recovery Telemetry] 📱 App switch: ${name}`);
      const whitelisted = isAppWhitelisted(app, ctx.whitelistedApps);
      if (whitelisted) remember(name);
      const category = categorizeApp(app, ctx.platform);
      if (whitelisted || !isDistracting(category)) return;
      const penalty = appPenalty(app, mode, ctx.offenseCount() + 1, false, ctx.platform);
      if (penalty.finalPenalty >= 0) return;
      ctx.addOffense();
      ctx.applyTelemetryPenalty(penalty.finalPenalty, `${name} (${penalty.categoryName})`);
      ctx.recordPenalty(penalty.finalPenalty, penalty.categoryName, name);
      ctx.recordDistraction(penalty.categoryName);
      ctx.addTimelineBlock('distracted');
    },

    tabSwitch(payload) {
      const domain = payloadDomain(payload);
      if (!domain) return;
      logger.log(`[Recovery Telemetry] 🌐 Tab switch: ${domain}`);
      const category = categorizeDomain(domain);
      const whitelisted = isDomainWhitelisted(domain, ctx.whitelistedDomains);
      if (whitelisted) rememberWhitelistedTab(ctx, payload, domain);
      if (whitelisted || !isDistracting(category)) return;
      const penalty = domainPenalty(domain, mode, ctx.offenseCount() + 1);
      ctx.addOffense();
      ctx.applyTelemetryPenalty(penalty.finalPenalty, `${domain} (${penalty.categoryName})`);
      ctx.recordPenalty(penalty.finalPenalty, penalty.categoryName, domain);
      ctx.recordDistraction(penalty.categoryName);
      ctx.addTimelineBlock('distracted');
    },

    returnToWhitelisted(payload) {
      const app = payloadApp(payload);
      if (app && app.appName !== '') remember(app.appName);
    },

    nonWhitelistedDomain() {},
  };
}
