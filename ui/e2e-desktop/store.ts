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
