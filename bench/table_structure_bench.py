#!/usr/bin/python3
"""Faithful pdf2excel on outside reports with known tables, scored with the ICDAR 2013 table
structure measure.

Inputs: ../shared/corpus/fidelity/tables/ (never copied here): icdar2013/*.pdf with their
*-str.xml cell structure, and tabula/*.pdf with the expected grid in tabula/csv/NAME.csv.

The measure: for each ground-truth table, every non-empty cell paired with its nearest
non-empty neighbour to the right (for each row it spans) and below (for each column it
spans), compared by content with whitespace collapsed. Each ground-truth table is matched to
the produced table on its page sharing the most cell contents. Precision = correct relations
/ produced relations of the matched tables, recall = correct / ground-truth relations; micro
(summed over all tables) and macro (mean per document); and the share of ground-truth cells
found as exact cells.

Reading a workbook: one sheet per page; a table is a run of rows whose cells carry the table
format (every table cell, blank or not, is top-aligned; free text gets no format, headings
are bold column-A lines without borders and are skipped). A number shows as its format
writes it.

table_structure_bench.py --cli build/kestrova-cli [--corpus ../shared/corpus] [--out bench/RESULTS.md]
                         [--keep DIR]
                         [--save FILE.json] [--compare FILE.json] [--no-write]
--save keeps the per-document scores; --compare prints each document's F1 against a saved
run and flags those that got worse. The results replace the table-structure section of the
output file unless --no-write."""
import argparse
import csv
import datetime
import glob
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

import openpyxl
from collections import Counter

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import fidelity_bench as fb  # noqa: E402  (section replacement)

DATA = ""  # the corpus's fidelity/tables folder, from --corpus
BEGIN = "<!-- table-structure:begin -->"
END = "<!-- table-structure:end -->"


def norm(s):
    return re.sub(r"\s+", " ", str(s)).strip()


# ---------------- ground truth ----------------
def icdar_truth():
    """document -> [(page, cells)], cells as [row0, col0, row1, col1, text]."""
    truth = {}
    for path in sorted(glob.glob(os.path.join(DATA, "icdar2013", "*-str.xml"))):
        base = os.path.basename(path)[:-len("-str.xml")]
        if base.endswith("b"):  # a second annotation of the "a" document
            continue
        units = []
        for table in ET.parse(path).getroot().iter("table"):
            for region in table.iter("region"):
                cells = []
                for c in region.iter("cell"):
                    r0, c0 = int(c.get("start-row")), int(c.get("start-col"))
                    r1, c1 = int(c.get("end-row", r0)), int(c.get("end-col", c0))
                    cells.append([r0, c0, r1, c1, c.findtext("content") or ""])
                units.append((int(region.get("page")), cells))
        truth[os.path.join("icdar2013", base + ".pdf")] = units
    return truth


