#!/usr/bin/env python3
"""How faithful pdf2word is: documents made here with LibreOffice, converted with
--option layout=faithful, rendered back to PDF with LibreOffice and compared with the source
page by page; LibreOffice's own PDF import is the peer. Also times faithful against basic on a
300-page text document and on a mixed document, and peak memory at 10 and 300 pages.

fidelity_bench.py --cli build/kestrova-cli [--out bench/RESULTS.md] [--keep DIR]
The results replace the fidelity section of the output file (or are appended to it).

fidelity_bench.py --corpus [--feature pdf2word|pdf2ppt] [--only NAME,...] [--keep DIR]
runs the same measures over the outside documents in ../shared/corpus (office-made PDFs and
ordinary PDFs from common producers), adds the pages rendered back against the source's
pages, and writes its own section. LibreOffice's import is rendered once per document and
its figures cached (--peer-cache), since it does not change between runs."""
import argparse
import base64
import html
import json
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
BEGIN = "<!-- fidelity:begin -->"
END = "<!-- fidelity:end -->"

NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
      'xmlns:xlink="http://www.w3.org/1999/xlink" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"')

# Every paragraph is different text: with repeated paragraphs the word matching below could
# pair a word with its copy in another paragraph and count a right place as wrong.
ARTICLE = [
    "The committee reviewed the results of the season and agreed that the new approach to "
    "planning had worked well in most regions, although some teams asked for more time to "
    "prepare their reports and for clearer guidance on the figures they should collect.",
    "Several members noted that the costs of transport rose during the summer, which reduced "
    "the margin on the smaller contracts. A proposal to share lorries between neighbouring "
    "depots was welcomed and will be tried in two districts from October onwards.",
    "Field staff described how farmers adapted to the dry weeks in July by changing their "
    "watering schedules, moving cattle to higher pastures and delaying the second cut of hay "
    "until the rain returned at the end of the month.",
    "In the coastal towns, visitor numbers were close to those of last year, yet spending per "
    "head grew noticeably. Shop owners credited the longer opening hours of the ferry service "
    "and a small festival held on the harbour front each weekend.",
    "Schools reported steady enrolment. Two village schools will merge next spring, a decision "
    "reached after long meetings with parents, who asked that the bus route be extended and "
    "that the older building remain open as a library.",
    "Finally, the board thanked volunteers who repaired footpaths, counted birds along the "
    "estuary and recorded oral histories from elderly residents; their notes will be published "
    "in a short booklet before the winter holidays.",
]
REPORT_INTRO = (
    "This report summarises the quarter for the regional offices. Sales grew in every market, "
    "while operating costs stayed close to plan. The sections below give the highlights, a chart "
    "of monthly sales and a table of results by region.")
REPORT_CLOSING = (
    "Next quarter we expect slower growth in the south as two large orders end, offset by new "
    "business in the east where the sales office opened in June.")
CJK = [
    "本季度各地区的销售额均有增长，新产品线的贡献超出预期。下文分别说明各项数据，并列出团队下一步的工作安排。",
    "华东区客户数量明显增加，主要来自线上渠道；华南区受大型订单结束影响，增速有所放缓，但利润率保持稳定。",
    "运输成本在夏季上涨约百分之八，物流部门已与两家承运商重新谈判价格，预计下季度可节省部分费用。",
    "研发部门完成了三项产品改进，其中节能型号已通过检测，将于十月正式上市，首批订单已经确认。",
    "下一步，我们将加强售后服务培训，优化库存结构，并在西北地区试点新的销售模式，以便及时调整全年计划。",
]


