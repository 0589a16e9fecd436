#!/usr/bin/python3
"""pdf2cad's drawing export, round-tripped: PDF -> DXF -> drawn by ezdxf -> compared to the PDF.

  pdf2cad_roundtrip.py [--cli build/kestrova-cli] [--corpus ../shared/corpus/pdf]
                       [--drawings ../shared/corpus/dxf] [--limit 40] [--keep DIR]

The first page of each vector PDF is converted with layout=faithful. ezdxf's drawing add-on
(matplotlib) draws the DXF's first page on the page's own box, without the page border; pdftoppm
draws the source page. Both are compared as bench/cad_fidelity.py compares pages: cropped to
their ink, scaled to one box, 1 - mean grey difference after a small blur.

Vector PDFs are:
- corpus PDFs whose first page holds no picture (pdfimages) and at least 10 geometry entities
  once converted (the page is a drawing, not text alone);
- PDFs kestrova wrote itself: cad2pdf's pages of the first corpus drawings under 300 kB;
- generated pages with what the export has to keep: dashes, clipping, text sizes, symbols.
Pictures and shadings are left out of the comparison: ezdxf 0.18's add-on does not draw IMAGE.
ezdxf runs at nice 10, one drawing at a time.

Two measures:
- likeness (lenient): as in the cad2pdf bench, after cropping each page to its ink and
  scaling one onto the other, so a drawing moved or scaled as a whole still scores high;
- ink match (strict): the two pages on the same page box, not cropped; ink is weighted by its
  darkness. Source ink with no DXF ink within TOLERANCE_PX counts as missing, DXF ink with no
  source ink within it as added; the score is 1 - (missing + added) / (all ink of both).
"""
import argparse
import glob
import math
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image, ImageFilter

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from cad_fidelity import compare  # noqa: E402
from pdf2cad_bench import write_pdf  # noqa: E402

DPI = 100
TOLERANCE_PX = 2  # 0.5 mm at 100 dpi: ink this near counts as in place
INK = 200  # grey below this is ink

RENDER = r"""
import sys, ezdxf
from ezdxf.addons.drawing import RenderContext, Frontend
from ezdxf.addons.drawing.properties import LayoutProperties
from ezdxf.addons.drawing.matplotlib import MatplotlibBackend
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
doc = ezdxf.readfile(sys.argv[1])
w, h, dpi = float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
fig = plt.figure(figsize=(w / 25.4, h / 25.4), dpi=dpi)
ax = fig.add_axes([0, 0, 1, 1])
ax.set_axis_off()
ctx = RenderContext(doc)
page = LayoutProperties.from_layout(doc.modelspace())
page.set_colors("#FFFFFF")  # paper: colour 7 prints black
Frontend(ctx, MatplotlibBackend(ax, adjust_figure=False)).draw_layout(
    doc.modelspace(), finalize=True, layout_properties=page,
    filter_func=lambda e: e.dxf.layer != "PAGE_BORDER")
ax.set_xlim(0, w)
ax.set_ylim(0, h)
ax.set_aspect("equal")
fig.savefig(sys.argv[2], dpi=dpi, facecolor="white")
"""

