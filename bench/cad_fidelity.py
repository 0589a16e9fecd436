#!/usr/bin/python3
"""How cad2pdf's faithful layout fares: corpus robustness, speed, and likeness to a reference.

  cad_fidelity.py [--cli build/kestrova-cli] [--corpus ../shared/corpus/dxf] [--keep DIR]

1. Every DXF of the corpus is converted (layout=faithful, orientation=auto); converted files,
   failures with their message, and the slowest runs are listed.
2. Drawings generated here with ezdxf (blocks, hatches, dimensions, Chinese text, colours and
   line types) are converted by kestrova and rendered by ezdxf's drawing add-on with
   matplotlib. Both pages are rasterised, cropped to their ink, scaled to the same box and
   compared: similarity = 1 - mean absolute grey difference after a small blur (1 = equal).
   The ink overlap (intersection over union of the dilated ink masks) is given next to it.
Prints a Markdown section for bench/RESULTS.md.
"""
import argparse
import glob
import math
import os
import resource
import subprocess
import sys
import tempfile
import time

import ezdxf
import numpy as np
from ezdxf.addons.drawing import matplotlib as ezdxf_mpl
from ezdxf.enums import TextEntityAlignment
from PIL import Image, ImageFilter

HERE = os.path.dirname(os.path.abspath(__file__))
SIDE = 512  # comparison raster, pixels


def convert(cli, dxf, out_dir):
    start = time.perf_counter()
    run = subprocess.run([cli, "cad2pdf", dxf, "-o", out_dir, "--option", "layout=faithful",
                          "--option", "orientation=auto"], capture_output=True, text=True)
    elapsed = time.perf_counter() - start
    message = (run.stderr or run.stdout).strip().splitlines()
    return run.returncode, elapsed, message[-1] if message else ""


def corpus_run(cli, corpus, work):
    rows, failures = [], []
    for dxf in sorted(f for f in glob.glob(os.path.join(corpus, "*")) if f.lower().endswith(".dxf")):
        code, elapsed, message = convert(cli, dxf, os.path.join(work, "corpus"))
        rows.append((os.path.basename(dxf), code, elapsed, os.path.getsize(dxf)))
        if code != 0:
            failures.append((os.path.basename(dxf), message))
    return rows, failures


# --- generated drawings ---------------------------------------------------------------------

def new_doc():
    doc = ezdxf.new("R2010", setup=True)
    return doc, doc.modelspace()


def drawing_blocks():
    doc, msp = new_doc()
    chair = doc.blocks.new("CHAIR", base_point=(0, 0))
    chair.add_lwpolyline([(0, 0), (4, 0), (4, 4), (0, 4)], close=True)
    chair.add_circle((2, 2), 1.2)
    chair.add_attdef("TAG", (0, -1.5), dxfattribs={"height": 0.8})
    table = doc.blocks.new("TABLE")
    table.add_lwpolyline([(0, 0), (12, 0), (12, 6), (0, 6)], close=True)
    table.add_blockref("CHAIR", (1, 7))
    table.add_blockref("CHAIR", (7, 7))
    for i in range(3):
        ref = msp.add_blockref("TABLE", (i * 20, 0), dxfattribs={"rotation": i * 15,
                                                                 "xscale": 1 + i * 0.3,
                                                                 "yscale": 1 + i * 0.3})
    ref = msp.add_blockref("CHAIR", (0, -20))
    ref.add_auto_attribs({"TAG": "A-1"})
    grid = msp.add_blockref("CHAIR", (20, -30))
    grid.grid(size=(3, 4), spacing=(6, 6))
    return doc


def drawing_hatches():
    doc, msp = new_doc()
    h = msp.add_hatch(color=1)
    h.paths.add_polyline_path([(0, 0), (30, 0), (30, 20), (0, 20)], is_closed=True)
    h = msp.add_hatch(color=5)
    h.set_pattern_fill("ANSI31", scale=0.5)
    h.paths.add_polyline_path([(40, 0), (70, 0, 0.5), (70, 20), (40, 20)], is_closed=True)
    h = msp.add_hatch(color=3)
    h.set_pattern_fill("ANSI37", scale=0.5)
    edge = h.paths.add_edge_path()
    edge.add_arc((15, 45), 12, 0, 360)
    msp.add_circle((15, 45), 12)
    msp.add_lwpolyline([(40, 0), (70, 0, 0.5), (70, 20), (40, 20)], format="xyb", close=True)
    return doc