def png(width, height):
    rows = b""
    for y in range(height):
        rows += b"\0" + bytes(
            v for x in range(width) for v in (40 + 180 * x // width, 90, 200 - 150 * y // height))
    chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data +
                                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def fodt(body, width="21cm", height="29.7cm", margin="2cm", asian="Noto Serif CJK SC"):
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<office:document {NS} office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:styles>
<style:default-style style:family="paragraph"><style:paragraph-properties fo:margin-bottom="0.15cm"/>
<style:text-properties style:font-name="Liberation Serif" fo:font-family="'Liberation Serif'" fo:font-size="11pt"
 style:font-family-asian="'{asian}'" style:font-size-asian="11pt"/></style:default-style>
<style:style style:name="H1" style:family="paragraph" style:default-outline-level="1"><style:paragraph-properties fo:margin-top="0.3cm" fo:margin-bottom="0.3cm"/>
<style:text-properties fo:font-family="'Liberation Sans'" fo:font-size="22pt" fo:font-weight="bold" style:font-size-asian="22pt" style:font-weight-asian="bold"/></style:style>
<style:style style:name="H2" style:family="paragraph" style:default-outline-level="2"><style:paragraph-properties fo:margin-top="0.3cm" fo:margin-bottom="0.2cm"/>
<style:text-properties fo:font-family="'Liberation Sans'" fo:font-size="15pt" fo:font-weight="bold" style:font-size-asian="15pt" style:font-weight-asian="bold"/></style:style>
<style:style style:name="J" style:family="paragraph"><style:paragraph-properties fo:text-align="justify"/></style:style>
<style:style style:name="Big" style:family="paragraph"><style:paragraph-properties fo:margin-bottom="0.3cm"/><style:text-properties fo:font-family="'Liberation Sans'" fo:font-size="24pt"/></style:style>
<style:style style:name="Cap" style:family="paragraph"><style:paragraph-properties fo:text-align="center"/><style:text-properties fo:font-style="italic" fo:font-size="10pt"/></style:style>
<text:list-style style:name="L1"><text:list-level-style-bullet text:level="1" text:bullet-char="•">
<style:list-level-properties text:list-level-position-and-space-mode="label-alignment"><style:list-level-label-alignment text:label-followed-by="listtab" text:list-tab-stop-position="1.2cm" fo:text-indent="-0.6cm" fo:margin-left="1.2cm"/></style:list-level-properties>
</text:list-level-style-bullet></text:list-style>
</office:styles>
<office:automatic-styles>
<style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="{width}" fo:page-height="{height}" fo:margin-top="{margin}" fo:margin-bottom="{margin}" fo:margin-left="{margin}" fo:margin-right="{margin}"/></style:page-layout>
<style:style style:name="Two" style:family="section"><style:section-properties><style:columns fo:column-count="2" fo:column-gap="0.8cm"/></style:section-properties></style:style>
<style:style style:name="Tbl" style:family="table"><style:table-properties style:width="12cm" table:align="left"/></style:style>
<style:style style:name="C" style:family="table-cell"><style:table-cell-properties fo:border="0.6pt solid #000000" fo:padding="0.1cm"/></style:style>
<style:style style:name="CH" style:family="table-cell"><style:table-cell-properties fo:background-color="#cccccc" fo:border="0.6pt solid #000000" fo:padding="0.1cm"/></style:style>
<style:style style:name="Bold" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
<style:style style:name="fr" style:family="graphic"><style:graphic-properties style:wrap="none" style:horizontal-pos="center" style:horizontal-rel="paragraph"/></style:style>
<style:style style:name="Bar" style:family="graphic"><style:graphic-properties draw:fill="solid" draw:fill-color="#3366cc" draw:stroke="none" style:wrap="none"/></style:style>
<style:style style:name="Axis" style:family="graphic"><style:graphic-properties draw:stroke="solid" svg:stroke-color="#000000" svg:stroke-width="0.05cm" style:wrap="none"/></style:style>
<style:style style:name="Label" style:family="graphic"><style:graphic-properties draw:fill="none" draw:stroke="none" style:wrap="none" fo:padding="0cm"/></style:style>
<style:style style:name="Chart" style:family="paragraph"><style:paragraph-properties fo:margin-bottom="4cm"/></style:style>
<style:style style:name="Brk" style:family="paragraph"><style:paragraph-properties fo:break-before="page"/></style:style>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"/></office:master-styles>
<office:body><office:text>{body}</office:text></office:body></office:document>"""


def p(text, style=None):
    attribute = f' text:style-name="{style}"' if style else ""
    return f"<text:p{attribute}>{html.escape(text)}</text:p>"


def h(text, level):
    return f'<text:h text:style-name="H{level}" text:outline-level="{level}">{html.escape(text)}</text:h>'


def bullets(items):
    return ('<text:list text:style-name="L1">' +
            "".join(f"<text:list-item>{p(i)}</text:list-item>" for i in items) + "</text:list>")


def table(rows):
    out = '<table:table table:name="T" table:style-name="Tbl">'
    out += f'<table:table-column table:number-columns-repeated="{len(rows[0])}"/>'
    for r, row in enumerate(rows):
        out += "<table:table-row>"
        for cell in row:
            out += f'<table:table-cell table:style-name="{"CH" if r == 0 else "C"}" office:value-type="string">'
            out += (f'<text:p><text:span text:style-name="Bold">{html.escape(cell)}</text:span></text:p>'
                    if r == 0 else p(cell))
            out += "</table:table-cell>"
        out += "</table:table-row>"
    return out + "</table:table>"


def picture():
    data = base64.b64encode(png(120, 80)).decode()
    return ('<text:p><draw:frame draw:style-name="fr" text:anchor-type="as-char" svg:width="6cm" '
            f'svg:height="4cm"><draw:image><office:binary-data>{data}</office:binary-data>'
            '</draw:image></draw:frame></text:p>')


def report_body():
    return (h("Quarterly Report", 1) + p(REPORT_INTRO, "J") + h("Highlights", 2) +
            bullets(["Revenue rose by twelve percent.", "Costs fell in the northern region.",
                     "Two new customers signed long contracts."]) +
            picture() + p("Figure 1: Sales by month", "Cap") + h("Results by region", 2) +
            table([["Region", "Q2", "Q3"], ["North", "120", "135"], ["South", "98", "101"],
                   ["East", "77", "80"]]) + p(REPORT_CLOSING, "J"))


def chart_body():
    """A bar chart drawn as shapes, with labels under the bars and a turned axis title."""
    shapes = ""
    for i, (name, height) in enumerate([("North", 2.4), ("South", 1.6), ("East", 2.0), ("West", 1.1)]):
        x = 1.6 + 2.2 * i
        shapes += (f'<draw:rect draw:style-name="Bar" text:anchor-type="paragraph" svg:x="{x}cm" '
                   f'svg:y="{3.0 - height}cm" svg:width="1.2cm" svg:height="{height}cm"/>'
                   f'<draw:frame draw:style-name="Label" text:anchor-type="paragraph" svg:x="{x}cm" '
                   f'svg:y="3.1cm" svg:width="2cm" svg:height="0.6cm"><draw:text-box>{p(name)}'
                   '</draw:text-box></draw:frame>')
    shapes += ('<draw:line draw:style-name="Axis" text:anchor-type="paragraph" svg:x1="1.2cm" '
               'svg:y1="3.0cm" svg:x2="10.4cm" svg:y2="3.0cm"/>'
               '<draw:line draw:style-name="Axis" text:anchor-type="paragraph" svg:x1="1.2cm" '
               'svg:y1="0.2cm" svg:x2="1.2cm" svg:y2="3.0cm"/>'
               '<draw:ellipse draw:style-name="Bar" text:anchor-type="paragraph" svg:x="11.5cm" '
               'svg:y="0.5cm" svg:width="2.4cm" svg:height="2.4cm"/>'
               '<draw:frame draw:style-name="Label" text:anchor-type="paragraph" svg:width="2.6cm" '
               'svg:height="0.6cm" draw:transform="rotate (1.5707963267949) translate (0.3cm 2.9cm)">'
               f'<draw:text-box>{p("Units sold")}</draw:text-box></draw:frame>')
    return (h("Sales by Region", 1) + p("The chart below shows the units sold in each region "
                                           "during the third quarter.") +
            f'<text:p text:style-name="Chart">{shapes}</text:p>' +
            p("The northern region sold the most, while the west lagged behind the others."))


def documents():
    article = (h("Notes from the Field", 1) + '<text:section text:style-name="Two" text:name="S">' +
               "".join(p(text, "J") for text in ARTICLE) + "</text:section>")
    cjk = h("季度报告", 1) + "".join(p(text, "J") for text in CJK[:3]) + h("主要成果", 2) + \
        "".join(p(text, "J") for text in CJK[3:])
    slide = (p("Product Launch Plan", "Big") +
             bullets(["Finish the beta by March", "Train the sales team", "Open the online store",
                      "Review the first month"]))
    return {
        "report": fodt(report_body()),
        "two-column article": fodt(article),
        "CJK page": fodt(cjk),
        "slide-like landscape page": fodt(slide, "25.4cm", "14.29cm", "1.5cm"),
        "drawing with labels": fodt(chart_body()),
    }


def run(argv, **kw):
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False, **kw)


def soffice(profile, args):
    return run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless"] + args,
               timeout=300)


def to_pdf(profile, path, outdir):
    soffice(profile, ["--convert-to", "pdf", "--outdir", outdir, path])
    return os.path.join(outdir, os.path.splitext(os.path.basename(path))[0] + ".pdf")


WORD = re.compile(r'<page width="([\d.]+)" height="([\d.]+)">|<word xMin="([\d.]+)" yMin="([\d.]+)" '
                  r'xMax="[\d.]+" yMax="[\d.]+">([^<]*)</word>')


def words(pdf):
    out = run(["pdftotext", "-raw", "-bbox", pdf, "-"]).stdout.decode("utf-8", "replace")
    result, page, size = [], -1, (1, 1)
    for m in WORD.finditer(out):
        if m.group(1):
            page += 1
            size = (float(m.group(1)), float(m.group(2)))
            continue
        text = html.unescape(m.group(5)).strip()
        # Chinese runs count character by character, so line breaks do not matter.
        pieces = list(text) if any(ord(c) > 0x2E80 for c in text) else [text]
        for piece in pieces:
            if piece.strip("，。、：；！？,.;:!?()"):
                result.append((piece.strip("，。、：；！？,.;:!?()"), page,
                               float(m.group(3)) / size[0], float(m.group(4)) / size[1]))
    return result


def lcs_pairs(a, b):
    n, m = len(a), len(b)
    if n * m > 4_000_000:
        # A long document: difflib's matching blocks come close to the longest common
        # subsequence in a fraction of the time and memory.
        import difflib
        matcher = difflib.SequenceMatcher(None, [w[0] for w in a], [w[0] for w in b],
                                          autojunk=False)
        return [(i + k, j + k) for i, j, size in matcher.get_matching_blocks()
                for k in range(size)]
    prev = [0] * (m + 1)
    table = [prev]
    for i in range(1, n + 1):
        cur = [0] * (m + 1)
        ai = a[i - 1][0]
        for j in range(1, m + 1):
            cur[j] = prev[j - 1] + 1 if ai == b[j - 1][0] else max(prev[j], cur[j - 1])
        table.append(cur)
        prev = cur
    pairs, i, j = [], n, m
    while i and j:
        if a[i - 1][0] == b[j - 1][0]:
            pairs.append((i - 1, j - 1))
            i, j = i - 1, j - 1
        elif table[i - 1][j] >= table[i][j - 1]:
            i -= 1
        else:
            j -= 1
    return pairs


def grey_pages(pdf, prefix):
    run(["pdftoppm", "-gray", "-r", "20", pdf, prefix])
    pages = []
    for name in sorted(f for f in os.listdir(os.path.dirname(prefix))
                       if f.startswith(os.path.basename(prefix) + "-") and f.endswith(".pgm")):
        with open(os.path.join(os.path.dirname(prefix), name), "rb") as f:
            data = f.read()
        parts = data.split(maxsplit=4)
        width, height = int(parts[1]), int(parts[2])
        pages.append((width, height, parts[4][-width * height:]))
    return pages


def pixel_similarity(source, rendered):
    scores = []
    for k, (w, hgt, px) in enumerate(source):
        if k >= len(rendered):
            scores.append(0.0)
            continue
        w2, h2, px2 = rendered[k]
        total, count = 0, 0
        for y in range(min(hgt, h2)):
            for x in range(min(w, w2)):
                total += abs(px[y * w + x] - px2[y * w2 + x])
                count += 1
        scores.append(1 - total / (255 * max(count, 1)))
    return statistics.mean(scores) if scores else 0.0


def compare(source_pdf, rendered_pdf, work, tag):
    """Recall in reading order, recall in any order, share within 3 %, pixel similarity."""
    src, out = words(source_pdf), words(rendered_pdf)
    pairs = lcs_pairs(src, out)
    # Places are matched without regard to order: text placed on the page (labels in a
    # drawing) has no reading order, and the writers draw it at different times.
    unused = {}
    for j, word in enumerate(out):
        unused.setdefault((word[0], word[1]), []).append(j)
    found = near = 0
    for word in src:
        candidates = unused.get((word[0], word[1]), [])
        if candidates:
            found += 1
        for k, j in enumerate(candidates):
            if abs(word[2] - out[j][2]) <= 0.03 and abs(word[3] - out[j][3]) <= 0.03:
                near += 1
                del candidates[k]
                break
        else:
            if candidates:
                candidates.pop(0)
    pixels = pixel_similarity(grey_pages(source_pdf, os.path.join(work, tag + "-src")),
                              grey_pages(rendered_pdf, os.path.join(work, tag + "-out")))
    n = max(len(src), 1)
    return len(pairs) / n, found / n, near / n, pixels


def timed(argv):
    start = time.perf_counter()
    result = run(["/usr/bin/time", "-f", "%M"] + argv)
    wall = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"failed: {' '.join(argv)}\n{result.stderr.decode()}")
    peak_kb = int(result.stderr.decode().strip().splitlines()[-1])
    return wall, peak_kb / 1024


def median_time(argv, repeat):
    runs = [timed(argv) for _ in range(repeat)]
    return statistics.median(r[0] for r in runs), max(r[1] for r in runs)


def replace_section(path, begin, end, section):
    """Puts section (which starts with begin and ends with end) in place of the file's part
    between those markers, or at its end when it has none."""
    text = open(path, encoding="utf-8").read() if os.path.exists(path) else ""
    if begin in text and end in text:
        text = text[:text.index(begin)] + section + text[text.index(end) + len(end) + 1:]
    else:
        text = text.rstrip("\n") + "\n\n" + section
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


CORPUS_BEGIN = {"pdf2word": "<!-- fidelity-corpus:begin -->", "pdf2ppt": "<!-- ppt-corpus:begin -->"}
CORPUS_END = {"pdf2word": "<!-- fidelity-corpus:end -->", "pdf2ppt": "<!-- ppt-corpus:end -->"}
CORPUS_FOLDERS = ("fidelity/word", "pdf/samples")
# What LibreOffice's own import of a PDF makes for each feature, and the file it writes.
PEER_IMPORT = {"pdf2word": ("writer_pdf_import", "docx"), "pdf2ppt": ("impress_pdf_import", "pptx")}


def corpus_root(given):
    for candidate in ([given] if given else []) + [
            os.path.join(HERE, "..", "..", "shared", "corpus"),
            os.path.join(HERE, "..", "..", "..", "shared", "corpus")]:
        if candidate and os.path.isdir(candidate):
            return os.path.abspath(candidate)
    sys.exit("no corpus folder: pass --corpus-dir")


def page_count(pdf):
    if not pdf or not os.path.exists(pdf):
        return 0
    found = re.search(rb"Pages:\s+(\d+)", run(["pdfinfo", pdf]).stdout)
    return int(found.group(1)) if found else 0


def soffice_bounded(profile, args, seconds):
    """soffice with a time limit; on time out its whole process group is ended."""
    process = subprocess.Popen(["soffice", f"-env:UserInstallation=file://{profile}",
                                "--headless"] + args, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        process.wait(timeout=seconds)
        return True
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, 9)
        process.wait()
        return False


def render_back(profile, path, outdir, seconds):
    """The PDF LibreOffice makes of an office file, or "" when it fails or takes too long."""
    os.makedirs(outdir, exist_ok=True)
    start = time.perf_counter()
    finished = soffice_bounded(profile, ["--convert-to", "pdf", "--outdir", outdir, path], seconds)
    pdf = os.path.join(outdir, os.path.splitext(os.path.basename(path))[0] + ".pdf")
    return (pdf if finished and os.path.exists(pdf) else ""), time.perf_counter() - start


def corpus_scores(source, rendered, work, tag):
    if not rendered:
        return {"pages": 0, "recall": 0.0, "any_order": 0.0, "within": 0.0, "pixels": 0.0}
    recall, any_order, within, pixels = compare(source, rendered, work, tag)
    return {"pages": page_count(rendered), "recall": recall, "any_order": any_order,
            "within": within, "pixels": pixels}


def has_words(row):
    """Whether the source has text to find; a scan without a text layer has none, and its
    recall and places say nothing (both sides score 0)."""
    return row.get("source_words", 1) > 0


def corpus_documents(root, only, max_pages):
    docs = []
    for folder in CORPUS_FOLDERS:
        directory = os.path.join(root, folder)
        for name in sorted(os.listdir(directory)):
            if not name.endswith(".pdf") or (only and os.path.splitext(name)[0] not in only):
                continue
            path = os.path.join(directory, name)
            pages = page_count(path)
            # Unreadable without a password (or at all): nothing to compare with.
            if pages and pages <= max_pages:
                docs.append((folder, name, path, pages))
    return docs


def peer_figures(cache, profile, feature, path, pages, work, seconds):
    stat = os.stat(path)
    key = f"{feature}|{os.path.basename(path)}|{stat.st_size}"
    if key in cache:
        return cache[key]
    filt, ext = PEER_IMPORT[feature]
    out_dir = os.path.join(work, "peer")
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    soffice_bounded(profile, [f"--infilter={filt}", "--convert-to", ext, "--outdir", out_dir,
                              path], seconds)
    office = os.path.join(out_dir, os.path.splitext(os.path.basename(path))[0] + "." + ext)
    rendered = render_back(profile, office, os.path.join(out_dir, "rendered"), seconds)[0] \
        if os.path.exists(office) else ""
    cache[key] = corpus_scores(path, rendered, work, "peer")
    return cache[key]


def corpus_main(args):
    feature = args.feature
    if args.report:
        # Only the section, from the figures of an earlier run (--json), the peer's from the
        # cache where the run left it out.
        rows = json.load(open(args.report, encoding="utf-8"))
        cache_path = args.peer_cache or os.path.join(
            os.path.expanduser("~"), ".cache", "kestrova-bench", "peer-figures.json")
        cache = json.load(open(cache_path, encoding="utf-8")) if os.path.exists(cache_path) else {}
        root = corpus_root(args.corpus_dir)
        for row in rows:
            path = os.path.join(root, row["folder"], row["name"] + ".pdf")
            key = f"{feature}|{row['name']}.pdf|{os.stat(path).st_size}"
            if not row["peer"]["pages"] and key in cache:
                row["peer"] = cache[key]
        if args.before:
            before = {r["name"]: r for r in json.load(open(args.before, encoding="utf-8"))}
            rows = [dict(r, before=before[r["name"]]) for r in rows if r["name"] in before]
        section = corpus_section(feature, rows, args)
        print(section)
        if not args.fidelity_only:
            replace_section(args.out, CORPUS_BEGIN[feature], CORPUS_END[feature], section)
        return
    root = corpus_root(args.corpus_dir)
    cli = os.path.abspath(args.cli)
    work = args.keep or tempfile.mkdtemp(prefix="kestrova-corpus-")
    os.makedirs(work, exist_ok=True)
    profile = os.path.join(work, "lo-profile")
    cache_path = args.peer_cache or os.path.join(
        os.path.expanduser("~"), ".cache", "kestrova-bench", "peer-figures.json")
    cache = json.load(open(cache_path, encoding="utf-8")) if os.path.exists(cache_path) else {}
    only = set(args.only.split(",")) if args.only else None
    ext = "docx" if feature == "pdf2word" else "pptx"
    rows = []
    for folder, name, path, pages in corpus_documents(root, only, args.max_pages):
        stem = os.path.splitext(name)[0]
        doc_work = os.path.join(work, stem)
        ours_dir = os.path.join(doc_work, "ours")
        shutil.rmtree(ours_dir, ignore_errors=True)
        os.makedirs(doc_work, exist_ok=True)
        start = time.perf_counter()
        result = run([cli, feature, path, "-o", ours_dir, "--option", "layout=faithful"])
        seconds = time.perf_counter() - start
        office = os.path.join(ours_dir, stem + "." + ext)
        rendered, render_seconds = ("", 0.0)
        if result.returncode == 0 and os.path.exists(office):
            rendered, render_seconds = render_back(profile, office, os.path.join(ours_dir, "rendered"),
                                                   args.render_limit)
        ours = corpus_scores(path, rendered, doc_work, "ours")
        peer = ({"pages": 0, "recall": 0.0, "within": 0.0, "pixels": 0.0} if args.no_peer else
                peer_figures(cache, profile, feature, path, pages, doc_work, args.render_limit))
        os.makedirs(os.path.dirname(cache_path), exist_ok=True)
        with open(cache_path, "w", encoding="utf-8") as f:
            json.dump(cache, f, indent=1, sort_keys=True)
        row = {"folder": folder, "name": stem, "source_pages": pages,
               "source_words": len(words(path)), "seconds": seconds,
               "render_seconds": render_seconds, "ours": ours, "peer": peer,
               "error": "" if result.returncode == 0 else
               result.stderr.decode("utf-8", "replace").strip().splitlines()[-1][:80]}
        rows.append(row)
        if args.json:
            with open(args.json, "w", encoding="utf-8") as f:
                json.dump(rows, f, indent=1)
        print(f"{stem}: pages {pages} -> {ours['pages']}, recall {ours['recall']:.3f} (any order "
              f"{ours['any_order']:.3f}), within 3 % "
              f"{ours['within']:.3f}, pixels {ours['pixels']:.3f}, {seconds:.2f} s, rendered in "
              f"{render_seconds:.1f} s {row['error']}", flush=True)
    if not rows:
        sys.exit("no documents")
    section = corpus_section(feature, rows, args)
    print(section)
    if not args.fidelity_only:
        replace_section(args.out, CORPUS_BEGIN[feature], CORPUS_END[feature], section)
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)


def corpus_section(feature, rows, args):
    kind = "Word" if feature == "pdf2word" else "PowerPoint"
    same = lambda who: sum(1 for r in rows if r[who]["pages"] == r["source_pages"])
    texts = [r for r in rows if has_words(r)]
    # Recall and places only over documents that have words; pixels over all.
    avg = lambda who, k: statistics.mean(r[who][k] for r in (rows if k == "pixels" else texts))
    lines = [CORPUS_BEGIN[feature], f"## {kind} from outside documents: {feature} faithful", "",
             f"Made by `bench/fidelity_bench.py --corpus --feature {feature}` over "
             f"`{', '.join(CORPUS_FOLDERS)}` of the shared corpus (every PDF that opens without a "
             f"password and has at most {args.max_pages} pages). The output is rendered back to "
             "PDF by LibreOffice and compared with the source as above; *pages* are the pages "
             "rendered back against the source's (one source page must stay one page; a render "
             f"that takes over {args.render_limit:.0f} s counts as none). The peer is "
             "LibreOffice's own PDF import, rendered the same way.", "",
             f"- Date: {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}; load average "
             f"(1 min): {os.getloadavg()[0]:.1f}",
             f"- Same page count: {same('ours')} of {len(rows)} "
             f"({100 * same('ours') / len(rows):.0f} %); peer {same('peer')} of {len(rows)}",
             f"- Means: recall {avg('ours', 'recall'):.3f}, within 3 % {avg('ours', 'within'):.3f} "
             f"(over the {len(texts)} documents with text), "
             f"pixels {avg('ours', 'pixels'):.3f}; peer {avg('peer', 'recall'):.3f} / "
             f"{avg('peer', 'within'):.3f} / {avg('peer', 'pixels'):.3f}",
             f"- Recall in any order (the words found on their page, wherever they stand in the "
             f"rendered text): {statistics.mean(r['ours'].get('any_order', 0) for r in texts):.3f}"
             if all("any_order" in r["ours"] for r in rows) else "- Recall in any order: not taken",
             f"- Seconds per document: median {statistics.median(r['seconds'] for r in rows):.2f}, "
             f"most {max(r['seconds'] for r in rows):.2f}"]
    if all("before" in r for r in rows):
        before_same = sum(1 for r in rows if r["before"]["ours"]["pages"] == r["source_pages"])
        mean_before = lambda k: statistics.mean(
            r["before"]["ours"][k] for r in (rows if k == "pixels" else texts))
        lines += [f"- Before these changes: same page count {before_same} of {len(rows)}; means "
                  f"recall {mean_before('recall'):.3f}, within 3 % {mean_before('within'):.3f}, "
                  f"pixels {mean_before('pixels'):.3f}; pages rendered back before in "
                  "brackets below"]
    lines += ["",
             "| document | pages | rendered back | recall | within 3 % | pixels | seconds | "
             "peer pages | peer recall | peer within 3 % | peer pixels |",
             "| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |"]
    for r in rows:
        o, q = r["ours"], r["peer"]
        mark = "" if o["pages"] == r["source_pages"] else " ≠"
        if "before" in r:
            mark += f" ({r['before']['ours']['pages']})"
        lines.append(f"| {r['name']}{' (' + r['error'] + ')' if r['error'] else ''} | "
                     f"{r['source_pages']} | {o['pages']}{mark} | {o['recall']:.3f} | "
                     f"{o['within']:.3f} | {o['pixels']:.3f} | {r['seconds']:.2f} | {q['pages']} | "
                     f"{q['recall']:.3f} | {q['within']:.3f} | {q['pixels']:.3f} |")
    lines.append(CORPUS_END[feature])
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default="build/kestrova-cli")
    parser.add_argument("--out", default=os.path.join(HERE, "RESULTS.md"))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--keep", help="keep the work files in this folder")
    parser.add_argument("--fidelity-only", action="store_true",
                        help="print the fidelity table only, without timing or the peer, and "
                             "leave the output file alone")
    parser.add_argument("--corpus", action="store_true",
                        help="measure on the outside documents of the shared corpus")
    parser.add_argument("--corpus-dir", help="the shared corpus folder")
    parser.add_argument("--feature", choices=sorted(PEER_IMPORT), default="pdf2word")
    parser.add_argument("--only", help="comma-separated document stems to run alone")
    parser.add_argument("--max-pages", type=int, default=40)
    parser.add_argument("--render-limit", type=float, default=120,
                        help="seconds LibreOffice may take to render one output")
    parser.add_argument("--peer-cache", help="JSON file of the peer's figures")
    parser.add_argument("--no-peer", action="store_true")
    parser.add_argument("--json", help="write every document's figures to this file")
    parser.add_argument("--report", help="write the section from such a file, without running")
    parser.add_argument("--before", help="with --report: an earlier run's file to compare with")
    args = parser.parse_args()
    if args.corpus:
        corpus_main(args)
        return
    cli = os.path.abspath(args.cli)
    work = args.keep or tempfile.mkdtemp(prefix="kestrova-fidelity-")
    os.makedirs(work, exist_ok=True)
    profile = os.path.join(work, "lo-profile")
    rows = []
    for name, document in documents().items():
        slug = name.split()[0].lower().replace("-", "")
        src_dir = os.path.join(work, slug)
        os.makedirs(src_dir, exist_ok=True)
        fodt_path = os.path.join(src_dir, slug + ".fodt")
        with open(fodt_path, "w", encoding="utf-8") as f:
            f.write(document)
        source = to_pdf(profile, fodt_path, src_dir)
        ours_dir, peer_dir = os.path.join(src_dir, "ours"), os.path.join(src_dir, "peer")
        for folder in (ours_dir, peer_dir):
            shutil.rmtree(folder, ignore_errors=True)
        start = time.perf_counter()
        run([cli, "pdf2word", source, "-o", ours_dir, "--option", "layout=faithful"])
        ours_seconds = time.perf_counter() - start
        if not args.fidelity_only:
            soffice(profile, ["--infilter=writer_pdf_import", "--convert-to", "docx", "--outdir",
                              peer_dir, source])
        result = {"name": name, "seconds": ours_seconds}
        for who, folder in (("ours", ours_dir), ("peer", peer_dir)):
            docx = os.path.join(folder, slug + ".docx")
            rendered_dir = os.path.join(folder, "rendered")
            rendered = to_pdf(profile, docx, rendered_dir) if os.path.exists(docx) else ""
            result[who] = (compare(source, rendered, src_dir, who) if os.path.exists(rendered)
                           else (0.0, 0.0, 0.0, 0.0))
        rows.append(result)
        if args.fidelity_only:
            o = result["ours"]
            print(f"{name}: recall {o[0]:.3f} (any order {o[1]:.3f}), within 3 % {o[2]:.3f}, "
                  f"pixels {o[3]:.3f}")
    if args.fidelity_only:
        return

    gen = os.path.join(HERE, "gen_text_pdf.py")
    speed = {}
    for pages in (10, 300):
        path = os.path.join(work, f"text{pages}.pdf")
        run([sys.executable, gen, str(pages), path])
        for mode in ("basic", "faithful"):
            speed[(pages, mode)] = median_time(
                [cli, "pdf2word", path, "-o", os.path.join(work, f"speed-{mode}-{pages}"),
                 "--option", f"layout={mode}"], args.repeat)
    mixed_fodt = os.path.join(work, "mixed.fodt")
    with open(mixed_fodt, "w", encoding="utf-8") as f:
        f.write(fodt("".join((p("", "Brk") if i else "") + report_body() for i in range(25))))
    mixed = to_pdf(profile, mixed_fodt, work)
    mixed_pages = int(re.search(rb"Pages:\s+(\d+)", run(["pdfinfo", mixed]).stdout).group(1))
    mixed_time = median_time([cli, "pdf2word", mixed, "-o", os.path.join(work, "mixed-out"),
                              "--option", "layout=faithful"], args.repeat)

    lines = [BEGIN, "## Faithful layout: pdf2word fidelity", "",
             "Made by `bench/fidelity_bench.py`. Each document is written here as flat ODF and "
             "made into a PDF by LibreOffice; the DOCX is rendered back to PDF by LibreOffice and "
             "compared with the source: recall of the source's words in reading order (longest "
             "common subsequence of the words of `pdftotext -raw`, which keeps the order the "
             "writer drew them in: the document's order for LibreOffice's PDFs, where pdftotext's "
             "own ordering reads across level paragraph breaks of two columns) and in any order, "
             "share of the source's words found within 3 % of the page size of their source "
             "place (matched in any order), and pixel similarity of the pages in grey at 20 dpi "
             "(1 − mean absolute difference). The peer is LibreOffice's PDF import "
             "(`soffice --infilter=writer_pdf_import --convert-to docx`). Every paragraph of "
             "the documents is different text, so that no word is matched with its copy in "
             "another paragraph. Text placed on the page (the labels of the drawing) has no "
             "reading order: the source draws its frames before the body text, LibreOffice "
             "draws the DOCX's text boxes after it, which costs the drawing its recall in "
             "reading order though every word is there.", "",
             f"- Date: {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}; load average "
             f"(1 min): {os.getloadavg()[0]:.1f}", "",
             "| document | recall | recall, any order | within 3 % | pixel similarity | peer recall | peer within 3 % | peer pixels | seconds |",
             "| --- | --- | --- | --- | --- | --- | --- | --- | --- |"]
    for r in rows:
        o, q = r["ours"], r["peer"]
        lines.append(f"| {r['name']} | {o[0]:.3f} | {o[1]:.3f} | {o[2]:.3f} | {o[3]:.3f} | "
                     f"{q[0]:.3f} | {q[2]:.3f} | {q[3]:.3f} | {r['seconds']:.2f} |")
    avg = lambda who, k: statistics.mean(r[who][k] for r in rows)
    lines.append(f"| average | {avg('ours', 0):.3f} | {avg('ours', 1):.3f} | {avg('ours', 2):.3f} | "
                 f"{avg('ours', 3):.3f} | {avg('peer', 0):.3f} | {avg('peer', 2):.3f} | "
                 f"{avg('peer', 3):.3f} | |")
    lines += ["", "| speed and memory | basic s | faithful s | ratio | basic peak MB | faithful peak MB |",
              "| --- | --- | --- | --- | --- | --- |"]
    for pages in (10, 300):
        b, f = speed[(pages, "basic")], speed[(pages, "faithful")]
        lines.append(f"| text, {pages} pages | {b[0]:.2f} | {f[0]:.2f} | {f[0] / b[0]:.2f} | "
                     f"{b[1]:.0f} | {f[1]:.0f} |")
    lines += ["", f"Mixed document ({mixed_pages} pages of the report page: heading, list, "
              f"picture, ruled table): faithful {mixed_time[0]:.2f} s, "
              f"{1000 * mixed_time[0] / mixed_pages:.1f} ms per page, peak {mixed_time[1]:.0f} MB.",
              END]
    section = "\n".join(lines) + "\n"
    replace_section(args.out, BEGIN, END, section)
    print(section)
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