# Generated pages (A4 landscape, PDF points, y up).
GENERATED = {
    "dashes": "1 w 0 0 0 RG [6 3] 0 d 60 500 m 780 500 l S [2 2] 0 d 60 450 m 780 450 l S "
              "[12 4 2 4] 0 d 100 100 m 400 400 l 700 100 l S "
              "[8 4] 0 d 421 297 m 521 297 521 397 421 397 c 321 397 321 297 421 297 c S\n",
    "clipping": "q 100 100 300 300 re W n 2 w 0 0 0 RG 0 0 m 842 595 l S 0 595 m 842 0 l S "
                "250 250 m 250 600 l S 0 0 1 rg 300 300 m 600 300 l 600 600 l h f Q "
                "q 500 100 200 150 re W n 1 0 0 RG 1.5 w 480 80 m 520 300 560 -50 600 300 c "
                "640 -50 680 300 720 80 c S Q "
                "0.5 w 0 0 0 RG 100 100 300 300 re S 500 100 200 150 re S\n",
    "text_sizes": "BT /F1 20 Tf 60 500 Td (Twenty point text) Tj ET "
                  "BT /F1 10 Tf 60 450 Td (Ten point text on its baseline) Tj ET "
                  "BT /F1 36 Tf 60 350 Td (HEADLINE 36) Tj ET "
                  "BT /F1 8 Tf 60 300 Td (eight point caption under a figure) Tj ET "
                  "0.5 w 0 0 0 RG 60 280 m 500 280 l S\n",
    "plot": "q 80 80 600 400 re W n 0.8 w 0 0 1 RG 40 80 m 120 500 200 -200 280 300 c "
            "360 700 440 -100 520 250 c 600 500 680 0 760 400 c S 1 0 0 RG [4 2] 0 d "
            "40 100 m 800 460 l S Q 0 0 0 RG 1 w [] 0 d 80 80 600 400 re S "
            "BT /F1 12 Tf 300 60 Td (time in seconds) Tj ET\n",
    # A disc-shaped window onto a fill and crossing lines, and a triangle onto a grid.
    "curved_clip": "q 571 297 m 571 379.84 503.84 447 421 447 c 338.16 447 271 379.84 271 297 c "
                   "271 214.16 338.16 147 421 147 c 503.84 147 571 214.16 571 297 c h W n "
                   "0.2 0.6 1 rg 200 150 400 200 re f 2 w 0 0 0 RG 0 0 m 842 595 l S "
                   "0 595 m 842 0 l S 0 297 m 842 297 l S Q "
                   "q 60 60 m 240 60 l 150 260 l h W n 0.5 w 1 0 0 RG "
                   "40 80 m 260 80 l S 40 120 m 260 120 l S 40 160 m 260 160 l S "
                   "40 200 m 260 200 l S 80 40 m 80 280 l S 120 40 m 120 280 l S "
                   "160 40 m 160 280 l S 200 40 m 200 280 l S Q\n",
    # Concave windows: an L onto a fill with a hole, a star onto a fill and a line.
    "concave_clip": "q 100 100 m 400 100 l 400 250 l 250 250 l 250 400 l 100 400 l h W n "
                    "0.2 0.6 1 rg 150 50 300 400 re 170 130 40 40 re f* Q "
                    "q 600 450 m 564.7 348.5 l 457.3 346.4 l 542.9 281.5 l 511.8 178.6 l "
                    "600 240 l 688.2 178.6 l 657.1 281.5 l 742.7 346.4 l 635.3 348.5 l h W n "
                    "1 0.4 0 rg 600 100 200 400 re f 2 w 0 0 0 RG 450 300 m 780 300 l S Q\n",
    # The same dashes started at different points of their pattern.
    "dash_phase": "2 w 0 0 0 RG [12 6] 0 d 60 500 m 780 500 l S [12 6] 4 d 60 470 m 780 470 l S "
                  "[12 6] 9 d 60 440 m 780 440 l S [12 6] 14 d 60 410 m 780 410 l S "
                  "[20 5 5 5] 25 d 60 380 m 780 380 l S\n",
}


def ink_match(dxf_png, source_png):
    """(score, missing share, added share) of the two pages on one page box."""
    source = Image.open(source_png).convert("L")
    drawn = Image.open(dxf_png).convert("L")
    if drawn.size != source.size:  # a pixel of rounding between the two renderers
        drawn = drawn.resize(source.size)
    grow = ImageFilter.MinFilter(2 * TOLERANCE_PX + 1)  # spreads dark ink
    weight_s = np.clip((255 - np.asarray(source, dtype=float)) / 255, 0, 1)
    weight_d = np.clip((255 - np.asarray(drawn, dtype=float)) / 255, 0, 1)
    weight_s[np.asarray(source) >= INK] = 0
    weight_d[np.asarray(drawn) >= INK] = 0
    near_s = np.asarray(source.filter(grow)) < INK
    near_d = np.asarray(drawn.filter(grow)) < INK
    total = weight_s.sum() + weight_d.sum()
    if total == 0:
        return 1.0, 0.0, 0.0
    missing = weight_s[~near_d].sum()
    added = weight_d[~near_s].sum()
    return (1 - (missing + added) / total, missing / max(weight_s.sum(), 1e-9),
            added / max(weight_d.sum(), 1e-9))


