#!/usr/bin/env python3
"""Exec to the final first screen (the page's "[App] First screen drawn" line read from the
program's output) of two builds, interleaved, ROUNDS rounds, on a new day (calibration panel)
and on a calibrated one (the bar), and what the page says its first render drew. Run under a
virtual display: scripts/with-xvfb --compositor -- python3 bench/first_screen_bench.py ROUNDS A=path B=path
"""
import os, sys, time, re, tempfile, shutil, statistics
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from shell_bench import Run, seed_calibration
from screens_bench import fresh_user
# Two builds of the program, named on the command line: NAME=PATH NAME=PATH.
progs = dict(arg.split('=', 1) for arg in sys.argv[2:])
share = tempfile.mkdtemp(); res = {k: {'not-calibrated': [], 'idle': []} for k in progs}
pat = re.compile(r'\[App\] First screen drawn: (\S+)')
for rnd in range(int(sys.argv[1])):
    for name, path in (list(progs.items()) if rnd % 2 == 0 else list(progs.items())[::-1]):
        for seeded in (False, True):
            home, env = fresh_user(share); env['LANG'] = 'en_US.UTF-8'
            if seeded:
                r = Run([path], env); r.wait_for(pat, 60); r.stop(); seed_calibration(home)
            t0 = time.monotonic(); r = Run([path], env)
            m = r.wait_for(pat, 60); ms = (time.monotonic() - t0) * 1000
            first = [l for l in r.lines if 'First frame drawn' in l or 'Initializing' in l]
            r.stop(); shutil.rmtree(home, ignore_errors=True)
            res[name][m.group(1)].append(ms)
            print(rnd, name, m.group(1), f'{ms:.0f} ms', first[:1], f'load {os.getloadavg()[0]:.1f}', flush=True)
for name, by in res.items():
    for screen, v in by.items():
        if v: print(name, screen, f'min {min(v):.0f} median {statistics.median(v):.0f} n {len(v)}')
