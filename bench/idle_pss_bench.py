#!/usr/bin/env python3
"""Group PSS of the idle bar 25 s after a fresh start on a calibrated day, beside MiniBrowser drawing
the bar's dots with compositing off, interleaved, ROUNDS rounds. BINARY is a program built as
`make run` builds it; UI_DIR (optional) a built page overlaid through G_RESOURCE_OVERLAYS (the
screens benchmark's build embeds its bench script). Several pages, NAME=UI_DIR each, are measured
on the same program in the same interleaved rounds, each with the environment variables that
follow it (NAME=UI_DIR:VAR=VALUE:...; UI_DIR "-" for the embedded page). As root, under a
virtual display:
  scripts/with-xvfb --compositor -- python3 bench/idle_pss_bench.py ROUNDS BINARY [UI_DIR | NAME=UI_DIR[:VAR=VALUE...] ...]
"""
import os, sys, time, tempfile, shutil, statistics, re
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from shell_bench import Run, seed_calibration, MINIBROWSER
from screens_bench import group_pss_kb, fresh_user, dots_page, Presence
binary = sys.argv[2]
# The program's variants: the page it embeds, one overlaid page, or several named ones.
pages = [a.split('=', 1) if '=' in a else ['', a] for a in sys.argv[3:]] or [['', '-']]
overlays = {('quorvin idle bar ' + n).strip(): d.split(':') for n, d in pages}
# The pointer moves every 10 s, so that the bar measured is one someone can see: without input
# for two minutes (from the virtual display's start) the program pauses its motion.
Presence()
share = tempfile.mkdtemp(); page = os.path.join(share, 'dots.html'); open(page, 'w').write(dots_page())
res = {**{k: [] for k in overlays}, 'MiniBrowser dots': []}; web = {k: [] for k in res}
for rnd in range(int(sys.argv[1])):
    # The order rotates each round, so that no variant always follows the same one.
    order = list(res); order = order[rnd % len(order):] + order[:rnd % len(order)]
    for name in order:
        home, env = fresh_user(share); env['LANG'] = 'en_US.UTF-8'
        if name.startswith('quorvin'):
            overlay, *extra = overlays[name]
            if overlay != '-':
                env['G_RESOURCE_OVERLAYS'] = f'/app/quorvin/ui={overlay}'
            env.update(v.split('=', 1) for v in extra)
            r = Run([binary], env); r.wait_for(re.compile(r'First screen drawn'), 60); r.stop(); seed_calibration(home)
            r = Run([binary], env); r.wait_for(re.compile(r'First screen drawn'), 60)
        else:
            env['WEBKIT_DISABLE_COMPOSITING_MODE'] = '1'
            r = Run([MINIBROWSER, '--enable-sandbox', '--enable-write-console-messages-to-stdout=true', 'file://' + page], env)
            r.wait_for(re.compile(r'first-frame'), 60)
        try:
            time.sleep(25)
            g = group_pss_kb(r.pids()) / 1024
            w = [p for p in r.pids() if open(f'/proc/{p}/comm').read().startswith('WebKitWebProces')]
            gw = group_pss_kb(w) / 1024; res[name].append(g); web[name].append(gw)
            print(rnd, name, f'{g:.1f} MB, web {gw:.1f}, load {os.getloadavg()[0]:.1f}', flush=True)
        finally:
            r.stop(); shutil.rmtree(home, ignore_errors=True)
for n in res: print(n, f'{min(res[n]):.1f} / {statistics.median(res[n]):.1f}', 'web', f'{min(web[n]):.1f} / {statistics.median(web[n]):.1f}')
