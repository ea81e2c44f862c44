// The debrief after a session: which questions are asked, how they are numbered, and the
// reflection record that is stored for a save or a skip.

import type { ReflectionObject, SessionRecord } from '../api/records';

/** Below this flow efficiency the session counts as rough and the friction question is asked. */
export const FRICTION_BELOW = 60;

export const DEFAULT_CLOSING_ENERGY = 3;

export interface EnergyLevel {
  value: number;
  emoji: string;
  label: string;
}

export const ENERGY_SCALE: readonly EnergyLevel[] = [
  { value: 1, emoji: '😫', label: 'Drained' },
  { value: 2, emoji: '😐', label: 'Meh' },
  { value: 3, emoji: '😊', label: 'Okay' },
  { value: 4, emoji: '😄', label: 'Energized' },
  { value: 5, emoji: '🔥', label: 'Fire' },
];

/**
 * The flow efficiency the debrief goes by. A missing value and 0 both read as 100, so a
 * session without a measured efficiency is not questioned about friction.
 */
export function reflectionFlowEfficiency(record: Pick<SessionRecord, 'flowEfficiency'>): number {
  const value = record.flowEfficiency;
  return typeof value === 'number' && Number.isFinite(value) && value !== 0 ? value : 100;
}

export function asksFriction(record: Pick<SessionRecord, 'flowEfficiency'>): boolean {
  return reflectionFlowEfficiency(record) < FRICTION_BELOW;
}

export type SectionKey = 'wentWell' | 'friction' | 'energy';

export interface ReflectionSection {
  key: SectionKey;
  /** "Q1." */
  number: string;
  question: string;
}

/** The questions in order, numbered after the ones actually asked. */
export function reflectionSections(record: Pick<SessionRecord, 'flowEfficiency'>): ReflectionSection[] {
  const questions: Array<[SectionKey, string]> = [['wentWell', ' What went well this session?']];
  if (asksFriction(record)) questions.push(['friction', ' What was the friction?']);
  questions.push(['energy', " How's your closing energy?"]);
  return questions.map(([key, question], index) => ({ key, number: `Q${index + 1}.`, question }));
}

export function frictionPrompt(record: Pick<SessionRecord, 'flowEfficiency'>): string {
  return `Your flow efficiency was ${reflectionFlowEfficiency(record)}%. What made it hard to stay focused?`;
}

export type ExpandedSections = Readonly<Record<SectionKey, boolean>>;

export const INITIAL_EXPANDED: ExpandedSections = { wentWell: true, friction: false, energy: false };

export function toggleSection(expanded: ExpandedSections, key: SectionKey): ExpandedSections {
  return { ...expanded, [key]: !expanded[key] };
}

/** A reflection is worth saving once the first answer holds more than white space. */
export function canSaveReflection(whatWentWell: string): boolean {
  return whatWentWell.trim().length > 0;
}

export interface ReflectionAnswers {
  whatWentWell: string;
  frictionNotes: string;
  closingEnergy: number;
}

/** The answers as typed; friction notes only when the question was asked (then possibly ""). */
export function buildReflection(
  record: Pick<SessionRecord, 'sessionId' | 'flowEfficiency'>,
  answers: ReflectionAnswers,
  nowMs: number,
): ReflectionObject {
  return {
    sessionId: record.sessionId,
    whatWentWell: answers.whatWentWell,
    frictionNotes: asksFriction(record) ? answers.frictionNotes : null,
    closingEnergy: answers.closingEnergy,
    skipped: false,
    createdAt: new Date(nowMs).toISOString(),
  };
}

export function skippedReflection(sessionId: string, nowMs: number): ReflectionObject {
  return {
    sessionId,
    whatWentWell: '',
    frictionNotes: null,
    closingEnergy: DEFAULT_CLOSING_ENERGY,
    skipped: true,
    createdAt: new Date(nowMs).toISOString(),
  };
}
