import { execFileSync } from 'node:child_process';

/**
 * Rows of a query against the program's database, read with the sqlite3 shell (read-only),
 * each row as its column texts. The desktop tests use it to see what the program stored.
 */
export function sqlite(database: string, query: string): string[][] {
  const out = execFileSync('sqlite3', ['-readonly', '-batch', '-separator', '\t', database, query], {
    encoding: 'utf8',
    timeout: 10_000,
  });
  return out
    .split('\n')
    .filter((line) => line !== '')
    .map((line) => line.split('\t'));
}

/** The interrupted-session snapshot the program keeps (its one row), or null when there is none. */
export function recoverySnapshot(database: string): { sessionId: string; elapsedSeconds: number } | null {
  const rows = sqlite(database, 'SELECT session_id, elapsed_seconds FROM recovery_data');
  return rows.length === 1 ? { sessionId: rows[0][0], elapsedSeconds: Number(rows[0][1]) } : null;
}
