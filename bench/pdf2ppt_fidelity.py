#!/usr/bin/env python3
"""How much pdf2ppt's faithful slides look like their pages.

pdf2ppt_fidelity.py CLI [--append RESULTS.md] [--keep DIR]

Generates three documents (a slide-like landscape page, a report page with a ruled table and a
picture, a Chinese page), converts each with `CLI pdf2ppt --option layout=faithful`, renders the
presentation back to PDF with LibreOffice headless and compares it with the source page:
word recall in reading order (longest common subsequence of pdftotext's words), the share of
source words within 3 % of the page size of their place, and the pixel similarity of both
pages rendered in grey at 20 dpi (1 - mean absolute difference). Prints a Markdown table.
"""
import argparse
import html
import os
import re
import shutil
import statistics
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fidelity_bench as fb  # noqa: E402  (shared running, matching and pixel helpers)
from minimal_pdf import pdf_bytes  # noqa: E402


def pdf_file(pages, images=None, fonts=None):
    """A PDF of raw pages: (width, height, content). images: name -> (w, h, rgb bytes)."""
    images = images or {}
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", None]
    font_refs = []
    for name, base in (("F1", "Helvetica"), ("F2", "Helvetica-Bold"), ("F3", "Times-Roman")):
        objects.append(f"<< /Type /Font /Subtype /Type1 /BaseFont /{base} "
                       "/Encoding /WinAnsiEncoding >>")
        font_refs.append(f"/{name} {len(objects)} 0 R")
    image_refs = []
    streams = {}
    for name, (w, h, rgb) in images.items():
        data = zlib.compress(rgb)
        objects.append((f"<< /Type /XObject /Subtype /Image /Width {w} /Height {h} "
                        f"/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode "
                        f"/Length {len(data)} >>", data))
        image_refs.append(f"/{name} {len(objects)} 0 R")
    kids = []
    for width, height, content in pages:
        data = content.encode("latin-1")
        objects.append((f"<< /Length {len(data)} >>", data))
        content_ref = len(objects)
        objects.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {width} {height}] "
                       f"/Resources << /Font << {' '.join(font_refs)} >> "
                       f"/XObject << {' '.join(image_refs)} >> >> /Contents {content_ref} 0 R >>")
        kids.append(f"{len(objects)} 0 R")
    objects[1] = f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {len(kids)} >>"
    return pdf_bytes(objects)