def pdf_pages(pdf):
    run = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True)
    size = re.search(r"Page size:\s+([\d.]+) x ([\d.]+)", run.stdout)
    rot = re.search(r"Page rot:\s+(\d+)", run.stdout)
    if run.returncode != 0 or not size:
        return None
    w, h = float(size.group(1)), float(size.group(2))
    if rot and int(rot.group(1)) % 180:
        w, h = h, w
    return w, h


def has_pictures(pdf):
    run = subprocess.run(["pdfimages", "-list", "-f", "1", "-l", "1", pdf], capture_output=True,
                         text=True)
    return run.returncode != 0 or len(run.stdout.strip().splitlines()) > 2


def first_page(pdf, out):
    """The first page alone, so that page one of the DXF is the page compared."""
    subprocess.run(["qpdf", "--empty", "--pages", pdf, "1", "--", out], capture_output=True)
    return os.path.exists(out)


def pdf2cad(cli, pdf, out_dir):
    start = time.perf_counter()
    run = subprocess.run([cli, "pdf2cad", pdf, "-o", out_dir, "--option", "layout=faithful"],
                         capture_output=True, text=True)
    elapsed = time.perf_counter() - start
    found = re.search(r"\((\d+) geometry entities", run.stdout + run.stderr)
    dxf = os.path.join(out_dir, os.path.splitext(os.path.basename(pdf))[0] + ".dxf")
    ok = run.returncode == 0 and os.path.exists(dxf)
    return (dxf if ok else None), (int(found.group(1)) if found else 0), elapsed


def render_dxf(dxf, png, w_mm, h_mm):
    try:
        run = subprocess.run(["nice", "-n", "10", "/usr/bin/python3", "-c", RENDER, dxf, png,
                              str(w_mm), str(h_mm), str(DPI)], capture_output=True, text=True,
                             timeout=300)
        return run.returncode == 0 and os.path.exists(png)
    except subprocess.TimeoutExpired:
        return False



def _polygon_ops(points):
    return " ".join(f"{x:.2f} {y:.2f} {'m' if i == 0 else 'l'}" for i, (x, y) in enumerate(points)) + " h "


# Windows no simple outline makes: a 120-point cog onto a fill and lines, a square ring
# (even-odd) onto a fill, and two letter-like outlines of one path onto a fill and a line.
GENERATED["shaped_clip"] = (
    "q " + _polygon_ops([(200 + (100 if k % 2 == 0 else 80) * math.cos(2 * math.pi * k / 120),
                          297 + (100 if k % 2 == 0 else 80) * math.sin(2 * math.pi * k / 120))
                         for k in range(120)]) +
    "W n 0.2 0.6 1 rg 80 180 240 240 re f 1 w 0 0 0 RG 80 200 m 320 400 l S Q "
    "q 360 200 m 560 200 l 560 400 l 360 400 l h 410 250 m 510 250 l 510 350 l 410 350 l h W* n "
    "1 0.4 0 rg 340 180 240 240 re f Q "
    "q 600 200 m 660 200 l 660 400 l 600 400 l h 690 200 m 770 200 l 730 400 l h W n "
    "0 0.6 0 rg 580 180 220 240 re f 2 w 0 0 0 RG 580 300 m 800 300 l S Q\n")


