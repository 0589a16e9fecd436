#!/usr/bin/env python3
"""Runs kestrova-cli over the outside corpus and sorts every run into result, clear error, crash,
sanitizer report, time-out, memory-out or bad result (success reported without a usable output
file). Exits 1 when any run ends in one of the last five.

  corpus_run.py --cli build/kestrova-cli [--corpus ../shared/corpus] [--limit N]
                [--features pdf2word,cad2pdf] [--timeout S] [--memory MB] [--jobs N]

--memory 0 lifts the memory bound (needed for a sanitizer build, which reserves a huge address
space up front).
"""
import argparse
import collections
import concurrent.futures
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PDF_FEATURES = ["pdf2word", "pdf2excel", "pdf2ppt", "pdf2cad", "pdf2scan", "pdf2ocr", "caj2pdf",
                "pdfsplit", "pdfmerge"]
DXF_FEATURES = ["cad2pdf"]
BAD_OUTCOMES = ("crash", "sanitizer", "timeout", "memory", "bad-result")
# A sanitizer build reports a fault and exits 1, like a clear error.
SANITIZER_REPORT = re.compile(r"ERROR: (Address|Leak|Memory|Thread)Sanitizer|runtime error: ")
LSAN_SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")


def corpus_files(root, kind):
    folder = os.path.join(root, kind)
    found = []
    for dirpath, _, names in os.walk(folder):
        for name in names:
            if name.lower().endswith("." + kind):
                found.append(os.path.join(dirpath, name))
    return sorted(found)


