import { useSyncExternalStore } from 'react';
import type { AppController, ControllerView } from '../controller/app_controller';
import type { BadgeDefinitionLike } from '../controller/records';

/** The controller's current snapshot; the component re-renders when it changes. */
export function useAppController<Badge extends BadgeDefinitionLike>(
  controller: AppController<Badge>,
): ControllerView<Badge> {
  return useSyncExternalStore(controller.subscribe, controller.getSnapshot, controller.getSnapshot);
}