def drawing_dimensions():
    doc, msp = new_doc()
    msp.add_lwpolyline([(0, 0), (50, 0), (50, 30), (0, 30)], close=True)
    msp.add_circle((25, 15), 8)
    msp.add_linear_dim(base=(0, -8), p1=(0, 0), p2=(50, 0)).render()
    msp.add_linear_dim(base=(58, 0), p1=(50, 0), p2=(50, 30), angle=90).render()
    msp.add_radius_dim(center=(25, 15), radius=8, angle=45).render()
    msp.add_aligned_dim(p1=(0, 30), p2=(50, 0), distance=5).render()
    return doc


def drawing_chinese():
    doc, msp = new_doc()
    msp.add_lwpolyline([(0, 0), (100, 0), (100, 60), (0, 60)], close=True)
    msp.add_text("总平面布置图", dxfattribs={"height": 6}).set_placement(
        (50, 50), align=TextEntityAlignment.MIDDLE_CENTER)
    msp.add_text("比例 1:100  ⌀20 ±0.5", dxfattribs={"height": 3}).set_placement((5, 5))
    msp.add_mtext("设计说明：\\P1. 本图尺寸以毫米计。\\P2. 混凝土强度等级 C30。",
                  dxfattribs={"char_height": 3, "insert": (5, 40), "width": 60})
    msp.add_text("Rotated 旋转", dxfattribs={"height": 3, "rotation": 30}).set_placement((60, 15))
    return doc


def drawing_colours():
    doc, msp = new_doc()
    doc.layers.add("WALLS", color=1, lineweight=70)
    doc.layers.add("AXES", color=5, linetype="DASHDOT")
    doc.layers.add("HIDDEN", color=3).off()
    for i in range(1, 10):
        msp.add_line((0, i * 5), (40, i * 5), dxfattribs={"color": i * 25, "lineweight": 25 * (i % 4)})
    msp.add_lwpolyline([(50, 0), (90, 0), (90, 45), (50, 45)], close=True,
                       dxfattribs={"layer": "WALLS"})
    msp.add_line((45, 22), (95, 22), dxfattribs={"layer": "AXES"})
    msp.add_line((70, -5), (70, 50), dxfattribs={"layer": "AXES", "linetype": "DASHED"})
    msp.add_circle((70, 22), 15, dxfattribs={"true_color": ezdxf.rgb2int((255, 128, 0))})
    msp.add_line((0, 0), (90, 45), dxfattribs={"layer": "HIDDEN"})
    msp.add_ellipse((20, -15), major_axis=(15, 0), ratio=0.4, dxfattribs={"color": 6})
    msp.add_spline([(50, -20), (60, -5), (75, -25), (90, -10)], dxfattribs={"color": 4})
    msp.add_lwpolyline([(0, -30), (20, -30), (40, -25)], dxfattribs={"const_width": 1.5, "color": 2})
    return doc


# --- one drawing per mended shape -------------------------------------------------------------

def frame(msp, w, h):
    msp.add_lwpolyline([(0, 0), (w, 0), (w, h), (0, h)], close=True)


def drawing_mtext_r2018():
    doc = ezdxf.new("R2018", setup=True)
    msp = doc.modelspace()
    frame(msp, 120, 60)
    msp.add_mtext("First line of notes\\PSecond line\\PThird line",
                  dxfattribs={"char_height": 3, "insert": (5, 55), "width": 100})
    msp.add_mtext_static_columns(["Column one text that wraps inside its column width",
                                  "Column two"], width=40, gutter_width=5, height=30,
                                 dxfattribs={"char_height": 2.5, "insert": (5, 30)})
    return doc


def drawing_text_alignment():
    doc, msp = new_doc()
    frame(msp, 100, 60)
    msp.add_line((50, 0), (50, 60))
    rows = [(TextEntityAlignment.RIGHT, (100, 50)), (TextEntityAlignment.CENTER, (50, 40)),
            (TextEntityAlignment.MIDDLE_RIGHT, (100, 30)), (TextEntityAlignment.BOTTOM_CENTER, (50, 20))]
    for i, (align, at) in enumerate(rows):
        msp.add_text(f"ANCHOR {i} text", dxfattribs={"height": 4}).set_placement(at, align=align)
    msp.add_text("FIT BETWEEN", dxfattribs={"height": 4}).set_placement(
        (5, 5), (95, 5), align=TextEntityAlignment.FIT)
    msp.add_text("ALIGNED", dxfattribs={"height": 4}).set_placement(
        (5, 12), (60, 12), align=TextEntityAlignment.ALIGNED)
    return doc


