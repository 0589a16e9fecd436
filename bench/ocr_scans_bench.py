#!/usr/bin/env python3
"""Scans as users bring them: pdf2ocr next to ocrmypdf on real and generated scans.

  ocr_scans_bench.py [--cli build/kestrova-cli] [--scan-cli CLI]
                     [--corpus ../shared/corpus/fidelity/scans] [--only NAME,...] [--no-peer]
                     [--keep DIR] [--out bench/RESULTS.md]

Generated documents with a known text (English prose, a Chinese and English page, a report
with a ruled table, a book page with a drop cap, a page of two columns) are scanned by
`kestrova-cli pdf2scan` at 300 dpi, with the realistic look (a sheet laid 0.8 to 1.6 degrees
askew, paper tone and grain) and, for the Chinese page, also level. The corpus's scans come
as they are; linn.txt is the text of the scans made from linn.png. Each scan is made
searchable by `kestrova-cli pdf2ocr` and by `ocrmypdf` (`-l eng`, or `-l chi_sim+eng` for
Chinese, without its recognition time limit), and measured on the text `pdftotext` reads
from the output:

- recall: share of the known words found, in any order;
- order: longest common subsequence of the known words and those read, over the known words
  (copying the page's text keeps its reading order);
- phrases: four-character Chinese phrases of the text found as they are written, without a
  space inside (what a search for them needs);
- one line tall: share of word boxes at most 1.5 times the page's median word height (boxes
  that span two lines cover words that are not theirs), on level pages only;
- words: all words read (on a painting or a map, the ones that are not there);
- seconds (wall and CPU) and the peak memory of the largest process, per page.

For kestrova-cli, the scan is also exported by `pdf2word --option layout=faithful` and the
Word text checked: recall, and glued pairs (two neighbouring known words run together, as
"showsthat"). The tables go between the ocr-scans markers of RESULTS.md.
"""
import argparse
import collections
import datetime
import html
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import fidelity_bench as fb  # noqa: E402  (replace_section, lcs_pairs)
from minimal_pdf import HELVETICA, pdf_file  # noqa: E402

BEGIN = "<!-- ocr-scans:begin -->"
END = "<!-- ocr-scans:end -->"

LATIN = ("research shows that the committee approved twelve new projects compared with last year "
         "while budgets across the regional offices grew steadily and every department reported "
         "results from careful measurement of water quality along the river basin during summer "
         "months when visitors from nearby towns arrived by train to see historic buildings "
         "gardens museums and markets").split()
HAN = ("扫描文件 文字识别 搜索功能 数据分析 会议记录 项目进展 年度报告 市场调查 技术方案 "
       "客户服务 产品质量 财务预算 人员培训 安全检查 办公设备 合同管理 工作计划 销售业绩 "
       "研究成果 环境保护").split()


# ---- generated documents -------------------------------------------------------------------

HELVETICA_BOLD = ("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold "
                  "/Encoding /WinAnsiEncoding >>")
SONG = ("<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H "
        "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> /DW 1000 "
        "/FontDescriptor << /Type /FontDescriptor /FontName /STSong-Light /Flags 4 "
        "/FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 "
        "/StemV 80 >> >>] >>")


def text_op(font, size, x, y, text):
    if font == "F3":
        hexed = text.encode("utf-16-be").hex().upper()
        return f"BT /F3 {size} Tf {x} {y} Td <{hexed}> Tj ET"
    escaped = text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
    return f"BT /{font} {size} Tf {x} {y} Td ({escaped}) Tj ET"


def prose_lines(rng, count, words_per_line=(8, 11)):
    return [" ".join(rng.choice(LATIN) for _ in range(rng.randint(*words_per_line)))
            for _ in range(count)]


def english_page(rng):
    lines = prose_lines(rng, 38)
    ops = [text_op("F2", 16, 60, 790, "Annual survey of the river basin")]
    ops += [text_op("F1", 11, 60, 760 - 17 * i, line) for i, line in enumerate(lines)]
    return "\n".join(ops), ["annual", "survey", "of", "the", "river", "basin"] + \
        " ".join(lines).split()


