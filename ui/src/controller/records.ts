// The stored records this layer builds and reads, in their JSON (camel-case) form.

import type { SessionMode } from '../scoring/types';

export type TimelineState = 'working' | 'flow' | 'distracted' | 'reset';
export type VictoryLevel = 'Legend' | 'Good' | 'Minimum' | 'Missed';
export type EndReason = 'mission_complete' | 'stopping_early' | 'pulled_away';

export interface TimelineBlock {
  start: number;
  end: number;
  state: TimelineState;
}

export interface SessionEvent {
  timestamp: number;
  type: string;
}

export interface WhitelistedApp {
  appName: string;
  purpose: string | null;
}

export interface WhitelistedTab {
  url: string;
  title: string;
  purpose: string | null;
}

export interface SessionRecord {
  sessionId: string;
  startedAt: string;
  endedAt: string | null;
  plannedDurationMinutes: number;
  actualDurationMinutes: number | null;
  mode: SessionMode;
  intention: string | null;
  victoryLevel: VictoryLevel | null;
  flowEfficiency: number | null;
  longestStreakMinutes: number;
  distractionAttempts: number;
  interventionsUsed: number;
  endReason: string | null;
  endSubReason: string | null;
  timelineBlocks: TimelineBlock[];
  distractionEvents: SessionEvent[];
  interventionEvents: SessionEvent[];
  whitelistedApps: WhitelistedApp[];
  whitelistedTabs: WhitelistedTab[];
}

export interface RecoveryData {
  sessionId: string;
  startedAt: string;
  plannedDurationMinutes: number;
  mode: SessionMode;
  intention: string | null;
  elapsedSeconds: number;
  bandwidthAtPause: number | null;
  whitelistedApps: string[];
  whitelistedTabs: string[];
}

export interface CalibrationData {
  date: string;
  calibrationScore: number;
  sleepHours: number;
  sleepQuality: number;
  emotionalResidue: number;
  emotionalState: string;
  distractions: string[];
  timestamp: number;
}

export interface ParkingLotItem {
  id: string;
  text: string;
  timestamp: number;
  status: 'OPEN' | 'COMPLETED' | 'DELETED';
  itemStatus: 'new' | 'in-progress' | 'done' | null;
  category: 'task' | 'idea' | 'reminder' | 'distraction' | null;
  tags: string[] | null;
  action: 'next-session' | 'keep' | 'delete' | null;
  sessionId: string | null;
  resolvedAt: string | null;
}

export type ParkingLotItemUpdate = Partial<{
  text: string;
  status: ParkingLotItem['status'];
  itemStatus: NonNullable<ParkingLotItem['itemStatus']>;
  category: NonNullable<ParkingLotItem['category']>;
  tags: string[];
  action: NonNullable<ParkingLotItem['action']>;
  sessionId: string;
  resolvedAt: string;
}>;

export interface SessionStatsForBadges {
  sessionId: string;
  mode: string;
  durationMinutes: number;
  finalBandwidth: number;
  distractionCount: number;
  delayGatesShown: number;
  delayGatesReturned: number;
  blocksShown: number;
  extensionsSurvived: number;
  totalPenalties: number;
  totalBonuses: number;
  completed: boolean;
  quitEarly: boolean;
}

export interface UserBadge {
  id: string;
  badgeId: string;
  unlockedAt: number;
  sessionId: string | null;
  metadata: string | null;
}

export interface BadgeEvaluationResult {
  unlocked: UserBadge[];
  progressUpdates: unknown[];
  streakUpdates: unknown[];
}

/** The display side of a badge; only `id` and `name` matter to the controller. */
export interface BadgeDefinitionLike {
  id: string;
  name: string;
}

export interface PermissionState {
  platform: string;
  allGranted: boolean;
  permissions: unknown[];
  instructions: string | null;
}
