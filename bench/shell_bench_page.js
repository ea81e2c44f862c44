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
  const call = async (cmd) => {
    const text = await handler.postMessage({ cmd, args: {} });
    const reply = typeof text === 'string' ? JSON.parse(text) : text;
    if (!reply || !('ok' in reply)) throw new Error(cmd + ' failed: ' + JSON.stringify(reply));
  };
  // The engine coarsens performance.now() to about a millisecond, so single
  // calls cannot be timed; blocks of 100 sequential calls can.
  const block = async (cmd) => {
    const start = performance.now();
    for (let i = 0; i < 100; i++) await call(cmd);
    return (performance.now() - start) / 100;
  };

  window.addEventListener('load', () => {
    // Let the page's own start-up calls finish first.
    setTimeout(async () => {
      try {
        const commands = ['__bench_noop', 'get_workday_date'];
        const perCall = { __bench_noop: [], get_workday_date: [] };
        for (const cmd of commands) await block(cmd);  // warm-up
        // 1000 sequential calls of each, interleaved in blocks of 100 so drift hits both alike.
        for (let round = 0; round < 10; round++) {
          for (const cmd of round % 2 ? [...commands].reverse() : commands) perCall[cmd].push(await block(cmd));
        }
        const summary = {};
        for (const cmd of commands) {
          const t = perCall[cmd];
          summary[cmd] = {
            calls: t.length * 100,
            medianBlockMeanMs: median(t),
            minBlockMeanMs: Math.min(...t),
            totalMs: t.reduce((a, b) => a + b, 0) * 100,
          };
        }
        console.log('[Bench] roundtrip ' + JSON.stringify(summary));
      } catch (error) {
        console.log('[Bench] roundtrip-error ' + String(error));
      }
    }, 1500);
  });
})();
