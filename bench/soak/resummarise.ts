// Prints a soak CSV's summary again, with the floors of each process's memory, so that
// runs taken before the floors were reported can be read the same way:
//
//   node --import ./bench/history_bench.loader.mjs bench/soak/resummarise.ts out/soak/<time>.csv...
//
// (the loader transpiles TypeScript on load with ui's own compiler).
import { readFileSync } from 'node:fs';
import { floors, formatFloors, formatTable, loadLine, parseCsv, summarise, totals } from './summary';

const files = process.argv.slice(2);
if (files.length === 0) {
  console.error('usage: resummarise.ts <soak csv>...');
  process.exit(2);
}
for (const file of files) {
  const rows = parseCsv(readFileSync(file, 'utf8'));
  const all = [...rows, ...totals(rows)];
  console.log(`== ${file}`);
  console.log('MB; RSS growth is a linear fit over the samples from minute 5 on; CPU% is of one core, per minute');
  console.log(formatTable(summarise(all)));
  console.log(loadLine(rows));
  for (const label of new Set(all.map((r) => r.label))) console.log(formatFloors(floors(all, label)));
}