def candidates(args, work):
    """(name, pdf, group) of the vector PDFs, first pages only."""
    out = []
    for name, content in GENERATED.items():
        pdf = os.path.join(work, "generated", name + ".pdf")
        os.makedirs(os.path.dirname(pdf), exist_ok=True)
        write_pdf(pdf, [content])
        out.append((name, pdf, "generated"))
    # Small drawings only: ezdxf takes minutes over a large one.
    ours = [d for d in sorted(glob.glob(os.path.join(args.drawings, "*.dxf")))
            if os.path.getsize(d) < 300_000][: args.ours]
    os.makedirs(os.path.join(work, "ours"), exist_ok=True)
    for dxf in ours:
        run = subprocess.run([args.cli, "cad2pdf", dxf, "-o", os.path.join(work, "ours"),
                              "--option", "layout=faithful", "--option", "orientation=auto"],
                             capture_output=True, text=True)
        pdf = os.path.join(work, "ours", os.path.splitext(os.path.basename(dxf))[0] + ".pdf")
        if run.returncode == 0 and os.path.exists(pdf):
            out.append((os.path.basename(pdf), pdf, "kestrova cad2pdf"))
    picked = 0
    for pdf in sorted(glob.glob(os.path.join(args.corpus, "**", "*.pdf"), recursive=True)):
        if picked >= args.limit:
            break
        if has_pictures(pdf):
            continue
        one = os.path.join(work, "corpus", os.path.basename(pdf))
        os.makedirs(os.path.dirname(one), exist_ok=True)
        if not first_page(pdf, one):
            continue
        _, geometry, _ = pdf2cad(args.cli, one, os.path.join(work, "probe"))
        if geometry >= 10:
            out.append((os.path.basename(pdf), one, "corpus"))
            picked += 1
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default=os.path.join(HERE, "..", "build", "kestrova-cli"))
    parser.add_argument("--corpus", default=os.path.join(HERE, "..", "..", "..", "shared", "corpus", "pdf"))
    parser.add_argument("--drawings", default=os.path.join(HERE, "..", "..", "..", "shared", "corpus", "dxf"))
    parser.add_argument("--limit", type=int, default=40, help="corpus PDFs at most")
    parser.add_argument("--ours", type=int, default=8, help="cad2pdf pages of corpus drawings")
    parser.add_argument("--keep", help="folder to keep the pages in")
    args = parser.parse_args()
    work = args.keep or tempfile.mkdtemp(prefix="pdf2cad-rt-")
    os.makedirs(work, exist_ok=True)

    rows = []
    for name, pdf, group in candidates(args, work):
        size = pdf_pages(pdf)
        if not size:
            continue
        stem = os.path.join(work, "pages", group.replace(" ", "_") + "-" + os.path.splitext(name)[0])
        os.makedirs(os.path.dirname(stem), exist_ok=True)
        dxf, _, elapsed = pdf2cad(args.cli, pdf, os.path.dirname(stem) + "/dxf")
        subprocess.run(["pdftoppm", "-png", "-r", str(DPI), "-f", "1", "-l", "1", "-singlefile",
                        pdf, stem + "-source"], check=True)
        mm = 25.4 / 72
        sim, strict, missing, added = 0.0, 0.0, 1.0, 0.0
        if dxf and render_dxf(dxf, stem + "-ezdxf.png", size[0] * mm, size[1] * mm):
            sim, _ = compare(stem + "-ezdxf.png", stem + "-source.png")
            strict, missing, added = ink_match(stem + "-ezdxf.png", stem + "-source.png")
        rows.append((group, name, sim, elapsed, strict, missing, added))
        print(f"{group:18} {name:40} {sim:.3f} {strict:.3f} missing {missing:.3f} "
              f"added {added:.3f}", file=sys.stderr)

    lines = ["## pdf2cad, round trip through ezdxf", "",
             "First pages of vector PDFs → `pdf2cad --option layout=faithful` → DXF drawn by "
             "ezdxf's drawing add-on on the page's box, compared to pdftoppm of the source "
             f"({DPI} dpi, ink-cropped, blurred; 1 = equal). Made by bench/pdf2cad_roundtrip.py.",
             f"Ink match: the same pages uncropped, ink within {TOLERANCE_PX} px counted in "
             "place, missing and added ink both counted.",
             "", "| group | pages | likeness mean | likeness lowest | ink match mean | "
             "ink match median | ink match lowest |",
             "| --- | ---: | ---: | ---: | ---: | ---: | ---: |"]
    groups = sorted({r[0] for r in rows})
    for group in groups + ["all"]:
        sims = [r[2] for r in rows if group in ("all", r[0])]
        strict = [r[4] for r in rows if group in ("all", r[0])]
        if sims:
            lines.append(f"| {group} | {len(sims)} | {statistics.mean(sims):.3f} | "
                         f"{min(sims):.3f} | {statistics.mean(strict):.3f} | "
                         f"{statistics.median(strict):.3f} | {min(strict):.3f} |")
    lines += ["", "Every page, worst ink match first:", "",
              "| page | group | likeness | ink match | ink missing | ink added |",
              "| --- | --- | ---: | ---: | ---: | ---: |"]
    lines += [f"| {r[1]} | {r[0]} | {r[2]:.3f} | {r[4]:.3f} | {r[5]:.3f} | {r[6]:.3f} |"
              for r in sorted(rows, key=lambda r: r[4])]
    print("\n".join(lines))
    print(f"\n(pages kept in {work})", file=sys.stderr)


if __name__ == "__main__":
    main()