def tabula_truth():
    truth = {}
    for path in sorted(glob.glob(os.path.join(DATA, "tabula", "csv", "*.csv"))):
        name = os.path.basename(path)[:-4]
        if not os.path.exists(os.path.join(DATA, "tabula", name + ".pdf")):
            continue
        with open(path, newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
        cells = [[r, c, r, c, v] for r, row in enumerate(rows) for c, v in enumerate(row)
                 if v.strip()]
        truth[os.path.join("tabula", name + ".pdf")] = [(None, cells)]
    return truth


# ---------------- the workbook as a sheet shows it ----------------
def render_section(value, section):
    """value (already made non-negative where the section asks) through one number format
    section: quoted literals, escaped characters, digit placeholders with "," grouping or a
    literal separator between groups of three, a fraction, a percent sign."""
    literal_before, literal_after, body = "", "", ""
    i = 0
    seen_digit = False
    while i < len(section):
        ch = section[i]
        if ch == '"':
            j = section.index('"', i + 1)
            text = section[i + 1:j]
            i = j + 1
        elif ch == "\\":
            text = section[i + 1]
            i += 2
        elif ch in "#0,.%" or (ch == " " and seen_digit and i + 1 < len(section)
                               and section[i + 1] in "#0"):
            body += ch
            seen_digit = True
            i += 1
            continue
        else:
            text = ch
            i += 1
        if seen_digit:
            literal_after += text
        else:
            literal_before += text
    percent = body.endswith("%")
    body = body.rstrip("%")
    whole, _, fraction = body.partition(".")
    decimals = len(fraction)
    x = value * 100 if percent else value
    digits = f"{abs(x):.{decimals}f}"
    int_part, _, frac_part = digits.partition(".")
    separator = "," if "," in whole else (" " if " " in whole else "")
    if separator:
        groups = []
        while len(int_part) > 3:
            groups.insert(0, int_part[-3:])
            int_part = int_part[:-3]
        int_part = separator.join([int_part] + groups)
    text = int_part + ("." + frac_part if decimals else "")
    return literal_before + text + ("%" if percent else "") + literal_after


def render(cell):
    value, fmt = cell.value, cell.number_format or "General"
    if value is None:
        return ""
    if hasattr(value, "strftime"):
        return value.strftime("%Y-%m-%d") if "yyyy-mm-dd" in fmt else str(value)
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        return str(value)
    if fmt == "General":
        return str(int(value)) if float(value).is_integer() else repr(float(value))
    sections = fmt.split(";")
    if value < 0 and len(sections) > 1:
        return render_section(-value, sections[1])
    if value == 0 and len(sections) > 2:
        return render_section(value, sections[2])
    text = render_section(abs(value), sections[0])
    return ("-" + text) if value < 0 else text


def sheet_tables(sheet):
    """[cells] of each table on the sheet."""
    rows = {}
    for row in sheet.iter_rows():
        for c in row:
            if c.alignment is not None and c.alignment.vertical == "top":
                rows.setdefault(c.row, []).append(c)
    merged, covered = {}, set()
    for rng in sheet.merged_cells.ranges:
        merged[(rng.min_row, rng.min_col)] = (rng.max_row, rng.max_col)
        for r in range(rng.min_row, rng.max_row + 1):
            for c in range(rng.min_col, rng.max_col + 1):
                if (r, c) != (rng.min_row, rng.min_col):
                    covered.add((r, c))
    tables, run = [], []
    for r in sorted(rows) + [None]:
        if run and (r is None or r != run[-1] + 1):
            top = run[0]
            every = [c for rr in run for c in rows[rr]]
            heading = all(c.column == 1 and c.font is not None and c.font.b and
                          not (c.border.top.style or c.border.bottom.style or c.border.left.style)
                          for c in every)
            if not heading:
                cells = []
                for c in every:
                    if (c.row, c.column) in covered:
                        continue
                    r1, c1 = merged.get((c.row, c.column), (c.row, c.column))
                    text = render(c)
                    if text.strip():
                        cells.append([c.row - top, c.column - 1, r1 - top, c1 - 1, text])
                tables.append(cells)
            run = []
        if r is not None:
            run.append(r)
    return tables


def workbook_tables(path):
    """[(page, cells)] of the workbook's tables; the sheets are the pages in order."""
    book = openpyxl.load_workbook(path)
    return [(page, cells) for page, sheet in enumerate(book.worksheets, 1)
            for cells in sheet_tables(sheet)]


# ---------------- the measure ----------------
def relations(cells):
    cells = [c for c in cells if norm(c[4])]
    grid = {}
    for i, (r0, c0, r1, c1, _) in enumerate(cells):
        for r in range(r0, r1 + 1):
            for c in range(c0, c1 + 1):
                grid.setdefault((r, c), i)
    if not grid:
        return Counter()
    last_row = max(r for r, _ in grid)
    last_column = max(c for _, c in grid)
    pairs = set()
    for i, (r0, c0, r1, c1, _) in enumerate(cells):
        for r in range(r0, r1 + 1):
            for c in range(c1 + 1, last_column + 1):
                j = grid.get((r, c))
                if j is not None and j != i:
                    pairs.add((i, j, "right"))
                    break
        for c in range(c0, c1 + 1):
            for r in range(r1 + 1, last_row + 1):
                j = grid.get((r, c))
                if j is not None and j != i:
                    pairs.add((i, j, "down"))
                    break
    return Counter((norm(cells[i][4]), norm(cells[j][4]), d) for i, j, d in pairs)


def contents(cells):
    return Counter(norm(c[4]) for c in cells if norm(c[4]))


def f1(p, r):
    return 2 * p * r / (p + r) if p + r else 0.0


def score_document(units, tables):
    """Counts for one document: relations right, produced and expected, cells."""
    counts = Counter()
    for page, truth in units:
        expected, truth_contents = relations(truth), contents(truth)
        best, match = 0, None
        for tpage, cells in tables:
            if page is not None and tpage != page:
                continue
            shared = sum((truth_contents & contents(cells)).values())
            if shared > best:
                best, match = shared, cells
        counts["truth_relations"] += sum(expected.values())
        counts["truth_cells"] += sum(truth_contents.values())
        counts["tables"] += 1
        if match is None:
            counts["missed"] += 1
            continue
        produced = relations(match)
        counts["produced_relations"] += sum(produced.values())
        counts["right_relations"] += sum((expected & produced).values())
        counts["exact_cells"] += best
    return counts


def precision_recall(counts):
    p = counts["right_relations"] / counts["produced_relations"] if counts[
        "produced_relations"] else 0.0
    r = counts["right_relations"] / counts["truth_relations"] if counts["truth_relations"] else 0.0
    return p, r, f1(p, r)


def page_count(pdf):
    out = subprocess.run(["qpdf", "--show-npages", pdf], capture_output=True, text=True).stdout
    return int(out) if out.strip().isdigit() else 0


def run_set(cli, truth, work):
    """Converts each document and scores it: (summary, per-document rows)."""
    total = Counter()
    docs = {}
    seconds = pages = 0.0
    for key, units in sorted(truth.items()):
        pdf = os.path.join(DATA, key)
        out = os.path.join(work, key.replace("/", "__")[:-4])
        start = time.perf_counter()
        run = subprocess.run([cli, "pdf2excel", pdf, "-o", out, "--option", "layout=faithful"],
                             capture_output=True, text=True, timeout=600)
        elapsed = time.perf_counter() - start
        xlsx = os.path.join(out, os.path.basename(pdf)[:-4] + ".xlsx")
        error = None
        tables = []
        if run.returncode != 0 or not os.path.exists(xlsx):
            error = run.stderr.strip()[-200:] or "no workbook"
        else:
            try:
                tables = workbook_tables(xlsx)
            except Exception as e:  # a workbook that does not open scores nothing
                error = f"unreadable workbook: {e!r}"[:200]
        n = page_count(pdf)
        seconds += elapsed
        pages += n
        counts = score_document(units, tables)
        total += counts
        p, r, f = precision_recall(counts)
        docs[key] = {"P": p, "R": r, "F1": f, "error": error,
                     "exact": counts["exact_cells"] / max(counts["truth_cells"], 1),
                     "seconds_per_page": elapsed / max(n, 1)}
    p, r, f = precision_recall(total)
    n = max(len(docs), 1)
    summary = {
        "documents": len(docs), "micro": (p, r, f),
        "macro": tuple(sum(d[k] for d in docs.values()) / n for k in ("P", "R", "F1")),
        "exact": total["exact_cells"] / max(total["truth_cells"], 1),
        "tables": total["tables"], "missed": total["missed"],
        "errors": sum(1 for d in docs.values() if d["error"]),
        "seconds_per_page": seconds / max(pages, 1),
    }
    return summary, docs


def section(results):
    load = os.getloadavg()[0]
    lines = [BEGIN, "## Faithful layout: pdf2excel on outside reports (table structure)", "",
             "Made by `bench/table_structure_bench.py`. The outside documents in "
             "`../shared/corpus/fidelity/tables/` (34 ICDAR 2013 reports of EU and US public "
             "bodies with their cell structure; 10 tabula PDFs with expected CSV grids) are "
             "converted with `--option layout=faithful` and scored with the ICDAR 2013 "
             "structure measure: adjacency relations of non-empty cells to their right and lower "
             "neighbours, compared by content with whitespace collapsed, each ground-truth "
             "table matched to the produced table on its page sharing the most cells. Goals: "
             "micro F1 ≥ 0.90 and exact cells ≥ 90 % on ICDAR 2013, F1 ≥ 0.90 on the tabula set, "
             "≤ 0.2 s per page.", "",
             f"- Date: {datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC; "
             f"load average (1 min): {load:.1f}", "",
             "| set | documents | micro P / R / F1 | macro P / R / F1 | exact cells | tables missed "
             "| failed | s/page |",
             "| --- | --- | --- | --- | --- | --- | --- | --- |"]
    for name, (summary, _) in results.items():
        mi, ma = summary["micro"], summary["macro"]
        lines.append(
            f"| {name} | {summary['documents']} | {mi[0]:.3f} / {mi[1]:.3f} / **{mi[2]:.3f}** "
            f"| {ma[0]:.3f} / {ma[1]:.3f} / {ma[2]:.3f} | {100 * summary['exact']:.1f} % "
            f"| {summary['missed']} of {summary['tables']} | {summary['errors']} "
            f"| {summary['seconds_per_page']:.3f} |")
    lines.append(END)
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default="build/kestrova-cli")
    parser.add_argument("--corpus", default="../shared/corpus")
    parser.add_argument("--out", default=os.path.join(HERE, "RESULTS.md"))
    parser.add_argument("--keep", help="keep the workbooks in this folder")
    parser.add_argument("--save", help="write the per-document scores to this JSON file")
    parser.add_argument("--compare", help="a JSON file from --save to compare each document with")
    parser.add_argument("--no-write", action="store_true", help="leave the output file alone")
    args = parser.parse_args()
    global DATA
    DATA = os.path.join(os.path.abspath(args.corpus), "fidelity", "tables")
    if not os.path.isdir(DATA):
        print(f"no table corpus at {DATA}; skipped")
        return 0
    cli = os.path.abspath(args.cli)
    work = args.keep or tempfile.mkdtemp(prefix="kestrova-tables-")
    results = {"ICDAR 2013": run_set(cli, icdar_truth(), os.path.join(work, "icdar")),
               "tabula": run_set(cli, tabula_truth(), os.path.join(work, "tabula"))}
    text = section(results)
    print(text)
    before = json.load(open(args.compare)) if args.compare else {}
    worse = 0
    for name, (_, docs) in results.items():
        for key, d in docs.items():
            old = before.get(name, {}).get(key)
            mark = ""
            if old is not None:
                mark = f"  (was {old['F1']:.3f}, exact {old['exact']:.3f})"
                if d["F1"] < old["F1"] - 1e-9:
                    mark += "  WORSE"
                    worse += 1
            err = f"  error: {d['error']}" if d["error"] else ""
            print(f"{key:70} F1 {d['F1']:.3f} exact {d['exact']:.3f}{mark}{err}")
    if args.compare:
        print(f"{worse} documents worse than the saved run")
    if args.save:
        with open(args.save, "w") as f:
            json.dump({name: docs for name, (_, docs) in results.items()}, f, indent=1)
    if not args.no_write:
        fb.replace_section(args.out, BEGIN, END, text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
