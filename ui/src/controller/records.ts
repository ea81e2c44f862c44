// The stored records this layer builds and reads come from the command client; only the
// slice of a badge definition the controller needs is declared here.

export type {
  BadgeEvaluationResult,
  CalibrationData,
  DistractionEvent,
  EndReason,
  InterventionEvent,
  ParkingLotItem,
  ParkingLotItemUpdate,
  PermissionState,
  RecoveryData,
  SessionRecord,
  SessionStatsForBadges,
  SessionTelemetryStats,
  TimelineBlock,
  TimelineState,
  UserBadge,
  VictoryLevel,
  WhitelistedApp,
  WhitelistedTab,
} from '../api/records';

/** The display side of a badge; the controller only needs its id and name. */
export interface BadgeDefinitionLike {
  id: string;
  name: string;
}
