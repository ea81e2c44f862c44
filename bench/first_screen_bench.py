#!/usr/bin/env python3
"""Exec to the final first screen (the page's "[App] First screen drawn" line read from the
program's output) of builds of the program, beside WebKitGTK's MiniBrowser's first frame of a
page of the bar's size (exec to its "[Bench] first-frame" console line, with the program's
compositing setting), interleaved, ROUNDS rounds; the program on a new day (calibration panel)
and on a calibrated one (the bar), and what the page says its first render drew. Every time is
taken when the line arrives on the process's output, for both.

Run under a virtual display:
  scripts/with-xvfb --compositor -- python3 bench/first_screen_bench.py ROUNDS NAME=PATH [NAME=PATH ...]
Measure release builds (RelWithDebInfo, QUORVIN_TEST_AUTOMATION=OFF), as `make run` builds them.
"""
import os, sys, time, re, tempfile, shutil, statistics
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from shell_bench import MINIBROWSER, Run, seed_calibration
from screens_bench import dots_page, fresh_user

BASELINE = 'MiniBrowser'
FIRST_SCREEN = re.compile(r'\[App\] First screen drawn: (\S+)')
BASELINE_FRAME = re.compile(r'\[Bench\] first-frame (\d+)')


def load():
    return os.getloadavg()[0]


def start_program(path, share, seeded):
    home, env = fresh_user(share)
    env['LANG'] = 'en_US.UTF-8'
    try:
        if seeded:
            r = Run([path], env)
            if r.wait_for(FIRST_SCREEN, 60) is None:
                raise RuntimeError(f'{path} drew no first screen:\n' + '\n'.join(r.lines[-20:]))
            r.stop(); seed_calibration(home)
        t0 = time.monotonic(); r = Run([path], env)
        m = r.wait_for(FIRST_SCREEN, 60); ms = (time.monotonic() - t0) * 1000
        if m is None:
            raise RuntimeError(f'{path} drew no first screen:\n' + '\n'.join(r.lines[-20:]))
        first = [l for l in r.lines if 'First frame drawn' in l or 'Initializing' in l]
        r.stop()
        return m.group(1), ms, first[:1]
    finally:
        shutil.rmtree(home, ignore_errors=True)


def start_baseline(page, share):
    home, env = fresh_user(share)
    # The program's compositing setting ("never"); MiniBrowser has no switch for it but
    # WebKitGTK's environment variable.
    env['WEBKIT_DISABLE_COMPOSITING_MODE'] = '1'
    try:
        t0 = time.monotonic()
        r = Run([MINIBROWSER, '--enable-sandbox', '--enable-write-console-messages-to-stdout=true', page], env)
        m = r.wait_for(BASELINE_FRAME, 60); ms = (time.monotonic() - t0) * 1000
        r.stop()
        if m is None:
            raise RuntimeError('MiniBrowser drew no first frame:\n' + '\n'.join(r.lines[-20:]))
        return 'first-frame', ms, []
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    rounds = int(sys.argv[1])
    # Builds of the program, named on the command line: NAME=PATH.
    progs = dict(arg.split('=', 1) for arg in sys.argv[2:])
    if BASELINE in progs:
        sys.exit(f'{BASELINE} names the baseline; give the builds other names')
    share = tempfile.mkdtemp(prefix='quorvin-first-screen-')
    page = os.path.join(share, 'dots.html')
    with open(page, 'w') as f:
        f.write(dots_page())
    page = 'file://' + page
    names = list(progs) + [BASELINE]
    res = {k: {} for k in names}
    loads = []

    def measure(name, seeded):
        if name == BASELINE:
            return start_baseline(page, share)
        return start_program(progs[name], share, seeded)

    try:
        # One start of each, not counted: the page cache holds every binary and library after it.
        for name in names:
            measure(name, False)
        for rnd in range(rounds):
            # Each round in the other order, so neither always starts right after the other.
            order = names if rnd % 2 == 0 else names[::-1]
            for name in order:
                for seeded in ((False,) if name == BASELINE else (False, True)):
                    before = load()
                    screen, ms, first = measure(name, seeded)
                    loads.append(before)
                    res[name].setdefault(screen, []).append(ms)
                    print(rnd, name, screen, f'{ms:.0f} ms', first, f'load {before:.1f}', flush=True)
    finally:
        shutil.rmtree(share, ignore_errors=True)

    print(f'\n1-minute load during the run: {min(loads):.1f} to {max(loads):.1f}')
    floor = res[BASELINE].get('first-frame', [])
    for name in names:
        for screen, v in res[name].items():
            line = f'{name} {screen} min {min(v):.0f} median {statistics.median(v):.0f} n {len(v)}'
            if floor and name != BASELINE:
                line += (f'  ({min(v) / min(floor):.2f}x / {statistics.median(v) / statistics.median(floor):.2f}x'
                         f' {BASELINE})')
            print(line)


if __name__ == '__main__':
    main()
