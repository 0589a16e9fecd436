#!/usr/bin/env python3
"""Geometry recall and speed of pdf2cad's drawing export on generated drawings.

  pdf2cad_bench.py [--cli build/kestrova-cli] [--pages 100] [--repeat 3] [--out bench/PDF2CAD.md]

Every page of the generated drawing holds known lines, rectangles, circles, quarter arcs, free
Bézier curves, filled triangles and labels. The DXF written with layout=faithful is read with
ezdxf and each source item is looked for at its place: a segment as a LINE or a polyline edge,
a circle as a CIRCLE, an arc as an ARC, a curve as a SPLINE with the same control points, a
filled shape as a HATCH, a label as a TEXT with the same value; all within 0.01 mm (angles within
0.01 degrees). Time per page is the median wall time of the whole run over the page count.
"""
import argparse
import math
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from minimal_pdf import pdf_bytes  # noqa: E402

MM = 25.4 / 72
TOL = 0.01
PAGE_W, PAGE_H = 842, 595  # A4 landscape
GAP = 20.0


def make_page(rng):
    """PDF content and the items it draws, in PDF points (y up)."""
    ops, items = [], []

    def pt():
        return round(rng.uniform(40, PAGE_W - 40), 2), round(rng.uniform(40, PAGE_H - 40), 2)

    ops.append("0.5 w 0 0 0 RG")
    for _ in range(10):
        (x0, y0), (x1, y1) = pt(), pt()
        ops.append(f"{x0} {y0} m {x1} {y1} l S")
        items.append(("segment", (x0, y0, x1, y1)))
    ops.append("0.35 w 1 0 0 RG")
    for _ in range(2):
        x, y = pt()
        w, h = round(rng.uniform(10, 80), 2), round(rng.uniform(10, 80), 2)
        ops.append(f"{x} {y} {w} {h} re S")
        corners = [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]
        for i in range(4):
            a, b = corners[i], corners[(i + 1) % 4]
            items.append(("segment", (a[0], a[1], b[0], b[1])))
    ops.append("0 0 1 RG")
    for _ in range(2):
        cx, cy = pt()
        r = round(rng.uniform(5, 40), 2)
        k = 0.5523 * r
        ops.append(f"{cx + r} {cy} m {cx + r} {cy + k} {cx + k} {cy + r} {cx} {cy + r} c "
                   f"{cx - k} {cy + r} {cx - r} {cy + k} {cx - r} {cy} c "
                   f"{cx - r} {cy - k} {cx - k} {cy - r} {cx} {cy - r} c "
                   f"{cx + k} {cy - r} {cx + r} {cy - k} {cx + r} {cy} c h S")
        items.append(("circle", (cx, cy, r)))
    ops.append("0 0.5 0 RG")
    for _ in range(2):
        cx, cy = pt()
        r = round(rng.uniform(5, 40), 2)
        q = rng.randrange(4)
        a0, a1 = q * 90, q * 90 + 90
        k = 0.5523 * r
        p0 = (cx + r * math.cos(math.radians(a0)), cy + r * math.sin(math.radians(a0)))
        p1 = (cx + r * math.cos(math.radians(a1)), cy + r * math.sin(math.radians(a1)))
        c1 = (p0[0] - k * math.sin(math.radians(a0)), p0[1] + k * math.cos(math.radians(a0)))
        c2 = (p1[0] + k * math.sin(math.radians(a1)), p1[1] - k * math.cos(math.radians(a1)))
        ops.append(f"{p0[0]:.4f} {p0[1]:.4f} m {c1[0]:.4f} {c1[1]:.4f} {c2[0]:.4f} {c2[1]:.4f} "
                   f"{p1[0]:.4f} {p1[1]:.4f} c S")
        items.append(("arc", (cx, cy, r, a0 % 360, a1 % 360)))
    ops.append("0.5 0 0.5 RG")
    for _ in range(2):
        p = [pt() for _ in range(4)]
        ops.append(f"{p[0][0]} {p[0][1]} m {p[1][0]} {p[1][1]} {p[2][0]} {p[2][1]} "
                   f"{p[3][0]} {p[3][1]} c S")
        items.append(("curve", tuple(v for q in p for v in q)))
    ops.append("1 0.5 0 rg")
    x, y = pt()
    ops.append(f"{x} {y} m {x + 30} {y} l {x + 15} {y + 25} l h f")
    items.append(("fill", (x, y)))
    for i in range(5):
        x, y = pt()
        label = f"P{rng.randrange(1000)}-{i}"
        ops.append(f"BT /F1 9 Tf {x} {y} Td ({label}) Tj ET")
        items.append(("label", (x, y, label)))
    return "\n".join(ops) + "\n", items


def write_pdf(path, contents):
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", None,
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"]
    kids = []
    for content in contents:
        data = content.encode("latin-1")
        objects.append(f"<< /Length {len(data)} >>\nstream\n{content}endstream")
        stream = len(objects)
        objects.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {PAGE_W} {PAGE_H}] "
                       f"/Resources << /Font << /F1 3 0 R >> >> /Contents {stream} 0 R >>")
        kids.append(f"{len(objects)} 0 R")
    objects[1] = f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {len(kids)} >>"
    with open(path, "wb") as f:
        f.write(pdf_bytes(objects))