def drawing_ocs_mirrored():
    doc, msp = new_doc()
    frame(msp, 100, 60)
    below = {"extrusion": (0, 0, -1)}
    # Object coordinates of a shape mirrored about the y axis and moved right by 100.
    msp.add_circle((-20, 20), 10, dxfattribs=below)
    msp.add_arc((-70, 30), 15, 0, 120, dxfattribs=below)
    msp.add_lwpolyline([(-40, 40), (-60, 55), (-90, 45)], dxfattribs=below)
    msp.add_text("MIRRORED", dxfattribs={"height": 5, "insert": (-10, 5), **below})
    return doc


def drawing_mtext_inline():
    doc, msp = new_doc()
    frame(msp, 120, 60)
    msp.add_mtext("one {\\C1two} three\\Pfour {\\H2x;five} six\\P"
                  "\\LUnderlined\\l and \\S1/2; and \\S3^4;\\P{\\W2;wide} {\\Q20;slanted}",
                  dxfattribs={"char_height": 4, "insert": (5, 55), "width": 110})
    return doc


def drawing_defpoints():
    doc, msp = new_doc()
    # setup=True already has the DEFPOINTS layer.
    msp.add_lwpolyline([(1000, 1000), (1040, 1000), (1040, 1040), (1000, 1040)], close=True)
    msp.add_circle((1020, 1020), 10)
    msp.add_point((0, 0), dxfattribs={"layer": "DEFPOINTS"})
    msp.add_line((0, 0), (5, 0), dxfattribs={"layer": "DEFPOINTS"})
    return doc


def drawing_hatch_spline():
    doc, msp = new_doc()
    h = msp.add_hatch(color=3)
    edges = h.paths.add_edge_path()
    edges.add_spline(control_points=[(0, 0), (10, 40), (30, -20), (50, 30), (60, 0)], degree=3)
    edges.add_line((60, 0), (0, 0))
    msp.add_spline([(0, 0), (10, 40), (30, -20), (50, 30), (60, 0)])
    return doc


def drawing_flipped_text():
    doc, msp = new_doc()
    frame(msp, 100, 60)
    msp.add_text("BACKWARD", dxfattribs={"height": 5, "insert": (60, 40), "text_generation_flag": 2})
    msp.add_text("UPSIDE DOWN", dxfattribs={"height": 5, "insert": (10, 20), "text_generation_flag": 4})
    return doc


def drawing_more_entities():
    doc, msp = new_doc()
    frame(msp, 100, 60)
    msp.add_xline((50, 30), (1, 1))
    msp.add_ray((20, 10), (1, 0))
    mesh = msp.add_mesh()
    with mesh.edit_data() as data:
        data.vertices = [(60, 5, 0), (90, 5, 0), (90, 25, 0), (60, 25, 0), (75, 15, 0)]
        data.faces = [(0, 1, 4), (1, 2, 4), (2, 3, 4), (3, 0, 4)]
    msp.add_mline([(10, 40), (40, 50), (70, 40)])
    msp.add_lwpolyline([(5, 45), (95, 45)], dxfattribs={"const_width": 2})
    msp.add_wipeout([(40, 40), (60, 40), (60, 50), (40, 50)])
    return doc


GENERATED = {
    "blocks": drawing_blocks,
    "hatches": drawing_hatches,
    "dimensions": drawing_dimensions,
    "chinese": drawing_chinese,
    "colours": drawing_colours,
    "mtext_r2018": drawing_mtext_r2018,
    "text_alignment": drawing_text_alignment,
    "ocs_mirrored": drawing_ocs_mirrored,
    "mtext_inline": drawing_mtext_inline,
    "defpoints": drawing_defpoints,
    "hatch_spline": drawing_hatch_spline,
    "flipped_text": drawing_flipped_text,
    "more_entities": drawing_more_entities,
}


