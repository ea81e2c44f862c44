// Injected into a copy of the UI bundle for the shell benchmarks (never part of
// the shipped bundle). A classic script, so it runs before the page's module.
(() => {
  // The first frame the engine renders for this document.
  requestAnimationFrame(() => console.log('[Bench] first-frame ' + Date.now()));

  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quorvin;
  if (!handler) return;

  const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
  };
  const percentile = (values, p) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
  };
  const call = async (cmd, times) => {
    const start = performance.now();
    const reply = await handler.postMessage({ cmd, args: {} });
    times.push(performance.now() - start);
    if (!reply || !('ok' in reply)) throw new Error(cmd + ' failed: ' + JSON.stringify(reply));
  };

  window.addEventListener('load', () => {
    // Let the page's own start-up calls finish first.
    setTimeout(async () => {
      try {
        const commands = ['__bench_noop', 'get_workday_date'];
        const times = { __bench_noop: [], get_workday_date: [] };
        for (const cmd of commands) for (let i = 0; i < 100; i++) await call(cmd, []);  // warm-up
        // 1000 sequential calls of each, interleaved in blocks of 100 so drift hits both alike.
        for (let block = 0; block < 10; block++) {
          for (const cmd of block % 2 ? [...commands].reverse() : commands) {
            for (let i = 0; i < 100; i++) await call(cmd, times[cmd]);
          }
        }
        const summary = {};
        for (const cmd of commands) {
          const t = times[cmd];
          summary[cmd] = {
            calls: t.length,
            medianMs: median(t),
            p90Ms: percentile(t, 0.9),
            totalMs: t.reduce((a, b) => a + b, 0),
          };
        }
        console.log('[Bench] roundtrip ' + JSON.stringify(summary));
      } catch (error) {
        console.log('[Bench] roundtrip-error ' + String(error));
      }
    }, 1500);
  });
})();
