#!/usr/bin/env python3
"""Text recognition next to ocrmypdf on the same generated scans.

  run_ocr_bench.py [--cli build/kestrova-cli] [--pages 6] [--repeat 3] [--out bench/RESULTS.md]

A text PDF of prose is generated, and kestrova-cli pdf2scan turns it into a scan (300 dpi,
grey, JPEG pages, no text). `kestrova-cli pdf2ocr` and `ocrmypdf -l eng` then each make a
searchable PDF of that scan. Per tool: word accuracy (the words pdftotext reads from the
output, aligned with those of the original text), wall and CPU seconds per page (median of
--repeat runs under /usr/bin/time) and the output's size next to the scan's. The table goes
into the "Text recognition" section of RESULTS.md; the rest of the file is kept.
"""
import argparse
import datetime
import difflib
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from minimal_pdf import HELVETICA, pdf_file  # noqa: E402
SECTION = "## Text recognition"

WORDS = ("quarterly invoice payment customer account balance report total amount order "
         "delivery shipment service contract period annual review figure table summary "
         "revenue expense budget forecast project office manager meeting schedule update "
         "record number reference policy insurance claim document signature approval").split()


def write_prose_pdf(path, pages, seed=7):
    """Helvetica 11 pt prose, 44 lines a page, from a fixed word list and seed."""
    rng = random.Random(seed)
    contents = []
    for _ in range(pages):
        ops = []
        for i in range(44):
            line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(7, 10)))
            if rng.random() < 0.3:
                line += f" {rng.randint(10, 9999)}"
            ops.append(f"BT /F1 11 Tf 60 {790 - i * 17} Td ({line.capitalize()}.) Tj ET")
        contents.append("\n".join(ops))
    pdf_file(path, contents, {"F1": HELVETICA})


def words_of(pdf):
    text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True).stdout
    return [w.strip(".,;:").lower() for w in text.split() if w.strip(".,;:")]


def word_accuracy(truth, got):
    matcher = difflib.SequenceMatcher(None, truth, got, autojunk=False)
    return sum(block.size for block in matcher.get_matching_blocks()) / max(len(truth), 1)


def timed(command, record):
    done = subprocess.run(["/usr/bin/time", "-f", "%e %U %S", "-o", record, *command],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise SystemExit(f"ocr bench: {' '.join(command[:2])} failed: "
                         f"{done.stderr.decode('utf-8', 'replace').strip()[-400:]}")
    with open(record) as f:
        wall, user, system = f.read().split()[-3:]
    return float(wall), float(user) + float(system)


def version(argv):
    done = subprocess.run(argv, capture_output=True, text=True)
    return (done.stdout.strip() or done.stderr.strip() or "?").splitlines()[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default="build/kestrova-cli")
    parser.add_argument("--pages", type=int, default=6)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--out", default=os.path.join(HERE, "RESULTS.md"))
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)
    if not shutil.which("ocrmypdf"):
        raise SystemExit("ocr bench: needs ocrmypdf (apt-get install ocrmypdf)")

    work = tempfile.mkdtemp(prefix="kestrova-ocr-bench-")
    try:
        source = os.path.join(work, "prose.pdf")
        write_prose_pdf(source, args.pages)
        subprocess.run([cli, "pdf2scan", source, "-o", work, "--option", 'dpi="300"'], check=True,
                       stdout=subprocess.DEVNULL)
        scan = os.path.join(work, "prose_scanned.pdf")
        truth = words_of(source)
        record = os.path.join(work, "time.txt")
        tools = [
            ("kestrova-cli pdf2ocr", lambda out: [cli, "pdf2ocr", scan, "-o", out],
             lambda out: os.path.join(out, "prose_scanned_ocr.pdf")),
            ("ocrmypdf -l eng", lambda out: ["ocrmypdf", "-q", "-l", "eng", scan,
                                             os.path.join(out, "ocr.pdf")],
             lambda out: os.path.join(out, "ocr.pdf")),
        ]
        load_before = os.getloadavg()[0]
        runs = {name: [] for name, _, _ in tools}
        results = {}
        for _ in range(args.repeat):
            for name, command, output in tools:
                out = os.path.join(work, "out")
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                print(f"ocr bench: {name}", flush=True)
                runs[name].append(timed(command(out), record))
                results[name] = (word_accuracy(truth, words_of(output(out))),
                                 os.path.getsize(output(out)))
        load_after = os.getloadavg()[0]
        scan_size = os.path.getsize(scan)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    lines = ["| tool | word accuracy | wall s / page | CPU s / page | output KB | output / scan |",
             "|" + " --- |" * 6]
    for name, _, _ in tools:
        wall = statistics.median(r[0] for r in runs[name]) / args.pages
        cpu = statistics.median(r[1] for r in runs[name]) / args.pages
        accuracy, size = results[name]
        lines.append(f"| `{name}` | {100 * accuracy:.1f} % | {wall:.2f} | {cpu:.2f} | "
                     f"{size / 1024:.0f} | {size / scan_size:.2f} |")
    table = "\n".join(lines)
    print("\n" + table)

    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    section = (
        f"{SECTION}\n\nMade by `make bench-ocr` (bench/run_ocr_bench.py): {args.pages} A4 pages "
        f"of generated prose (Helvetica 11 pt, {len(truth)} words), scanned by `kestrova-cli "
        f"pdf2scan` at 300 dpi grey ({scan_size / 1024:.0f} KB), then made searchable by each "
        f"tool; median of {args.repeat} runs. Word accuracy aligns the words pdftotext reads from "
        "the output with those of the original text.\n\n"
        f"- Date: {now}; load average (1 min) before / after: {load_before:.1f} / "
        f"{load_after:.1f}, {os.cpu_count()} CPUs\n"
        f"- Tools: {version([cli, '--version'])}; ocrmypdf {version(['ocrmypdf', '--version'])}; "
        f"{version(['tesseract', '--version'])}\n\n{table}\n")
    try:
        with open(args.out, encoding="utf-8") as f:
            text = f.read()
    except OSError:
        text = "# Benchmark results\n"
    start = text.find(SECTION)
    if start >= 0:
        end = text.find("\n## ", start + len(SECTION))
        text = text[:start] + section + (text[end + 1:] if end >= 0 else "")
    else:
        text = text.rstrip("\n") + "\n\n" + section
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(text)
    print(f"\nocr bench: written to {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
