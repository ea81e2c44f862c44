import { act, render, screen } from '@testing-library/react';
import { deferredScreen, preloadWhenIdle, type IdleScheduler } from './deferred_screen';

function Greeting({ name }: { name: string }) {
  return <p>Hello {name}</p>;
}

/** A chunk whose arrival the test decides. */
function chunk<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Idle slots that come only when the test lets them. */
function manualIdle() {
  const queue: Array<() => void> = [];
  const idle: IdleScheduler = {
    whenIdle(task) {
      queue.push(task);
      return () => queue.splice(queue.indexOf(task) >>> 0, 1);
    },
  };
  return { idle, queue, runNext: () => queue.shift()?.() };
}

/** Whether a fresh mount draws the screen in its first render, before any effect has run. */
function drawnAtOnce(Deferred: (props: { name: string }) => unknown): boolean {
  const Screen = Deferred as typeof Greeting;
  const shown = render(<Screen name="probe" />);
  const html = shown.container.innerHTML;
  shown.unmount();
  return html === '<p>Hello probe</p>';
}

const quietLogger = () => ({ error: vi.fn() });

describe('deferredScreen', () => {
  it('draws nothing until its chunk arrives, then the screen; once loaded a new mount draws it in its first render', async () => {
    const arrival = chunk<typeof Greeting>();
    const load = vi.fn(() => arrival.promise);
    const Deferred = deferredScreen('the greeting', load, quietLogger());

    const first = render(<Deferred name="Ada" />);
    expect(first.container.textContent).toBe('');
    await act(async () => arrival.resolve(Greeting));
    expect(screen.getByText('Hello Ada')).toBeTruthy();
    first.unmount();

    // No empty frame on a later open: its first render already holds the screen.
    expect(drawnAtOnce(Deferred)).toBe(true);
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('loads once for a preload and the screens that ask meanwhile', async () => {
    const arrival = chunk<typeof Greeting>();
    const load = vi.fn(() => arrival.promise);
    const Deferred = deferredScreen('the greeting', load, quietLogger());
    const preloaded = Deferred.preload();
    render(
      <>
        <Deferred name="one" />
        <Deferred name="two" />
      </>,
    );
    await act(async () => {
      arrival.resolve(Greeting);
      await preloaded;
    });
    expect(screen.getByText('Hello one')).toBeTruthy();
    expect(screen.getByText('Hello two')).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('says so when its chunk cannot be loaded, and tries again on the next open', async () => {
    const logger = quietLogger();
    const load = vi.fn<() => Promise<typeof Greeting>>().mockRejectedValueOnce(new Error('no such chunk')).mockResolvedValue(Greeting);
    const Deferred = deferredScreen('the greeting', load, logger);

    const first = render(<Deferred name="Ada" />);
    await act(async () => {});
    expect(first.container.textContent).toBe('');
    expect(logger.error).toHaveBeenCalledWith('[App] Failed to load the greeting:', expect.any(Error));
    first.unmount();

    render(<Deferred name="Ada" />);
    expect(await screen.findByText('Hello Ada')).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(2);
  });

  it('does not set state in a screen that closed before its chunk arrived', async () => {
    const arrival = chunk<typeof Greeting>();
    const Deferred = deferredScreen('the greeting', () => arrival.promise, quietLogger());
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const shown = render(<Deferred name="Ada" />);
    shown.unmount();
    await act(async () => arrival.resolve(Greeting));
    expect(errors).not.toHaveBeenCalled();
    errors.mockRestore();
    expect(drawnAtOnce(Deferred)).toBe(true);
  });
});

describe('preloadWhenIdle', () => {
  function screens(count: number, failing: number[] = []) {
    const loads = Array.from({ length: count }, (_, i) => vi.fn(() => (failing.includes(i) ? Promise.reject(new Error(`chunk ${i}`)) : Promise.resolve(Greeting))));
    return { loads, screens: loads.map((load, i) => deferredScreen(`screen ${i}`, load, quietLogger())) };
  }

  it('loads one screen per idle slot, in order, and goes on past one that fails', async () => {
    const { idle, queue, runNext } = manualIdle();
    const logger = quietLogger();
    const { loads, screens: deferred } = screens(3, [1]);
    preloadWhenIdle(deferred, idle, logger);

    expect(loads.map((load) => load.mock.calls.length)).toEqual([0, 0, 0]);
    for (let slot = 0; slot < 3; slot++) {
      expect(queue).toHaveLength(1);
      await act(async () => runNext());
      expect(loads.map((load) => load.mock.calls.length)).toEqual([0, 1, 2].map((i) => (i <= slot ? 1 : 0)));
    }
    expect(queue).toHaveLength(0);
    expect(logger.error).toHaveBeenCalledTimes(1);
    expect(deferred.map(drawnAtOnce)).toEqual([true, false, true]);
  });

  it('loads nothing more once cancelled, neither the slot waiting nor the ones after it', async () => {
    const { idle, queue, runNext } = manualIdle();
    const { loads, screens: deferred } = screens(3);
    const cancel = preloadWhenIdle(deferred, idle, quietLogger());
    await act(async () => runNext());
    cancel();
    expect(queue).toHaveLength(0);
    await act(async () => runNext());
    expect(loads.map((load) => load.mock.calls.length)).toEqual([1, 0, 0]);
  });
});
