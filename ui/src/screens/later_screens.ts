// The screens a first screen never draws, in one chunk loaded after it (see AppScreens).
export { PreSessionPanel } from './setup/PreSessionPanel';
export { ResetPanel } from '../rituals/ResetPanel';
export { ParkingLotPanel } from '../parking-lot/ParkingLotPanel';
export { ParkingLotHarvest } from '../parking-lot/ParkingLotHarvest';
export { PostSessionSummary } from '../summary/PostSessionSummary';
export { SessionReflection } from '../reflection/SessionReflection';
export { FlowCelebration } from '../rituals/FlowCelebration';
export { EndSessionPrompt } from './prompts/EndSessionPrompt';
export { BlockScreen } from './interventions/BlockScreen';
export { DelayGate } from './interventions/DelayGate';
export { Nudge } from './interventions/Nudge';
export { BadgeToasts } from '../badges/BadgeToasts';
export { BadgeShareModal } from '../badges/BadgeShareModal';
export { DevBadgePanel } from '../badges/DevBadgePanel';