def chinese_page(rng):
    han_lines = ["，".join(rng.choice(HAN) + rng.choice(HAN) for _ in range(3)) + "。"
                 for _ in range(18)]
    latin_lines = prose_lines(rng, 6, (6, 8))
    ops = [text_op("F3", 18, 60, 790, "年度报告与数据分析")]
    y = 755
    truth_words, phrases = [], []
    for i, line in enumerate(han_lines):
        ops.append(text_op("F3", 14, 60, y, line))
        truth_words += [c for c in line if c not in "，。"]
        for piece in line.strip("。").split("，"):
            phrases.append(piece[2:6])  # four characters across the join of two words
        y -= 26
        if i % 3 == 2:
            latin = latin_lines[i // 3]
            ops.append(text_op("F1", 12, 60, y, latin))
            truth_words += latin.split()
            y -= 24
    return "\n".join(ops), ["年", "度", "报", "告", "与", "数", "据", "分", "析"] + truth_words, \
        phrases


def table_page(rng):
    ops = [text_op("F2", 16, 60, 790, "Quarterly report of the regional offices")]
    truth = "quarterly report of the regional offices".split()
    intro = prose_lines(rng, 6)
    for i, line in enumerate(intro):
        ops.append(text_op("F1", 11, 60, 760 - 17 * i, line))
    truth += " ".join(intro).split()
    columns = [60, 170, 280, 390, 480, 540]
    rows = 9
    top = 640
    height = 24
    ops.append("0.8 w")
    for r in range(rows + 1):
        ops.append(f"{columns[0]} {top - r * height} m {columns[-1]} {top - r * height} l S")
    for x in columns:
        ops.append(f"{x} {top} m {x} {top - rows * height} l S")
    header = ["office", "projects", "budget", "growth", "staff"]
    for c, word in enumerate(header):
        ops.append(text_op("F2", 11, columns[c] + 6, top - 17, word.capitalize()))
    truth += header
    for r in range(1, rows):
        cells = [rng.choice(["northern", "southern", "eastern", "western", "central", "coastal",
                             "mountain", "valley"]),
                 str(rng.randint(3, 40)), f"{rng.randint(100, 999)}.{rng.randint(10, 99)}",
                 f"{rng.randint(1, 19)}%", str(rng.randint(10, 250))]
        for c, cell in enumerate(cells):
            ops.append(text_op("F1", 11, columns[c] + 6, top - r * height - 17, cell))
        truth += cells
    outro = prose_lines(rng, 10)
    for i, line in enumerate(outro):
        ops.append(text_op("F1", 11, 60, top - rows * height - 40 - 17 * i, line))
    truth += " ".join(outro).split()
    return "\n".join(ops), truth


def drop_cap_page(rng):
    lines = prose_lines(rng, 30)
    ops = [text_op("F2", 64, 60, 712, "T")]
    truth = []
    for i, line in enumerate(lines):
        x = 110 if i < 4 else 60
        ops.append(text_op("F1", 12, x, 760 - 17 * i, line))
        truth += line.split()
    return "\n".join(ops), ["t"] + truth


TIMES = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>"
TIMES_BOLD = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding >>"


def two_column_page(rng):
    """Two columns of 9 pt type on 9.5 pt lines, as a brochure: the left one a heading and a
    paragraph, the right one a paragraph's end, a heading and a paragraph, then a heading on
    each side on one baseline, each with a paragraph. Read column by column."""
    ops = []
    size, lead, gap, left_x = 9, 9.5, 16, 60
    right_x = left_x + (475 - gap) / 2 + gap

    def block(x, y, heading, lines):
        words = []
        if heading:
            ops.append(text_op("F5", size * 1.2, x, y, heading))
            words += heading.split()
            y -= lead * 1.3
        for line in prose_lines(rng, lines, (6, 7)):
            ops.append(text_op("F4", size, x, y, line))
            words += line.split()
            y -= lead
        return words, y - lead * 0.8

    left, left_end = block(left_x, 780, "Recording the river", 12)
    right, right_end = block(right_x, 780, None, 5)
    right2, right2_end = block(right_x, right_end, "Creating the survey", 6)
    below = min(left_end, right2_end)
    left2, _ = block(left_x, below, "Editing", 6)
    right3, _ = block(right_x, below, "Composition without compromise", 6)
    return "\n".join(ops), left + left2 + right + right2 + right3


# ---- measures ------------------------------------------------------------------------------

PUNCT = "，。、：；！？,.;:!?()\"'“”‘’"
BBOX = re.compile(r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">'
                  r'([^<]*)</word>|</page>')


def tokens(text):
    """Words of the text, lower case, without punctuation; Chinese character by character."""
    out = []
    for word in text.split():
        word = word.strip(PUNCT).lower()
        if not word:
            continue
        if any(ord(c) > 0x2E80 for c in word):
            out += [c for c in word if c not in PUNCT]
        else:
            out.append(word)
    return out


def pdftotext(pdf, *args):
    done = subprocess.run(["pdftotext", *args, pdf, "-"], capture_output=True)
    return done.stdout.decode("utf-8", "replace")


def recall_any_order(truth, got):
    have = collections.Counter(got)
    found = 0
    for word, count in collections.Counter(truth).items():
        found += min(count, have[word])
    return found / max(len(truth), 1)


def order_score(truth, got):
    return len(fb.lcs_pairs([(w,) for w in truth], [(w,) for w in got])) / max(len(truth), 1)


def one_line_share(pdf):
    """Share of word boxes at most 1.5 times their page's median word height."""
    out = pdftotext(pdf, "-bbox")
    pages, heights = [], []
    for m in BBOX.finditer(out):
        if m.group(0) == "</page>":
            pages.append(heights)
            heights = []
        else:
            heights.append(float(m.group(4)) - float(m.group(2)))
    boxes = good = 0
    for page in pages:
        if not page:
            continue
        median = statistics.median(page)
        boxes += len(page)
        good += sum(1 for h in page if h <= 1.5 * median)
    return good / boxes if boxes else None


def glued_pairs(truth, got):
    """Words read that are two neighbouring known words run together."""
    known = set(truth)
    pairs = {a + b for a, b in zip(truth, truth[1:])}
    return sum(1 for w in got if w not in known and w in pairs)


def docx_text(path):
    script = ("import sys, docx\nd = docx.Document(sys.argv[1])\n"
              "parts = [p.text for p in d.paragraphs]\n"
              "for t in d.tables:\n    for row in t.rows:\n        for c in row.cells:\n"
              "            parts.append(c.text)\n"
              "print('\\n'.join(parts))")
    done = subprocess.run(["/usr/bin/python3", "-c", script, path], capture_output=True)
    return done.stdout.decode("utf-8", "replace")


def timed(argv, record):
    done = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", "-o", record, *argv],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    with open(record) as f:
        wall, user, system, peak_kb = f.read().split()[-4:]
    error = None if done.returncode == 0 else done.stderr.decode("utf-8", "replace").strip()
    return float(wall), float(user) + float(system), int(peak_kb) / 1024, error


def page_count(pdf):
    out = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    m = re.search(r"^Pages:\s+(\d+)", out, re.M)
    return int(m.group(1)) if m else 1


# ---- the run -------------------------------------------------------------------------------

def generated(work, cli):
    """(name, scan, truth words, phrases, peer languages) for each generated scan."""
    rng = random.Random(31)
    fonts = {"F1": HELVETICA, "F2": HELVETICA_BOLD, "F3": SONG, "F4": TIMES, "F5": TIMES_BOLD}
    docs = []
    content, truth = english_page(rng)
    docs.append(("english prose", content, truth, [], "eng", ["realistic"]))
    content, truth, phrases = chinese_page(rng)
    docs.append(("chinese and english", content, truth, phrases, "chi_sim+eng",
                 ["realistic", "clean"]))
    content, truth = table_page(rng)
    docs.append(("report with a ruled table", content, truth, [], "eng", ["realistic"]))
    content, truth = drop_cap_page(rng)
    docs.append(("book page with a drop cap", content, truth, [], "eng", ["clean"]))
    content, truth = two_column_page(rng)
    docs.append(("two columns", content, truth, [], "eng", ["clean"]))
    out = []
    for name, content, truth, phrases, languages, looks in docs:
        stem = name.replace(" ", "_")
        source = os.path.join(work, stem + ".pdf")
        pdf_file(source, [content], fonts)
        for look in looks:
            folder = os.path.join(work, "scan_" + look)
            os.makedirs(folder, exist_ok=True)
            subprocess.run([cli, "pdf2scan", source, "-o", folder, "--option", "dpi=300",
                            "--option", f"look={look}"], check=True, stdout=subprocess.DEVNULL)
            scan = os.path.join(folder, stem + "_scanned.pdf")
            label = f"{name} ({'skewed' if look == 'realistic' else 'level'})"
            out.append((label, scan, [w.lower() for w in truth], phrases, languages))
    return out


def corpus(folder):
    if not folder or not os.path.isdir(folder):
        return []
    linn = None
    if os.path.exists(os.path.join(folder, "linn.txt")):
        with open(os.path.join(folder, "linn.txt"), encoding="utf-8") as f:
            linn = tokens(f.read())
    entries = [("linn (level)", "linn.pdf", linn), ("skew", "skew.pdf", linn),
               ("rotated_skew", "rotated_skew.pdf", linn), ("ccitt", "ccitt.pdf", linn),
               ("jbig2", "jbig2.pdf", linn), ("cardinal (four turns)", "cardinal.pdf", None),
               ("c02-22 (book page with drawings)", "c02-22.pdf", None),
               ("lichtenstein (painting)", "lichtenstein.pdf", None),
               ("3small (map and pictures)", "3small.pdf", None)]
    return [(name, os.path.join(folder, file), truth, [], "eng")
            for name, file, truth in entries if os.path.exists(os.path.join(folder, file))]


def measure(name, output, truth, phrases):
    text = pdftotext(output)
    got = tokens(text)
    # Boxes of words laid along a skewed line are taller by their slope, a whole Chinese line
    # the most: heights tell only on level pages.
    row = {"words": len(got), "one line": None if "skew" in name else one_line_share(output)}
    if truth:
        row["recall"] = recall_any_order(truth, got)
        row["order"] = order_score(truth, got)
    if phrases:
        row["phrases"] = (sum(1 for p in phrases if p in text), len(phrases))
    return row


def fmt(value, digits=3):
    if value is None:
        return "–"
    if isinstance(value, tuple):
        return f"{value[0]}/{value[1]}"
    if isinstance(value, float):
        return f"{value:.{digits}f}"
    return str(value)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default="build/kestrova-cli")
    parser.add_argument("--scan-cli", help="the kestrova-cli that makes the generated scans "
                        "(default: --cli), to measure an older pdf2ocr on the same scans")
    parser.add_argument("--corpus", default=os.path.join(HERE, "..", "..", "shared", "corpus",
                                                         "fidelity", "scans"))
    parser.add_argument("--only", help="comma-separated parts of the names to run")
    parser.add_argument("--no-peer", action="store_true", help="leave ocrmypdf out")
    parser.add_argument("--keep", help="keep the work files in this folder")
    parser.add_argument("--out", default=os.path.join(HERE, "RESULTS.md"))
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)
    peer = not args.no_peer and shutil.which("ocrmypdf")
    if not args.no_peer and not peer:
        print("ocr scans bench: ocrmypdf is absent, measuring kestrova-cli alone")

    work = args.keep or tempfile.mkdtemp(prefix="kestrova-ocr-scans-")
    os.makedirs(work, exist_ok=True)
    record = os.path.join(work, "time.txt")
    rows = []
    try:
        scan_cli = os.path.abspath(args.scan_cli) if args.scan_cli else cli
        scans = generated(work, scan_cli) + corpus(os.path.abspath(args.corpus))
        if args.only:
            wanted = args.only.split(",")
            scans = [s for s in scans if any(w in s[0] for w in wanted)]
        for name, scan, truth, phrases, languages in scans:
            pages = page_count(scan)
            out = os.path.join(work, "out", re.sub(r"\W+", "_", name))
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            tools = [("kestrova", [cli, "pdf2ocr", scan, "-o", out, "--name", "k"],
                      os.path.join(out, os.path.splitext(os.path.basename(scan))[0] +
                                   "_ocr.pdf"))]
            if peer:
                tools.append(("ocrmypdf", ["ocrmypdf", "-q", "--tesseract-timeout", "3600", "-l",
                                           languages, scan,
                                           os.path.join(out, "peer.pdf")],
                              os.path.join(out, "peer.pdf")))
            for tool, argv, output in tools:
                print(f"ocr scans bench: {name}: {tool}", flush=True)
                wall, cpu, peak, error = timed(argv, record)
                row = {"name": name, "tool": tool, "pages": pages, "wall": wall / pages,
                       "cpu": cpu / pages, "peak": peak}
                if error:
                    row["error"] = error.splitlines()[-1][:80]
                else:
                    row.update(measure(name, output, truth, phrases))
                if tool == "kestrova" and truth:
                    word_out = os.path.join(out, "word")
                    subprocess.run([cli, "pdf2word", scan, "-o", word_out, "--option",
                                    "layout=faithful"], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
                    docx = [f for f in os.listdir(word_out)] if os.path.isdir(word_out) else []
                    if docx:
                        got = tokens(docx_text(os.path.join(word_out, docx[0])))
                        row["word recall"] = recall_any_order(truth, got)
                        row["glued"] = glued_pairs(truth, got)
                rows.append(row)
                print("   ", {k: fmt(v) for k, v in row.items() if k not in ("name", "tool")},
                      flush=True)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)

    columns = ["recall", "order", "phrases", "one line", "words", "word recall", "glued", "wall",
               "cpu", "peak"]
    heads = ["recall", "order", "phrases found", "one line tall", "words", "Word recall",
             "glued in Word", "wall s / page", "CPU s / page", "peak MB"]
    lines = ["| scan | tool | " + " | ".join(heads) + " |", "|" + " --- |" * (len(heads) + 2)]
    for row in rows:
        cells = [fmt(row.get(c), 2 if c in ("wall", "cpu") else 0 if c == "peak" else 3)
                 for c in columns]
        if "error" in row:
            cells[0] = "failed: " + row["error"]
        lines.append(f"| {row['name']} | {row['tool']} | " + " | ".join(cells) + " |")
    table = "\n".join(lines)
    print("\n" + table)

    if args.only:
        print("\nocr scans bench: --only given, RESULTS.md left alone")
        return 0
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    peer_version = subprocess.run(["ocrmypdf", "--version"], capture_output=True,
                                  text=True).stdout.strip() if peer else "absent"
    section = (
        f"{BEGIN}\n## Scans as users bring them\n\nMade by `make bench-ocr` "
        "(bench/ocr_scans_bench.py; its header says what each column measures). Generated "
        "pages of known text scanned by `pdf2scan` at 300 dpi with the realistic look "
        "(skewed) or the clean one (level); the corpus's scans as they are, with linn.txt as "
        "the text of those made from linn.png. ocrmypdf runs with `-l eng`, or "
        "`-l chi_sim+eng` on the Chinese page.\n\n"
        f"- Date: {now}; load average (1 min): {os.getloadavg()[0]:.1f}, {os.cpu_count()} CPUs; "
        f"ocrmypdf {peer_version}\n\n{table}\n{END}\n")
    fb.replace_section(args.out, BEGIN, END, section)
    print(f"\nocr scans bench: written to {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
