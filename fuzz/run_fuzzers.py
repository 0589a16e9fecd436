#!/usr/bin/env python3
"""Runs every fuzz target of a build for a fixed time and prints what each did.

  run_fuzzers.py [--cpu] BUILD_DIR SECONDS [TARGET...]

Each target runs once, one after the other, on its growing corpus (BUILD_DIR/fuzz/corpus/<name>)
after its seeds (BUILD_DIR/fuzz/seeds/<name>), with the dictionary fuzz/<name>.dict when there is
one. A crash, leak, time-out or memory blow-up leaves its input under BUILD_DIR/fuzz/findings/
and makes the run exit 1. The table gives the CPU seconds each target used.

With --cpu, SECONDS is a budget of CPU seconds per target rather than of wall time, so a
campaign on a shared machine gets the same work whatever else runs (the target is stopped with
SIGINT once it has used them, which libFuzzer answers with its final figures).
"""
import os
import re
import signal
import subprocess
import sys
import time

TARGETS = ["page_ranges", "convert_request", "to_unicode_cmap", "object_text_reader",
           "dxf_ascii", "dxf_binary", "embedded_pdf", "faithful_dxf", "mtext", "page_layout",
           "batch_names", "font_subset"]
HERE = os.path.dirname(os.path.abspath(__file__))


# libFuzzer's exit status after SIGINT.
INTERRUPTED = 72


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wait_for_cpu_budget(process, budget):
    """Waits for process, stopping it once it has used budget CPU seconds."""
    while process.poll() is None:
        try:
            if cpu_seconds(process.pid) >= budget:
                process.send_signal(signal.SIGINT)
                status = process.wait()
                return 0 if status == INTERRUPTED else status
        except FileNotFoundError:
            pass
        time.sleep(2)
    return process.returncode


def run_target(fuzz_dir, name, seconds, cpu_budget=False):
    binary = os.path.join(fuzz_dir, f"fuzz_{name}")
    corpus = os.path.join(fuzz_dir, "corpus", name)
    seeds = os.path.join(fuzz_dir, "seeds", name)
    findings = os.path.join(fuzz_dir, "findings", name) + os.sep
    os.makedirs(corpus, exist_ok=True)
    os.makedirs(findings, exist_ok=True)
    earlier = set(os.listdir(findings))
    # A CPU budget is enforced from outside; the wall-time cap only guards against a stall.
    wall_cap = seconds * 20 if cpu_budget else seconds
    command = [binary, f"-max_total_time={wall_cap}", "-print_final_stats=1",
               f"-artifact_prefix={findings}",
               # One input taking longer than this is a finding: a user would wait that long.
               # A CPU-budget run shares the machine at low priority, where wall time says
               # little; its limit only catches real hangs.
               f"-timeout={400 if cpu_budget else 20}", "-rss_limit_mb=2048", "-max_len=65536", corpus]
    dictionary = os.path.join(HERE, f"{name}.dict")
    if os.path.isfile(dictionary):
        command.insert(1, f"-dict={dictionary}")
    if os.path.isdir(seeds):
        command.append(seeds)
    env = dict(os.environ)
    # Inputs that fail are kept as findings; the sanitizers must stop at the first fault.
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
    env.setdefault("LSAN_OPTIONS", f"suppressions={os.path.join(HERE, '..', 'scripts', 'lsan.supp')}")
    log_path = os.path.join(fuzz_dir, f"{name}.log")
    before = os.times()
    start = time.monotonic()
    with open(log_path, "wb") as log:
        process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, env=env)
        status = wait_for_cpu_budget(process, seconds) if cpu_budget else process.wait()
    wall = time.monotonic() - start
    after = os.times()
    cpu = (after.children_user - before.children_user) + (after.children_system -
                                                         before.children_system)
    with open(log_path, encoding="utf-8", errors="replace") as log:
        text = log.read()
    runs = re.search(r"stat::number_of_executed_units:\s*(\d+)", text)
    coverage = re.findall(r"\bcov: (\d+)", text)
    corpus_size = len(os.listdir(corpus))
    found = sorted(set(os.listdir(findings)) - earlier)
    return {
        "name": name, "status": status, "wall": wall, "cpu": cpu,
        "runs": int(runs.group(1)) if runs else 0,
        "coverage": coverage[-1] if coverage else "-", "corpus": corpus_size,
        "findings": found, "log": log_path,
    }


def main():
    args = sys.argv[1:]
    cpu_budget = bool(args) and args[0] == "--cpu"
    if cpu_budget:
        args = args[1:]
    if len(args) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build, seconds = args[0], int(args[1])
    names = args[2:] or TARGETS
    fuzz_dir = os.path.join(build, "fuzz")
    missing = [n for n in names if not os.access(os.path.join(fuzz_dir, f"fuzz_{n}"), os.X_OK)]
    if missing:
        print(f"fuzz: not built in {fuzz_dir}: {', '.join(missing)} "
              "(configure with KESTROVA_FUZZ=ON)", file=sys.stderr)
        return 2
    results = []
    for name in names:
        print(f"fuzz: {name} for {seconds} {'CPU ' if cpu_budget else ''}s", flush=True)
        results.append(run_target(fuzz_dir, name, seconds, cpu_budget))

    print(f"\n{'target':<20} {'CPU s':>7} {'runs':>10} {'cov':>6} {'corpus':>7}  result")
    failed = 0
    for r in results:
        verdict = "clean" if r["status"] == 0 else f"FAILED (exit {r['status']}, see {r['log']})"
        if r["status"] != 0:
            failed += 1
        print(f"{r['name']:<20} {r['cpu']:7.1f} {r['runs']:10d} {r['coverage']:>6} "
              f"{r['corpus']:7d}  {verdict}")
        for finding in r["findings"]:
            print(f"{'':<20} finding: {os.path.join(fuzz_dir, 'findings', r['name'], finding)}")
    total = sum(r["cpu"] for r in results)
    print(f"fuzz: {total:.0f} CPU s in all, {failed} target(s) with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
