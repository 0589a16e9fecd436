#!/usr/bin/env python3
"""How long `make run` takes to show the window, on a private X display.

    startup_bench.py [--build build] [--repeat 3] [--makefile Makefile] [--out bench/RESULTS.md]
                     [--fresh-clone-seconds N] [--print]

Times from starting `make run` to the window being mapped (xdotool), then closes the app. One
run first brings the tree up to date and is reported apart; then --repeat runs on the unchanged
tree, and one run after touching a UI source file (the bundle, its resources and the link
redone). --makefile times another Makefile over the same tree (the one before a change, for a
before/after). Writes the "Start-up and build time" section of RESULTS.md unless --print.
Needs Xvfb and xdotool.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fidelity_bench import replace_section  # noqa: E402

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
BEGIN = '<!-- startup:begin -->'
END = '<!-- startup:end -->'
TIMEOUT = 900


def start_display(work):
    display_file = work / 'display'
    with open(display_file, 'w') as fd:
        xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(fd.fileno()), '-screen', '0',
                                 '1600x1000x24', '-nolisten', 'tcp'],
                                pass_fds=(fd.fileno(),), stderr=subprocess.DEVNULL)
    for _ in range(100):
        if display_file.read_text().strip():
            return xvfb, ':' + display_file.read_text().split()[0]
        time.sleep(0.1)
    xvfb.kill()
    sys.exit('Xvfb did not start')


def window_shown(env):
    found = subprocess.run(['xdotool', 'search', '--onlyvisible', '--class', 'kestrova'],
                           env=env, capture_output=True, text=True)
    return found.returncode == 0 and found.stdout.strip() != ''


def time_to_window(argv, env, log):
    """Seconds from starting argv to the mapped window; everything it started is then ended."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=ROOT, env=env, stdout=log, stderr=subprocess.STDOUT,
                            start_new_session=True)
    try:
        while not window_shown(env):
            if proc.poll() is not None:
                sys.exit(f'{argv[0]} ended ({proc.returncode}) before the window showed; see {log.name}')
            if time.perf_counter() - start > TIMEOUT:
                sys.exit(f'no window after {TIMEOUT} s; see {log.name}')
            time.sleep(0.05)
        return time.perf_counter() - start
    finally:
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGTERM)
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', default='build')
    parser.add_argument('--repeat', type=int, default=3)
    parser.add_argument('--makefile', default=str(ROOT / 'Makefile'))
    parser.add_argument('--out', default=str(HERE / 'RESULTS.md'))
    parser.add_argument('--fresh-clone-seconds', type=float,
                        help='a measured fresh-clone `make test-all` time to report with the rest')
    parser.add_argument('--print', action='store_true', help='print the section, do not write it')
    args = parser.parse_args()
    for tool in ('Xvfb', 'xdotool'):
        if not shutil.which(tool):
            sys.exit(f'{tool} is needed')

    work = Path(tempfile.mkdtemp(prefix='kestrova-startup-'))
    xvfb, display = start_display(work)
    env = dict(os.environ, DISPLAY=display, HOME=str(work / 'home'), GSETTINGS_BACKEND='memory',
               NO_AT_BRIDGE='1', XDG_RUNTIME_DIR=str(work / 'runtime'),
               DBUS_SESSION_BUS_ADDRESS=f'unix:path={work}/no-bus')
    os.makedirs(env['HOME'])
    os.makedirs(env['XDG_RUNTIME_DIR'], mode=0o700)
    touched = ROOT / 'ui/src/main.ts'
    try:
        make_run = ['make', '--no-print-directory', '-f', args.makefile, 'run', f'BUILD={args.build}']
        with open(work / 'make.log', 'w') as log:
            first = time_to_window(make_run, env, log)
            unchanged = [time_to_window(make_run, env, log) for _ in range(args.repeat)]
            app_alone = [time_to_window([str(Path(args.build).resolve() / 'kestrova')], env, log)
                         for _ in range(args.repeat)]
            os.utime(touched)
            ui_changed = time_to_window(make_run, env, log)
    finally:
        xvfb.terminate()
        xvfb.wait()

    load = os.getloadavg()[0]
    which = Path(args.makefile).resolve()
    lines = [BEGIN, '## Start-up and build time', '',
             f'`python3 bench/startup_bench.py` ({time.strftime("%Y-%m-%d")}, {os.cpu_count()} cores, '
             f'load average {load:.1f} at the end: the machine was shared, so times are inflated). '
             f'Seconds from `make run` to the window mapped on a private Xvfb display'
             + ('' if which == ROOT / 'Makefile' else f', with `{which.name}`') + ':', '',
             '| case | seconds |', '| --- | ---: |',
             f'| first run (brings the tree up to date) | {first:.1f} |',
             f'| unchanged tree, median of {len(unchanged)} | {statistics.median(unchanged):.1f} |',
             f'| unchanged tree, slowest | {max(unchanged):.1f} |',
             f'| the app alone (`{args.build}/kestrova`, no make), median of {len(app_alone)} '
             f'| {statistics.median(app_alone):.1f} |',
             f'| after touching `{touched.relative_to(ROOT)}` | {ui_changed:.1f} |']
    if args.fresh_clone_seconds:
        lines += ['', f'Fresh clone, empty compiler cache, `make test-all`: '
                  f'{args.fresh_clone_seconds:.0f} s ({args.fresh_clone_seconds / 60:.1f} min).']
    lines += [END, '']
    section = '\n'.join(lines)
    if args.print:
        print(section)
    else:
        replace_section(args.out, BEGIN, END, section)
        print(section)
    shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
