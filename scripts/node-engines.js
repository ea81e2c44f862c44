#!/usr/bin/env node
// Does the running Node.js satisfy every "engines.node" range in a package
// lock? Prints the ranges it misses and exits 1 when there are any.
//
//   node scripts/node-engines.js ui/package-lock.json
//
// Written for the oldest Node a Debian or Ubuntu release still ships (no
// optional chaining, no npm modules): it runs before the page's toolchain
// exists, to decide whether that toolchain can use the system's Node at all.
'use strict';

const fs = require('fs');

function parseVersion(text) {
  const match = /^\s*v?(\d+)(?:\.(\d+|[x*]))?(?:\.(\d+|[x*]))?/.exec(text);
  if (!match) return null;
  const part = (value) => (value === undefined || value === 'x' || value === '*' ? null : Number(value));
  return [Number(match[1]), part(match[2]), part(match[3])];
}

function compare(a, b) {
  for (let i = 0; i < 3; i++) {
    if (a[i] !== b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// A partial version ("20", "14.14") stands for its lowest full version; the
// upper bound of a partial or caret range is the next version up at the
// first part that may change.
function floor(partial) {
  return [partial[0], partial[1] === null ? 0 : partial[1], partial[2] === null ? 0 : partial[2]];
}

function comparatorHolds(comparator, version) {
  const match = /^(>=|<=|>|<|=|\^|~)?\s*(.+)$/.exec(comparator);
  if (!match) return false;
  const operator = match[1] || '';
  if (match[2] === '*' || match[2] === 'x') return true;
  const partial = parseVersion(match[2]);
  if (!partial) return false;
  const low = floor(partial);
  const cmp = compare(version, low);
  switch (operator) {
    case '>=': return cmp >= 0;
    case '>': return partial[1] === null ? version[0] > partial[0] : cmp > 0;
    case '<': return cmp < 0;
    case '<=': return partial[1] === null ? version[0] <= partial[0] : cmp <= 0;
    case '^': {
      if (cmp < 0) return false;
      if (low[0] > 0 || partial[1] === null) return version[0] === low[0];
      if (low[1] > 0 || partial[2] === null) return version[0] === 0 && version[1] === low[1];
      return compare(version, low) === 0;
    }
    case '~':
      if (cmp < 0) return false;
      return partial[1] === null ? version[0] === low[0] : version[0] === low[0] && version[1] === low[1];
    default:
      // "20" is 20.x.x, "20.19" is 20.19.x, "20.19.2" only itself.
      if (version[0] !== partial[0]) return false;
      if (partial[1] !== null && version[1] !== partial[1]) return false;
      if (partial[2] !== null && version[2] !== partial[2]) return false;
      return true;
  }
}

function satisfies(range, version) {
  return range.split('||').some((alternative) => {
    const comparators = alternative.trim().replace(/(>=|<=|>|<|=|\^|~)\s+/g, '$1').split(/\s+/).filter(Boolean);
    return comparators.length === 0 || comparators.every((comparator) => comparatorHolds(comparator, version));
  });
}

// A package's "os"/"cpu" list: names it runs on, or "!name" for those it does not.
function allowed(list, value) {
  if (!list) return true;
  const names = Array.isArray(list) ? list : [list];
  if (names.indexOf('!' + value) !== -1) return false;
  const positive = names.filter((name) => name.charAt(0) !== '!');
  return positive.length === 0 || positive.indexOf(value) !== -1;
}

function lockRanges(lockPath) {
  const lock = JSON.parse(fs.readFileSync(lockPath, 'utf8'));
  const ranges = new Set();
  const packages = lock.packages || {};
  Object.keys(packages).forEach((name) => {
    const entry = packages[name];
    // Packages for another platform are never installed here; their engines do not bind.
    if (!allowed(entry.os, process.platform) || !allowed(entry.cpu, process.arch)) return;
    if (entry.engines && typeof entry.engines.node === 'string') ranges.add(entry.engines.node);
  });
  return Array.from(ranges);
}

module.exports = { satisfies, lockRanges };

if (require.main === module) {
  const lockPath = process.argv[2];
  if (!lockPath) {
    console.error('usage: node-engines.js PACKAGE-LOCK.json');
    process.exit(2);
  }
  const version = parseVersion(process.versions.node);
  const missed = lockRanges(lockPath).filter((range) => !satisfies(range, version));
  if (missed.length) {
    missed.forEach((range) => console.log(range));
    process.exit(1);
  }
}
