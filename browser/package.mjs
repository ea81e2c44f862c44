// Packages the one companion source for each browser family:
//   node browser/package.mjs OUT_DIR
// writes OUT_DIR/chromium (load unpacked in Chromium, Chrome, Brave, Edge) and
// OUT_DIR/firefox (about:debugging or an unsigned add-on), and, when `zip` is
// installed, OUT_DIR/quorvin-companion-chromium.zip and
// OUT_DIR/quorvin-companion-firefox.xpi. Needs nothing but Node.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = dirname(fileURLToPath(import.meta.url));
const SOURCE = join(HERE, 'extension');
const ICONS = join(HERE, '..', 'data', 'icons', 'hicolor');

// The public half of the key that fixes the extension's id in every
// Chromium-family browser (manlkblglkjgemmjokegglcbhbjmmmom); the native
// host's manifest allows only that id. The private half was never kept: the
// extension is loaded unpacked, not signed.
export const CHROMIUM_KEY =
  'MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAus0xI/4pVVrTKVHZPrMkp9CBAhmC9zd9V9rCaAyQ79Xa1sZDVgqwxAcf6kXSf4noRYUIsSbl8II2lxi1+iztNPscAmkHkC7rRr+AQOEd8XeIXeefv8zjh3EHpkuWoQTQEasdI/Jic0ln9OUaLcUjflgnU6J96CsZbYn6va6bXxM34Qm5JJcWIX0+n8VOn/xCRg1/jSlDROMrh7ZPptlk1//dvSk7PKiZx2/rPP8oRRA8CEqLyDGF0yDrcnlg7AlpzR4QXs6MQ0WreGlwGddije6d7MURhB6S9N3+9zewWnUqRYGWiIsGnmNYbOkZf3HpdQ77RLaZueQhkF1wrL7MAQIDAQAB';
export const FIREFOX_ID = 'browser-companion@quorvin.app';

/** The manifest of one browser family, from the shared one. */
export function manifestFor(target, base) {
  const manifest = structuredClone(base);
  if (target === 'chromium') {
    manifest.key = CHROMIUM_KEY;
    manifest.background = { service_worker: 'background.js' };
  } else if (target === 'firefox') {
    manifest.background = { scripts: ['companion.js', 'background.js'] };
    manifest.browser_specific_settings = { gecko: { id: FIREFOX_ID, strict_min_version: '115.0' } };
  } else {
    throw new Error(`unknown target ${target}`);
  }
  return manifest;
}

export function packageExtension(outDir) {
  const base = JSON.parse(readFileSync(join(SOURCE, 'manifest.json'), 'utf8'));
  const written = [];
  for (const target of ['chromium', 'firefox']) {
    const dir = join(outDir, target);
    rmSync(dir, { recursive: true, force: true });
    mkdirSync(join(dir, 'icons'), { recursive: true });
    writeFileSync(join(dir, 'manifest.json'), JSON.stringify(manifestFor(target, base), null, 2) + '\n');
    for (const file of ['companion.js', 'background.js']) copyFileSync(join(SOURCE, 'src', file), join(dir, file));
    for (const size of [48, 128]) {
      copyFileSync(join(ICONS, `${size}x${size}`, 'apps', 'app.quorvin.desktop.png'), join(dir, 'icons', `icon-${size}.png`));
    }
    written.push(dir);
  }
  return written;
}

function zipIfPossible(outDir) {
  for (const [target, name] of [['chromium', 'quorvin-companion-chromium.zip'], ['firefox', 'quorvin-companion-firefox.xpi']]) {
    const archive = join(outDir, name);
    rmSync(archive, { force: true });
    try {
      execFileSync('zip', ['-q', '-r', '-X', archive, '.'], { cwd: join(outDir, target), stdio: 'ignore' });
    } catch {
      // Without zip the unpacked folders are the package.
    }
  }
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const outDir = resolve(process.argv[2] ?? join(HERE, '..', 'build', 'browser'));
  packageExtension(outDir);
  zipIfPossible(outDir);
}