def near(a, b):
    return all(abs(x - y) <= TOL for x, y in zip(a, b))


def recall(dxf_path, pages):
    import ezdxf
    doc = ezdxf.readfile(dxf_path)
    edges, circles, arcs, splines, hatches, texts = [], [], [], [], [], []
    for e in doc.modelspace():
        t = e.dxftype()
        if t == "LINE":
            edges.append((e.dxf.start.x, e.dxf.start.y, e.dxf.end.x, e.dxf.end.y))
        elif t == "LWPOLYLINE":
            p = list(e.get_points("xy"))
            pairs = list(zip(p, p[1:])) + ([(p[-1], p[0])] if e.closed else [])
            edges += [(a[0], a[1], b[0], b[1]) for a, b in pairs]
        elif t == "CIRCLE":
            circles.append((e.dxf.center.x, e.dxf.center.y, e.dxf.radius))
        elif t == "ARC":
            arcs.append((e.dxf.center.x, e.dxf.center.y, e.dxf.radius,
                         e.dxf.start_angle % 360, e.dxf.end_angle % 360))
        elif t == "SPLINE":
            splines.append(tuple(v for p in e.control_points for v in (p[0], p[1])))
        elif t == "HATCH":
            v = e.paths[0].vertices
            hatches.append(min((p[0], p[1]) for p in v))
        elif t == "TEXT":
            texts.append((e.dxf.insert.x, e.dxf.insert.y, e.dxf.text))

    def at(page, x, y):
        return page * (PAGE_W * MM + GAP) + x * MM, y * MM

    found, total = {}, {}
    for page, items in enumerate(pages):
        for kind, v in items:
            total[kind] = total.get(kind, 0) + 1
            if kind == "segment":
                a, b = at(page, v[0], v[1]), at(page, v[2], v[3])
                ok = any(near(e, a + b) or near(e, b + a) for e in edges)
            elif kind == "circle":
                c = at(page, v[0], v[1])
                ok = any(near(e, c + (v[2] * MM,)) for e in circles)
            elif kind == "arc":
                c = at(page, v[0], v[1])
                ok = any(near(e[:3], c + (v[2] * MM,)) and
                         abs(e[3] - v[3]) <= 0.01 and abs(e[4] - v[4]) <= 0.01 for e in arcs)
            elif kind == "curve":
                want = tuple(c for i in range(4) for c in at(page, v[2 * i], v[2 * i + 1]))
                ok = any(len(s) == 8 and near(s, want) for s in splines)
            elif kind == "fill":
                ok = any(near(h, at(page, v[0], v[1])) for h in hatches)
            else:
                p = at(page, v[0], v[1])
                ok = any(t[2] == v[2] and near(t[:2], p) for t in texts)
            found[kind] = found.get(kind, 0) + (1 if ok else 0)
    return found, total


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default="build/kestrova-cli")
    parser.add_argument("--pages", type=int, default=100)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "PDF2CAD.md"))
    args = parser.parse_args()
    rng = random.Random(21)
    pages = [make_page(rng) for _ in range(args.pages)]
    with tempfile.TemporaryDirectory() as work:
        pdf = os.path.join(work, "drawing.pdf")
        write_pdf(pdf, [content for content, _ in pages])
        times = []
        for _ in range(args.repeat):
            start = time.perf_counter()
            subprocess.run([args.cli, "pdf2cad", pdf, "-o", work, "--option", "layout=faithful"],
                           check=True, stdout=subprocess.DEVNULL)
            times.append(time.perf_counter() - start)
        found, total = recall(os.path.join(work, "drawing.dxf"), [items for _, items in pages])
    per_page_ms = statistics.median(times) / args.pages * 1000
    rows = [f"| {kind} | {found[kind]} / {total[kind]} | {100 * found[kind] / total[kind]:.1f} % |"
            for kind in total]
    all_found, all_total = sum(found.values()), sum(total.values())
    text = ("# pdf2cad drawing export\n\n"
            f"Made by bench/pdf2cad_bench.py: {args.pages} generated A4 landscape pages, "
            f"median of {args.repeat} whole runs of `kestrova-cli pdf2cad --option layout=faithful`, "
            f"load average {os.getloadavg()[0]:.1f}.\n\n"
            f"- Time per page: {per_page_ms:.1f} ms (whole process, reading the PDF included)\n"
            f"- Geometry recall: {all_found} / {all_total} "
            f"({100 * all_found / all_total:.1f} %), within {TOL} mm\n\n"
            "| item | found | recall |\n| --- | --- | --- |\n" + "\n".join(rows) + "\n")
    with open(args.out, "w") as f:
        f.write(text)
    print(text)
    return 0 if all_found == all_total else 1


if __name__ == "__main__":
    sys.exit(main())