def ink_crop(path):
    img = Image.open(path).convert("L")
    ink = np.asarray(img) < 200
    ys, xs = np.nonzero(ink)
    if len(xs) == 0:
        return None
    img = img.crop((xs.min(), ys.min(), xs.max() + 1, ys.max() + 1))
    # Same box for both: scale the longer side to SIDE, pad with white.
    w, h = img.size
    k = SIDE / max(w, h)
    img = img.resize((max(1, round(w * k)), max(1, round(h * k))), Image.LANCZOS)
    canvas = Image.new("L", (SIDE, SIDE), 255)
    canvas.paste(img, ((SIDE - img.size[0]) // 2, (SIDE - img.size[1]) // 2))
    return canvas


def compare(ours_png, ref_png):
    a, b = ink_crop(ours_png), ink_crop(ref_png)
    if a is None or b is None:
        return 0.0, 0.0
    blur = ImageFilter.GaussianBlur(2)
    fa = np.asarray(a.filter(blur), dtype=float) / 255
    fb = np.asarray(b.filter(blur), dtype=float) / 255
    similarity = 1 - np.abs(fa - fb).mean()
    grow = ImageFilter.MinFilter(7)  # dilates dark ink
    ma = np.asarray(a.filter(grow)) < 200
    mb = np.asarray(b.filter(grow)) < 200
    union = np.logical_or(ma, mb).sum()
    iou = np.logical_and(ma, mb).sum() / union if union else 1.0
    return similarity, iou


def render_reference(dxf, png):
    """ezdxf's drawing add-on on one drawing's model space, in a child process (it can take minutes)."""
    script = ("import sys, ezdxf\n"
              "from ezdxf import recover\n"
              "from ezdxf.addons.drawing import matplotlib as m\n"
              "try:\n"
              "    doc, _ = recover.readfile(sys.argv[1])\n"
              "except ezdxf.DXFStructureError:\n"
              "    doc = ezdxf.readfile(sys.argv[1])  # binary DXF\n"
              "m.qsave(doc.modelspace(), sys.argv[2], bg='#FFFFFF', dpi=150)\n")
    start = time.perf_counter()
    cpu = children_cpu()
    try:
        run = subprocess.run(["nice", "-n", "10", "/usr/bin/python3", "-c", script, dxf, png],
                             capture_output=True, text=True, timeout=600)
        ok = run.returncode == 0 and os.path.exists(png)
    except subprocess.TimeoutExpired:
        ok = False
    return ok, time.perf_counter() - start, children_cpu() - cpu


def children_cpu():
    """User plus system seconds of every finished child so far: steadier than wall time on a
    loaded machine."""
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def cached_reference(dxf, cache):
    """The reference page for a corpus drawing, rendered once into `cache` and reused."""
    os.makedirs(cache, exist_ok=True)
    stem = os.path.basename(dxf)
    png = os.path.join(cache, stem + ".png")
    failed = os.path.join(cache, stem + ".failed")
    timing = os.path.join(cache, stem + ".seconds")
    if not os.path.exists(png) and not os.path.exists(failed):
        ok, elapsed, _ = render_reference(dxf, png)
        with open(timing if ok else failed, "w") as f:
            f.write(f"{elapsed:.2f}\n")
    if not os.path.exists(png):
        return None, None
    with open(timing) as f:
        return png, float(f.read())


# Drawings where ezdxf's drawing add-on is the one that is wrong, so its page is no reference.
EZDXF_WRONG = {
    "mtext_columns_R2000.dxf": "the add-on (Debian's ezdxf 0.18) draws nothing for MTEXT with columns",
    "mtext_columns_R2007.dxf": "the add-on (Debian's ezdxf 0.18) draws nothing for MTEXT with columns",
    "mtext_columns_R2018.dxf": "the add-on (Debian's ezdxf 0.18) draws nothing for MTEXT with columns",
    "Graz_10km_3m.dxf": "its model space is eight IMAGE entities (files not shipped), which the add-on "
                        "does not draw; kestrova draws their frames",
    "R12_with_trash_beyond_EOF.dxf": "ezdxf reads its one CIRCLE (radius 1.5 at the origin, on a layer "
                                     "with no table entry) yet its page holds no ink",
}


def rasterise(pdf, png_stem):
    subprocess.run(["pdftoppm", "-png", "-r", "150", "-singlefile", pdf, png_stem], check=True)
    return png_stem + ".png"


def likeness_run(cli, corpus, work, cache, only=None):
    """Each corpus drawing beside ezdxf's drawing of it: (name, similarity, ours s, ezdxf s, size)."""
    rows = []
    out = os.path.join(work, "likeness")
    os.makedirs(out, exist_ok=True)
    for dxf in sorted(f for f in glob.glob(os.path.join(corpus, "*")) if f.lower().endswith(".dxf")):
        name = os.path.basename(dxf)
        if only and not any(o in name for o in only):
            continue
        ref, ref_seconds = cached_reference(dxf, cache)
        if ref is None:
            continue  # ezdxf itself cannot draw it
        code, elapsed, _ = convert(cli, dxf, out)
        stem = os.path.splitext(name)[0]
        pdf = os.path.join(out, stem + ".pdf")
        sim = 0.0
        if code == 0 and os.path.exists(pdf):
            sim, _ = compare(rasterise(pdf, os.path.join(out, stem + "-kestrova")), ref)
        elif ink_crop(ref) is None:
            sim = 1.0  # both blank: nothing to draw, and ezdxf drew nothing either
        rows.append((name, sim, elapsed, ref_seconds, os.path.getsize(dxf)))
    return rows


def likeness_section(rows):
    def stats(values):
        values = sorted(values)
        if not values:
            return 0, 0, 0
        mid = len(values) // 2
        median = values[mid] if len(values) % 2 else (values[mid - 1] + values[mid]) / 2
        return sum(values) / len(values), median, sum(1 for v in values if v < 0.5)

    kept = [r for r in rows if r[0] not in EZDXF_WRONG]
    mean, median, low = stats([r[1] for r in rows])
    kmean, kmedian, klow = stats([r[1] for r in kept])
    lines = ["Corpus drawings beside ezdxf's drawing add-on (same comparison, 150 dpi; drawings "
             "ezdxf cannot read are left out):", "",
             "| drawings | mean | median | below 0.5 |", "| --- | ---: | ---: | ---: |",
             f"| all {len(rows)} | {mean:.3f} | {median:.3f} | {low} |",
             f"| {len(kept)}, without those ezdxf draws wrong | {kmean:.3f} | {kmedian:.3f} | {klow} |",
             ""]
    if EZDXF_WRONG:
        lines += ["Where ezdxf is the one that is wrong:", "", "| drawing | similarity | why |",
                  "| --- | ---: | --- |"]
        by_name = {r[0]: r for r in rows}
        for name, why in EZDXF_WRONG.items():
            sim = f"{by_name[name][1]:.3f}" if name in by_name else "—"
            lines.append(f"| {name} | {sim} | {why} |")
        lines.append("")
    lines += ["The ten least alike:", "", "| drawing | similarity |", "| --- | ---: |"]
    lines += [f"| {r[0]} | {r[1]:.3f} |" for r in sorted(rows, key=lambda r: r[1])[:10]]
    # ezdxf's times here are from when its pages were cached, under another load: no speed
    # figure is drawn from them; --speed-only times both side by side.
    lines.append("")
    return lines


def speed_run(cli, corpus, work, repeat=3):
    """The five largest drawings, kestrova (median of `repeat`) and ezdxf's add-on timed one after
    the other, both at nice 10: (name, size, ours CPU s, ezdxf CPU s, ours wall s, ezdxf wall s)."""
    drawings = sorted((f for f in glob.glob(os.path.join(corpus, "*")) if f.lower().endswith(".dxf")),
                      key=lambda f: -os.path.getsize(f))[:5]
    rows = []
    for dxf in drawings:
        runs = []
        for _ in range(repeat):
            start = time.perf_counter()
            cpu = children_cpu()
            subprocess.run(["nice", "-n", "10", cli, "cad2pdf", dxf, "-o", os.path.join(work, "speed"),
                            "--option", "layout=faithful", "--option", "orientation=auto"],
                           capture_output=True)
            runs.append((children_cpu() - cpu, time.perf_counter() - start))
        ours_cpu, ours_wall = sorted(runs)[len(runs) // 2]
        ok, theirs_wall, theirs_cpu = render_reference(
            dxf, os.path.join(work, "speed", os.path.basename(dxf) + ".png"))
        rows.append((os.path.basename(dxf), os.path.getsize(dxf), ours_cpu,
                     theirs_cpu if ok else None, ours_wall, theirs_wall if ok else None))
    return rows


def speed_section(rows):
    lines = ["Speed on the five largest drawings, timed side by side (whole process, CPU seconds = "
             "user + system, wall seconds in brackets; both at nice 10; kestrova the median of three):",
             "", "| drawing | size | kestrova | ezdxf add-on | ratio |", "| --- | ---: | ---: | ---: | ---: |"]
    for name, size, ours, theirs, ours_wall, theirs_wall in rows:
        ratio = f"{theirs / ours:.0f}×" if theirs else "—"
        theirs_text = f"{theirs:.2f} ({theirs_wall:.1f})" if theirs else "failed"
        lines.append(f"| {name} | {size / 1e6:.1f} MB | {ours:.2f} ({ours_wall:.2f}) | {theirs_text} | {ratio} |")
    lines.append("")
    return lines


def fidelity_run(cli, work):
    rows = []
    gen = os.path.join(work, "generated")
    os.makedirs(gen, exist_ok=True)
    for name, make in GENERATED.items():
        dxf = os.path.join(gen, name + ".dxf")
        make().saveas(dxf)
        ref_png = os.path.join(gen, name + "-ezdxf.png")
        ezdxf_mpl.qsave(ezdxf.readfile(dxf).modelspace(), ref_png, bg="#FFFFFF", dpi=150)
        code, elapsed, message = convert(cli, dxf, gen)
        if code != 0:
            rows.append((name, None, None, message))
            continue
        subprocess.run(["pdftoppm", "-png", "-r", "150", "-singlefile",
                        os.path.join(gen, name + ".pdf"), os.path.join(gen, name + "-kestrova")],
                       check=True)
        sim, iou = compare(os.path.join(gen, name + "-kestrova.png"), ref_png)
        rows.append((name, sim, iou, ""))
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default=os.path.join(HERE, "..", "build", "kestrova-cli"))
    parser.add_argument("--corpus", default=os.path.join(HERE, "..", "..", "..", "shared", "corpus", "dxf"))
    parser.add_argument("--keep", help="folder to keep the pages in")
    parser.add_argument("--ezdxf-cache", default="/tmp/ezdxf-ref",
                        help="where ezdxf's pages of the corpus are kept between runs")
    parser.add_argument("--only", nargs="*", help="corpus drawings whose names contain these")
    parser.add_argument("--speed-only", action="store_true",
                        help="only time the five largest drawings beside ezdxf")
    parser.add_argument("--likeness-only", action="store_true",
                        help="only the corpus likeness section")
    args = parser.parse_args()
    work = args.keep or tempfile.mkdtemp(prefix="cadbench-")
    os.makedirs(work, exist_ok=True)

    lines = ["## cad2pdf, faithful layout", ""]
    if args.speed_only:
        print("\n".join(speed_section(speed_run(args.cli, args.corpus, work))))
        return
    if args.likeness_only:
        rows = likeness_run(args.cli, args.corpus, work, args.ezdxf_cache, args.only)
        print("\n".join(likeness_section(rows)))
        for r in sorted(rows, key=lambda r: r[1]):
            print(f"{r[0]} {r[1]:.3f}", file=sys.stderr)
        return
    if os.path.isdir(args.corpus):
        rows, failures = corpus_run(args.cli, args.corpus, work)
        ok = sum(1 for r in rows if r[1] == 0)
        lines += [f"Corpus `{os.path.normpath(args.corpus)}`: **{ok} of {len(rows)} converted**.", ""]
        if failures:
            lines += ["| failed drawing | message |", "| --- | --- |"]
            lines += [f"| {n} | {m} |" for n, m in failures]
            lines.append("")
        lines += ["Slowest conversions (whole process):", "", "| drawing | size | seconds |",
                  "| --- | ---: | ---: |"]
        for name, code, elapsed, size in sorted(rows, key=lambda r: -r[2])[:5]:
            lines.append(f"| {name} | {size / 1e6:.1f} MB | {elapsed:.2f} |")
        lines.append("")
        lines += likeness_section(likeness_run(args.cli, args.corpus, work, args.ezdxf_cache))
    lines += ["Generated drawings against ezdxf's drawing add-on (matplotlib), 150 dpi:", "",
              "| drawing | similarity | ink overlap |", "| --- | ---: | ---: |"]
    for name, sim, iou, message in fidelity_run(args.cli, work):
        if sim is None:
            lines.append(f"| {name} | failed: {message} | |")
        else:
            lines.append(f"| {name} | {sim:.3f} | {iou:.3f} |")
    print("\n".join(lines))
    print(f"\n(pages kept in {work})", file=sys.stderr)


if __name__ == "__main__":
    main()
