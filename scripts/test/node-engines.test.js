'use strict';
// The range check decides whether the system's Node can build the page or a
// pinned one is installed: a wrong answer either breaks `npm ci` on an old
// Node or downloads a toolchain nobody needed.
const test = require('node:test');
const assert = require('node:assert');
const { satisfies } = require('../node-engines.js');

const cases = [
  // range, version, expected
  ['^20.19.0 || ^22.13.0 || >=24.0.0', [20, 19, 2], true],   // trixie's nodejs
  ['^20.19.0 || ^22.13.0 || >=24.0.0', [20, 18, 9], false],  // the major alone is not enough
  ['^20.19.0 || ^22.13.0 || >=24.0.0', [18, 19, 0], false],  // bookworm's nodejs
  ['^20.19.0 || ^22.13.0 || >=24.0.0', [22, 12, 0], false],
  ['^20.19.0 || ^22.13.0 || >=24.0.0', [23, 1, 0], false],
  ['^20.19.0 || ^22.13.0 || >=24.0.0', [24, 0, 0], true],
  ['20 || >=22', [21, 7, 3], false],
  ['20 || >=22', [20, 0, 0], true],
  ['>= 12.0.0', [12, 0, 0], true],
  ['>=v12.22.7', [12, 22, 6], false],
  ['>=14.14', [14, 14, 0], true],
  ['^10 || ^12 || ^13.7 || ^14 || >=15.0.1', [13, 6, 9], false],
  ['^10 || ^12 || ^13.7 || ^14 || >=15.0.1', [13, 7, 0], true],
  ['^0.10.1', [0, 10, 5], true],
  ['^0.10.1', [0, 11, 0], false],
  ['~1.2', [1, 3, 0], false],
  ['>=1.0.0 <2.0.0', [1, 9, 9], true],
  ['>=1.0.0 <2.0.0', [2, 0, 0], false],
  ['*', [6, 0, 0], true],
];

test('engine ranges against Node versions', () => {
  for (const [range, version, expected] of cases) {
    assert.strictEqual(satisfies(range, version), expected, `${range} with ${version.join('.')}`);
  }
});
