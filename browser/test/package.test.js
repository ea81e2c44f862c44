'use strict';
// The packages for each browser family, built from the one source.
const test = require('node:test');
const assert = require('node:assert/strict');
const { createHash } = require('node:crypto');
const { mkdtempSync, readFileSync, readdirSync, rmSync } = require('node:fs');
const { tmpdir } = require('node:os');
const { join } = require('node:path');

// The id the native host's manifest allows (kept in the C++ installer too).
const CHROMIUM_ID = 'manlkblglkjgemmjokegglcbhbjmmmom';

function chromiumIdOf(key) {
  const hex = createHash('sha256').update(Buffer.from(key, 'base64')).digest('hex').slice(0, 32);
  return [...hex].map((c) => String.fromCharCode(97 + parseInt(c, 16))).join('');
}

test('both packages are Manifest V3 with the same permissions and files', async () => {
  const { packageExtension } = await import('../package.mjs');
  const out = mkdtempSync(join(tmpdir(), 'quorvin-ext-'));
  try {
    packageExtension(out);
    const chromium = JSON.parse(readFileSync(join(out, 'chromium', 'manifest.json'), 'utf8'));
    const firefox = JSON.parse(readFileSync(join(out, 'firefox', 'manifest.json'), 'utf8'));
    for (const manifest of [chromium, firefox]) {
      assert.equal(manifest.manifest_version, 3);
      assert.deepEqual(manifest.permissions, ['tabs', 'nativeMessaging']);
      assert.equal(manifest.host_permissions, undefined);
    }
    assert.equal(chromiumIdOf(chromium.key), CHROMIUM_ID);
    assert.equal(chromium.background.service_worker, 'background.js');
    assert.equal(chromium.browser_specific_settings, undefined);
    assert.equal(firefox.browser_specific_settings.gecko.id, 'browser-companion@quorvin.app');
    assert.deepEqual(firefox.background.scripts, ['companion.js', 'background.js']);
    assert.equal(firefox.key, undefined);
    for (const target of ['chromium', 'firefox']) {
      assert.deepEqual(readdirSync(join(out, target)).sort(), ['background.js', 'companion.js', 'icons', 'manifest.json']);
    }
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
});
