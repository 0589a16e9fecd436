#!/usr/bin/env python3
"""Times one run of several inputs against the same files converted one after another.

  batch_bench.py [--cli build/kestrova-cli] [--files 20] [--pages 200] [--repeat 3]
                 [--feature pdf2word] [--out bench/RESULTS.md]

Generates FILES text PDFs of PAGES pages, then times (a) one kestrova-cli process per file, one
after another, and (b) one kestrova-cli process given all files, whose run converts them on its
worker pool. The two take turns REPEAT times; medians of the wall and CPU seconds are kept. The figure
is written as the "Batch runs" section of RESULTS.md, replacing an earlier one.
"""
import argparse
import datetime
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SECTION = "## Batch runs"


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(commands):
    """Runs the commands one after another: (wall s, CPU s). A failing one stops the benchmark."""
    start, cpu = time.perf_counter(), children_cpu()
    for command in commands:
        done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if done.returncode != 0:
            raise SystemExit(f"bench: {' '.join(command[:3])} ... failed: "
                             f"{done.stderr.decode('utf-8', 'replace').strip()[-400:]}")
    return time.perf_counter() - start, children_cpu() - cpu


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def write_section(path, text):
    """Replaces the section in the results file, or appends it."""
    try:
        with open(path, encoding="utf-8") as f:
            current = f.read()
    except FileNotFoundError:
        current = "# Benchmark results\n"
    pattern = re.compile(r"\n" + re.escape(SECTION) + r"\n.*?(?=\n## |\Z)", re.S)
    if pattern.search(current):
        updated = pattern.sub(lambda _: "\n" + text.rstrip("\n"), current)
    else:
        updated = current.rstrip("\n") + "\n\n" + text
    with open(path, "w", encoding="utf-8") as f:
        f.write(updated.rstrip("\n") + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default="build/kestrova-cli")
    parser.add_argument("--files", type=int, default=20)
    parser.add_argument("--pages", type=int, default=200)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--feature", default="pdf2word")
    parser.add_argument("--out", default=os.path.join(HERE, "RESULTS.md"))
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)
    if not os.access(cli, os.X_OK):
        raise SystemExit(f"bench: needs {cli}")

    work = tempfile.mkdtemp(prefix="kestrova-batch-bench-")
    try:
        inputs = []
        for i in range(1, args.files + 1):
            path = os.path.join(work, "in", f"doc-{i:02d}.pdf")
            os.makedirs(os.path.dirname(path), exist_ok=True)
            subprocess.run([sys.executable, os.path.join(HERE, "gen_text_pdf.py"),
                            str(args.pages), path], check=True)
            inputs.append(path)
        out = os.path.join(work, "out")
        load_before = os.getloadavg()[0]
        one_by_one, pooled = [], []
        for _ in range(args.repeat):
            fresh(out)
            one_by_one.append(timed([[cli, args.feature, p, "-o", out] for p in inputs]))
            fresh(out)
            pooled.append(timed([[cli, args.feature, *inputs, "-o", out]]))
        load_after = os.getloadavg()[0]
        written = len(os.listdir(out))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if written != args.files:
        raise SystemExit(f"bench: the run wrote {written} files for {args.files} inputs")

    sequential = statistics.median(r[0] for r in one_by_one)
    batch = statistics.median(r[0] for r in pooled)
    sequential_cpu = statistics.median(r[1] for r in one_by_one)
    batch_cpu = statistics.median(r[1] for r in pooled)
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    text = (
        f"{SECTION}\n\n"
        f"Made by bench/batch_bench.py: {args.files} text PDFs of {args.pages} pages with "
        f"`{args.feature}`, {args.repeat} rounds taking turns, median seconds.\n"
        f"\"one after another\" is one kestrova-cli process per file; \"one run\" is one process "
        f"given all files, converted on its pool of min(cores, 4) workers. CPU is user + system "
        f"time of the processes.\n\n"
        f"- Date: {now}; {os.cpu_count()} CPUs; load average (1 min) before / after: "
        f"{load_before:.1f} / {load_after:.1f}\n"
        f"- Wall per round, one after another: {', '.join(f'{r[0]:.2f}' for r in one_by_one)} s; "
        f"one run: {', '.join(f'{r[0]:.2f}' for r in pooled)} s\n\n"
        "| feature | files | one after another wall s | CPU s | one run wall s | CPU s | "
        "wall ratio |\n"
        "| --- | --- | --- | --- | --- | --- | --- |\n"
        f"| {args.feature} | {args.files} × {args.pages} pages | {sequential:.2f} | "
        f"{sequential_cpu:.2f} | {batch:.2f} | {batch_cpu:.2f} | {batch / sequential:.2f} |\n")
    print(text)
    write_section(args.out, text)
    print(f"bench: written to {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
