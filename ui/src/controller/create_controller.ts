import type { QuorvinClient } from '../api/client';
import catalogue from '../badges/catalogue.json';
import { AppController } from './app_controller';
import { browserScheduler, consoleLogger, systemClock } from '../ports';
import type { BadgeDefinitionLike } from './records';

export type CatalogueBadge = (typeof catalogue)[number] & BadgeDefinitionLike;

const BADGES: ReadonlyMap<string, CatalogueBadge> = new Map(catalogue.map((badge) => [badge.id, badge]));

/** The controller of the real page: the client's commands and events, real time, the console. */
export function createAppController(client: QuorvinClient): AppController<CatalogueBadge> {
  return new AppController<CatalogueBadge>({
    api: client.api,
    shell: client.shell,
    listen: client.listen,
    clock: systemClock,
    scheduler: browserScheduler,
    logger: consoleLogger,
    findBadge: (id) => BADGES.get(id),
  });
}
