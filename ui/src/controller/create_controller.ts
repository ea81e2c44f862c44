import { takeStartupFacts } from './startup_facts';
import type { QuorvinClient } from '../api/client';
import { getBadgeDefinition, type BadgeDefinition } from '../badges/catalogue';
import { browserScheduler, consoleLogger, systemClock } from '../ports';
import { AppController } from './app_controller';

/** The controller of the real page: the client's commands and events, real time, the console. */
export function createAppController(
  client: QuorvinClient,
  options: { onBadgesEvaluated?: () => void } = {},
): AppController<BadgeDefinition> {
  return new AppController<BadgeDefinition>({
    api: client.api,
    shell: client.shell,
    listen: client.listen,
    clock: systemClock,
    scheduler: browserScheduler,
    logger: consoleLogger,
    findBadge: getBadgeDefinition,
    onBadgesEvaluated: options.onBadgesEvaluated,
    onStoreFault: client.onStoreFault,
    startup: takeStartupFacts(typeof window === 'undefined' ? undefined : (window as { __quorvinStartup?: unknown })),
  });
}