def gradient(w, h):
    return bytes(v for y in range(h) for x in range(w)
                 for v in (40 + 200 * x // w, 90 + 120 * y // h, 200 - 150 * x // w))


def text(font, size, x, y, s, colour="0 0 0"):
    s = s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
    return f"BT /{font} {size} Tf {colour} rg {x} {y} Td ({s}) Tj ET\n"


def slide_pdf():
    pages = []
    for k, (title, items) in enumerate((
            ("Quarterly Review", ["Revenue grew in every region", "Costs stayed flat",
                                  "Two new markets opened this year"]),
            ("Next Steps", ["Hire the new sales team", "Open the Lisbon office",
                            "Review prices in spring"]))):
        c = "0.1 0.3 0.6 rg 0 450 960 90 re f\n"
        c += text("F2", 36, 48, 480, title, "1 1 1")
        for i, item in enumerate(items):
            c += text("F1", 24, 64, 370 - 48 * i, "\x95 " + item)
        c += "q 300 0 0 225 610 110 cm /Im1 Do Q\n"
        c += "0.6 0.6 0.6 RG 1 w 48 60 m 912 60 l S\n"
        c += text("F1", 12, 48, 36, f"Kestrova - page {k + 1}", "0.4 0.4 0.4")
        pages.append((960, 540, c))
    return pdf_file(pages, {"Im1": (64, 48, gradient(64, 48))})


def report_pdf():
    c = text("F2", 22, 72, 770, "Annual Report 2026")
    body = ["The year brought steady growth across the company. Sales rose in each of the",
            "four regions, and the new products found buyers faster than planned. The",
            "board thanks everyone who made this possible."]
    for i, line in enumerate(body):
        c += text("F3", 12, 72, 735 - 15 * i, line)
    c += text("F2", 14, 72, 670, "Results by region")
    rows = [("Region", "Sales", "Growth"), ("North", "1,200", "4 %"), ("South", "980", "6 %"),
            ("East", "1,430", "3 %"), ("West", "870", "8 %")]
    top, h, xs = 650, 20, (72, 232, 372, 512)
    c += "0.85 0.9 1 rg 72 630 440 20 re f\n0 0 0 RG 0.75 w\n"
    for r in range(len(rows) + 1):
        c += f"72 {top - r * h} m 512 {top - r * h} l S\n"
    for x in xs:
        c += f"{x} {top} m {x} {top - len(rows) * h} l S\n"
    for r, row in enumerate(rows):
        for i, cell in enumerate(row):
            c += text("F2" if r == 0 else "F1", 11, xs[i] + 6, top - r * h - 14, cell)
    c += "q 200 0 0 150 72 300 cm /Im1 Do Q\n"
    c += text("F3", 10, 72, 285, "Figure 1: sales by month")
    c += text("F1", 9, 290, 40, "3")
    return pdf_file([(595, 842, c)], {"Im1": (80, 60, gradient(80, 60))})


FODT = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:styles>
 <style:default-style style:family="paragraph">
  <style:text-properties fo:font-size="12pt" style:font-name-asian="Noto Sans CJK SC"
   style:font-size-asian="12pt" fo:language="zh" fo:country="CN"/>
 </style:default-style>
 <style:style style:name="H" style:family="paragraph">
  <style:paragraph-properties fo:margin-bottom="0.4cm"/>
  <style:text-properties fo:font-size="22pt" style:font-size-asian="22pt" fo:font-weight="bold"
   style:font-weight-asian="bold"/>
 </style:style>
 <style:style style:name="P" style:family="paragraph">
  <style:paragraph-properties fo:margin-bottom="0.25cm" fo:line-height="150%"/>
 </style:style>
</office:styles>
<office:automatic-styles>
 <style:page-layout style:name="pm"><style:page-layout-properties fo:page-width="21cm"
  fo:page-height="29.7cm" fo:margin-top="2.5cm" fo:margin-bottom="2cm" fo:margin-left="2.5cm"
  fo:margin-right="2.5cm"/></style:page-layout>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm"/>
</office:master-styles>
<office:body><office:text>
<text:p text:style-name="H">季度工作报告</text:p>
<text:p text:style-name="P">本季度公司各项业务稳步发展，销售收入比去年同期增长百分之十二。新产品在南方市场的表现好于预期，客户反馈总体积极。</text:p>
<text:p text:style-name="P">下一季度的重点是扩大生产能力，完善售后服务，并在北方地区开设两个新的销售网点。各部门应按照计划推进，确保目标按时完成。</text:p>
<text:p text:style-name="P">财务部门将在月底前提交详细的预算报告，供管理层审议。</text:p>
</office:text></office:body></office:document>
"""


def to_pdf(profile, path, outdir):
    pdf = fb.to_pdf(profile, path, outdir)
    return pdf if os.path.exists(pdf) else None


WORD = re.compile(r'<page width="([\d.]+)" height="([\d.]+)">|<word xMin="([\d.]+)" '
                  r'yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>')
PUNCT = "，。、：；！？,.;:!?()"


def words(pdf):
    out = fb.run(["pdftotext", "-bbox", pdf, "-"]).stdout.decode("utf-8", "replace")
    result, page, size = [], -1, (1, 1)
    for m in WORD.finditer(out):
        if m.group(1):
            page += 1
            size = (float(m.group(1)), float(m.group(2)))
            continue
        word = html.unescape(m.group(6)).strip()
        # Chinese counts character by character, so where lines break does not matter; the
        # place of each character is estimated along its run.
        pieces = list(word) if any(ord(ch) > 0x2E80 for ch in word) else [word]
        x0, step = float(m.group(3)), (float(m.group(5)) - float(m.group(3))) / len(pieces)
        for i, piece in enumerate(pieces):
            piece = piece.strip(PUNCT)
            if piece:
                result.append((piece, page, (x0 + i * step) / size[0], float(m.group(4)) / size[1]))
    return result


def compare(source_pdf, rendered_pdf, work, tag):
    src, out = words(source_pdf), words(rendered_pdf)
    pairs = fb.lcs_pairs(src, out)
    near = sum(1 for i, j in pairs if src[i][1] == out[j][1] and abs(src[i][2] - out[j][2]) <= 0.03
               and abs(src[i][3] - out[j][3]) <= 0.03)
    pixels = fb.pixel_similarity(fb.grey_pages(source_pdf, os.path.join(work, tag + "-src")),
                              fb.grey_pages(rendered_pdf, os.path.join(work, tag + "-out")))
    n = max(len(src), 1)
    return len(pairs) / n, near / n, pixels


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("--append")
    parser.add_argument("--keep")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="pptbench-")
    profile = os.path.join(work, "lo-profile")
    try:
        docs = {}
        for name, data in (("slides", slide_pdf()), ("report", report_pdf())):
            docs[name] = os.path.join(work, name + ".pdf")
            with open(docs[name], "wb") as f:
                f.write(data)
        fodt = os.path.join(work, "chinese.fodt")
        with open(fodt, "w", encoding="utf-8") as f:
            f.write(FODT)
        docs["chinese"] = to_pdf(profile, fodt, work)
        rows = []
        for name, pdf in docs.items():
            out = os.path.join(work, "out-" + name)
            start = time.monotonic()
            result = fb.run([args.cli, "pdf2ppt", pdf, "-o", out, "--option", "layout=faithful"])
            seconds = time.monotonic() - start
            if result.returncode != 0:
                sys.exit(f"{name}: {result.stderr.decode()}")
            pptx = os.path.join(out, name + ".pptx")
            rendered = to_pdf(profile, pptx, os.path.join(work, "rendered-" + name))
            if not rendered:
                sys.exit(f"{name}: LibreOffice could not open {pptx}")
            recall, near, pixels = compare(pdf, rendered, work, name)
            rows.append((name, recall, near, pixels, seconds))
            if args.keep:
                os.makedirs(args.keep, exist_ok=True)
                for path in (pdf, pptx, rendered):
                    shutil.copy(path, os.path.join(args.keep, os.path.basename(os.path.dirname(path)) + "-" + os.path.basename(path)))
        lines = ["| document | recall | within 3 % | pixel similarity | seconds |",
                 "| --- | --- | --- | --- | --- |"]
        for name, recall, near, pixels, seconds in rows:
            lines.append(f"| {name} | {recall:.3f} | {near:.3f} | {pixels:.3f} | {seconds:.2f} |")
        lines.append(f"| average | {statistics.mean(r[1] for r in rows):.3f} | "
                     f"{statistics.mean(r[2] for r in rows):.3f} | "
                     f"{statistics.mean(r[3] for r in rows):.3f} | |")
        table = "\n".join(lines)
        print(table)
        if args.append:
            with open(args.append, "a", encoding="utf-8") as f:
                f.write("\n## pdf2ppt faithful slides\n\nMade by `bench/pdf2ppt_fidelity.py` on "
                        + time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())
                        + ": generated pages converted with `layout=faithful`, the slides "
                        "rendered back to PDF by LibreOffice headless and compared with the "
                        "source: word recall in reading order, share of words within 3 % of the "
                        "page size of their source place, pixel similarity in grey at 20 dpi. "
                        "Seconds are the whole CLI run.\n\n" + table + "\n")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
