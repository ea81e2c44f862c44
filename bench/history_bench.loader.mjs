// Lets Node run the history benchmark's TypeScript driver and the desktop-test helpers it
// imports (ui/e2e-desktop, ui/e2e) as they are: each .ts file is transpiled on load with the
// project's own TypeScript, and extensionless relative imports find their .ts file, as the
// bundler resolution of ui/tsconfig.json does. Used as `node --import ./history_bench.loader.mjs`.
import { readFileSync } from 'node:fs';
import { createRequire, register } from 'node:module';
import { fileURLToPath } from 'node:url';
import { isMainThread } from 'node:worker_threads';

if (isMainThread) {
  register(import.meta.url);
}

const uiRequire = createRequire(new URL('../ui/package.json', import.meta.url));
let ts = null;

const TS_FILE = /\.(ts|tsx|mts)$/;

export async function resolve(specifier, context, next) {
  try {
    return await next(specifier, context);
  } catch (error) {
    const relative = specifier.startsWith('./') || specifier.startsWith('../');
    if (!relative || TS_FILE.test(specifier)) throw error;
    for (const suffix of ['.ts', '.tsx', '/index.ts']) {
      try {
        return await next(specifier + suffix, context);
      } catch {
        // Try the next form.
      }
    }
    throw error;
  }
}

export async function load(url, context, next) {
  if (!url.startsWith('file:') || !TS_FILE.test(url)) return next(url, context);
  ts ??= uiRequire('typescript');
  const path = fileURLToPath(url);
  const { outputText } = ts.transpileModule(readFileSync(path, 'utf8'), {
    fileName: path,
    compilerOptions: {
      module: ts.ModuleKind.ESNext,
      target: ts.ScriptTarget.ES2022,
      jsx: ts.JsxEmit.ReactJSX,
      sourceMap: false,
      inlineSourceMap: true,
      inlineSources: true,
    },
  });
  return { format: 'module', source: outputText, shortCircuit: true };
}