def spread(files, limit):
    """An even spread of limit files over the corpus, not just its first files."""
    if not limit or limit >= len(files):
        return files
    return [files[i * len(files) // limit] for i in range(limit)]


def bounded_command(command, memory):
    # The bound is set by a shell in the child: preexec_fn is not safe with the runner's threads.
    if not memory:
        return command
    return ["/bin/sh", "-c", f'ulimit -v {memory * 1024} && exec "$@"', "sh", *command]


def wait_bounded(process, timeout):
    """Waits for the child and returns (status, peak RSS in MB); status None on time-out."""
    deadline = time.monotonic() + timeout
    delay = 0.005
    while True:
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid:
            process.returncode = os.waitstatus_to_exitcode(status)
            return process.returncode, usage.ru_maxrss / 1024
        if time.monotonic() > deadline:
            process.kill()
            _, _, usage = os.wait4(process.pid, 0)
            process.returncode = -signal.SIGKILL
            return None, usage.ru_maxrss / 1024
        time.sleep(delay)
        delay = min(delay * 2, 0.1)


def check_outputs(stdout_text):
    """The reason a successful run's answer is not usable, or None."""
    try:
        answer = json.loads(stdout_text)
    except ValueError:
        return "answer is not JSON"
    outputs = answer.get("outputs")
    if not outputs:
        return "success without outputs"
    for path in outputs:
        if not os.path.isfile(path) or os.path.getsize(path) == 0:
            return f"missing or empty output {os.path.basename(path)}"
    return None


def error_text(stderr_text):
    """The error text of a failed run: stderr without the tagged diagnostic lines ("[pdf_to_word]
    ...") that may come before it, its lines joined."""
    lines = [line for line in stderr_text.strip().splitlines()
             if line.strip() and not re.match(r"\[\w+\] ", line)]
    return " / ".join(line.strip() for line in lines) if lines else "(no message)"


# Options by feature, taken in turn file by file, so each mode meets a share of the corpus.
OPTION_SETS = {
    "pdfsplit": [["mode=single"], ["mode=every", "every_n=2"], ["mode=range", "pages=2-4, 1"]],
    "cad2pdf": [["page_size=a4"], ["page_size=a3"], ["page_size=a2"]],
}


def run_one(cli, feature, path, index, timeout, memory):
    out_dir = tempfile.mkdtemp(prefix="kestrova-corpus-")
    inputs = [path, path] if feature == "pdfmerge" else [path]
    command = [cli, feature, *inputs, "-o", out_dir, "--json"]
    choices = OPTION_SETS.get(feature)
    if choices:
        for option in choices[index % len(choices)]:
            command += ["--option", option]
    env = dict(os.environ)
    # caj2pdf must not start an outside program during the run.
    env.pop("KESTROVA_CAJ2PDF_BIN", None)
    # For a sanitizer build: the libraries' own leaks that are left alone (see the file).
    env.setdefault("LSAN_OPTIONS", f"suppressions={LSAN_SUPPRESSIONS}")
    start = time.monotonic()
    peak_mb = 0.0
    try:
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            process = subprocess.Popen(bounded_command(command, memory), stdout=out, stderr=err,
                                       stdin=subprocess.DEVNULL, env=env)
            status, peak_mb = wait_bounded(process, timeout)
            elapsed = time.monotonic() - start
            out.seek(0)
            err.seek(0)
            stdout_text = out.read().decode("utf-8", "replace")
            stderr_text = err.read().decode("utf-8", "replace")
        report = SANITIZER_REPORT.search(stderr_text)
        if report:
            summary = re.search(r"SUMMARY: .*", stderr_text)
            outcome = "sanitizer"
            detail = (summary or report).group(0)[:300]
        elif status is None:
            outcome, detail = "timeout", f"over {timeout:g} s"
        elif status == 0:
            problem = check_outputs(stdout_text)
            outcome, detail = ("bad-result", problem) if problem else ("result", "")
        elif status == 1:
            message = error_text(stderr_text)
            if "bad_alloc" in message or "out of memory" in message.lower():
                outcome, detail = "memory", message
            else:
                outcome, detail = "error", message
        else:
            outcome = "crash"
            cause = f"signal {-status}" if status < 0 else f"exit {status}"
            detail = f"{cause}: " + stderr_text[-400:].strip()
    finally:
        shutil.rmtree(out_dir, ignore_errors=True)
    return feature, path, outcome, detail, elapsed, peak_mb


def normalise(message, path):
    # Group messages that differ only by the file they name or by numbers.
    message = message.replace(path, "{path}")
    message = re.sub(r"/[^\s:]*kestrova-corpus-[^\s:]*", "{out}", message)
    return re.sub(r"\b\d+\b", "N", message)[:140]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default="build/kestrova-cli")
    parser.add_argument("--corpus", default=os.path.join(os.path.dirname(__file__), "..", "..",
                                                         "shared", "corpus"))
    parser.add_argument("--features", default=",".join(PDF_FEATURES + DXF_FEATURES))
    parser.add_argument("--limit", type=int, default=0, help="files per feature (0: all)")
    parser.add_argument("--timeout", type=float, default=60, help="seconds per run")
    parser.add_argument("--memory", type=int, default=4096,
                        help="address-space limit in MB per run (0: none)")
    parser.add_argument("--jobs", type=int, default=2)
    args = parser.parse_args()

    if not os.path.isdir(args.corpus):
        print(f"corpus: {args.corpus} not present, skipped")
        return 0
    if not os.access(args.cli, os.X_OK):
        print(f"corpus: {args.cli} is not an executable", file=sys.stderr)
        return 2
    features = [f for f in args.features.split(",") if f]
    unknown = [f for f in features if f not in PDF_FEATURES + DXF_FEATURES]
    if unknown:
        print(f"corpus: unknown feature {', '.join(unknown)}", file=sys.stderr)
        return 2
    pdfs = corpus_files(args.corpus, "pdf")
    dxfs = corpus_files(args.corpus, "dxf")
    jobs = []
    for feature in features:
        files = spread(dxfs if feature in DXF_FEATURES else pdfs, args.limit)
        jobs += [(feature, f, i) for i, f in enumerate(files)]

    started = time.monotonic()
    results = collections.defaultdict(list)
    with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
        futures = [pool.submit(run_one, args.cli, f, p, i, args.timeout, args.memory)
                   for f, p, i in jobs]
        for future in concurrent.futures.as_completed(futures):
            feature, path, outcome, detail, elapsed, peak = future.result()
            results[feature].append((path, outcome, detail, elapsed, peak))

    bad = 0
    for feature in features:
        runs = sorted(results.get(feature, []))
        counts = collections.Counter(run[1] for run in runs)
        print(f"== {feature}: {len(runs)} files: {counts['result']} results, "
              f"{counts['error']} clear errors, {counts['crash']} crashes, "
              f"{counts['sanitizer']} sanitizer reports, {counts['timeout']} time-outs, "
              f"{counts['memory']} memory-outs, {counts['bad-result']} bad results")
        messages = collections.Counter(normalise(d, p) for p, o, d, _, _ in runs if o == "error")
        for message, count in messages.most_common(8):
            print(f"   {count:4d} × {message}")
        if len(messages) > 8:
            print(f"   ({len(messages) - 8} more kinds of error)")
        for path, outcome, detail, _, _ in runs:
            if outcome in BAD_OUTCOMES:
                bad += 1
                print(f"   {outcome.upper()}: {path}: {detail}")
        slowest = sorted(runs, key=lambda r: -r[3])[:3]
        print("   slowest: " + ", ".join(f"{os.path.basename(p)} {t:.2f}s"
                                         for p, _, _, t, _ in slowest))
        if runs:
            biggest = max(runs, key=lambda r: r[4])
            print(f"   peak memory: {biggest[4]:.0f} MB ({os.path.basename(biggest[0])})")
    print(f"corpus: {len(jobs)} runs in {time.monotonic() - started:.0f} s, "
          f"{bad} crashes, sanitizer reports, time-outs, memory-outs or bad results")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
