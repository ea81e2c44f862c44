// Injected into a copy of the UI bundle for the screens benchmark (never part
// of the shipped bundle). It walks the real screens the way a person does,
// clicking controls found by their visible text or accessible name, and logs
// "[Bench] state <name>" when a state the benchmark measures has been reached.
// It then holds still (one timer, no polling) for as long as bench/screens_bench.py
// measures that state; window.__quorvinBench (set in the first line of this
// file by bench/screens_bench.sh) gives the hold times.
(() => {
  const config = Object.assign({ settleSeconds: 3, measureSeconds: 60, lateSeconds: 30, marginSeconds: 5, idleSeconds: 130 }, window.__quorvinBench);
  const log = (text) => console.log('[Bench] ' + text);
  // When the page's final first screen is painted, on the page's own clock (epoch ms), for
  // the exec-to-first-screen figure; the page says so on its console.
  const pageLog = console.log.bind(console);
  console.log = (...args) => {
    if (typeof args[0] === 'string' && args[0].startsWith('[App] First screen drawn:')) log('first-screen ' + Date.now());
    pageLog(...args);
  };
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  // While a state is measured, the page does nothing of its own but one timer.
  const hold = (seconds) => sleep(seconds * 1000);
  const measuredHold = () => hold(config.settleSeconds + config.measureSeconds + config.marginSeconds);
  const snapshotHold = () => hold(config.settleSeconds + config.marginSeconds);

  const visible = (el) => el.isConnected && el.getClientRects().length > 0;
  const textOf = (el) => (el.textContent || '').replace(/\s+/g, ' ').trim();
  // Text as a screen reader reads it: what is marked aria-hidden (icons) is left out.
  const spokenText = (node) => {
    if (node.nodeType === Node.TEXT_NODE) return node.data;
    if (node.nodeType !== Node.ELEMENT_NODE || node.getAttribute('aria-hidden') === 'true') return '';
    return [...node.childNodes].map(spokenText).join('');
  };
  // The accessible name as a screen reader reads it, for the cases the screens use.
  const nameOf = (el) => {
    const label = el.getAttribute('aria-label');
    if (label) return label.trim();
    const by = el.getAttribute('aria-labelledby');
    if (by) return by.split(/\s+/).map((id) => textOf(document.getElementById(id) || document.createElement('i'))).join(' ').trim();
    return spokenText(el).replace(/\s+/g, ' ').trim();
  };
  const find = (selector, name) =>
    [...document.querySelectorAll(selector)].find((el) => visible(el) && (name instanceof RegExp ? name.test(nameOf(el)) : nameOf(el) === name));
  const button = (name) => find('button', name);
  const dialog = (name) => find('[role="dialog"], section', name);
  // textContent, not innerText: the latter applies the screens' text-transform.
  const pageHas = (text) => textOf(document.body).includes(text);

  async function waitFor(what, check, timeoutMs = 30000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const found = check();
      if (found) return found;
      if (Date.now() > deadline) throw new Error('timed out waiting for ' + what);
      await sleep(100);
    }
  }
  const waitForButton = (name, timeoutMs) => waitFor('the button ' + name, () => {
    const found = button(name);
    return found && !found.disabled ? found : null;
  }, timeoutMs);
  const waitForText = (text, timeoutMs) => waitFor('the text ' + JSON.stringify(text), () => pageHas(text), timeoutMs);
  async function click(name, timeoutMs) {
    (await waitForButton(name, timeoutMs)).click();
    await sleep(300);  // as a person would, and so that React has rendered the result
  }
  // React keeps an input's value in its own state: set it through the native
  // setter and report the change as typing does.
  function type(input, text) {
    const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(input), 'value').set;
    setter.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  }

  async function calibrate() {
    await waitFor('the calibration panel', () => dialog('Daily Calibration'), 120000);
    log('state calibration');
    await snapshotHold();
    for (let step = 1; step < 4; step++) {
      await waitForText(`Step ${step} of 4`);
      await click('Next');
    }
    await click('Complete Calibration');
    await waitForButton('Start Session');
  }

  async function startFlowSession() {
    await click('Start Session');
    await waitForText('Choose Your Session Type');
    await click('NEXT');
    await waitForText('Define Your Victory');
    const intention = await waitFor('the intention field', () => {
      const label = [...document.querySelectorAll('label')].find((el) => textOf(el) === 'Primary Intention');
      return label && document.getElementById(label.htmlFor);
    });
    type(intention, 'Write the quarterly report');
    await click('Flow');
    await click('NEXT');
    // The configuring sequence runs its checklist, then shows the whitelist step.
    await waitForText('Whitelist: Applications', 60000);
    // Only a session with a whitelist has applications outside it, which a gate guards against.
    type(await waitFor('the search field', () => find('input', 'Search installed apps...')), 'Code Editor');
    await click(/^Code Editor\b/);
    await waitForButton('Remove Code Editor');
    await click('NEXT');
    await waitForText('Whitelist: Browser & Domains');
    await click('NEXT');
    await waitForText('Get Grounded');
    await click('Begin Preparation');
    await click('Start Now');
    await waitForText('Are you ready to start or do you need more time?');
    await click('Start Now');
    await waitForButton('Stop Session');
  }

  async function openEveryPanel() {
    await click('Parking Lot');
    await waitFor('the parking lot', () => find('section', 'PARKING LOT'));
    log('panel parking-lot');
    await click('Close');
    await waitFor('the parking lot to close', () => !find('section', 'PARKING LOT'));

    await click('Pause & Reset');
    await waitForButton('Resume Session');
    await waitForButton('Cancel');
    log('panel reset');
    await click('Cancel');  // closes the reset panel and resumes the session
    await waitForButton('Pause & Reset');

    await click('Stop Session');
    await waitFor('the end-session prompt', () => dialog('End Session'));
    log('panel end-session');
    await click('Cancel');
    await waitFor('the end-session prompt to close', () => !dialog('End Session'));
  }

  async function delayGate() {
    // The benchmark brings a distracting application to the front now.
    log('state await-gate');
    const gate = await waitFor('the delay gate', () => dialog('Delay Gate'), 60000);
    const left = /Or wait (\d+)s to proceed/.exec(textOf(gate));
    log('state gate ' + (left ? left[1] : '?'));
    // Still while the gate counts down by itself; it lets the user through at the end.
    await hold((left ? Number(left[1]) : 30) + 1);
    await waitFor('the delay gate to close', () => !dialog('Delay Gate'), 60000);
  }

  async function measured(state, { idle = false } = {}) {
    log('state ' + state);
    await measuredHold();
    // Only the drawing itself (bench/screens_bench.sh --drawing-only): no paused states.
    if (config.drawingOnly) return;
    // The same state once more with every animation paused by the page's own rule for a
    // hidden window: what is left is the cost of everything but the animations.
    document.documentElement.dataset.windowHidden = '';
    log('state ' + state + '-still');
    await measuredHold();
    delete document.documentElement.dataset.windowHidden;
    // Paused by the shell because nobody can see the bar: the benchmark turns the X
    // screensaver on for this one (and off after it).
    log('state ' + state + '-blanked');
    await measuredHold();
    if (idle) {
      // The benchmark stops giving input here; the shell pauses the motion after two minutes.
      log('state ' + state + '-idle');
      await hold(config.settleSeconds + config.measureSeconds + config.marginSeconds + config.idleSeconds);
    }
  }

  async function run() {
    await calibrate();
    await measured('idle', { idle: true });

    await startFlowSession();
    await measured('session');

    await openEveryPanel();
    await delayGate();
    log('state panels-done');
    await hold(config.settleSeconds + config.lateSeconds + config.marginSeconds);
    log('state done');
  }

  window.addEventListener('load', () => {
    run().catch((error) => log('error ' + String(error && error.message ? error.message : error)));
  });
})();
