#!/usr/bin/python3
"""The PDF tools next to the programs a user would otherwise reach for.

  /usr/bin/python3 bench/pdf_tools_bench.py [--cli build/kestrova-cli] [--out bench/RESULTS.md] [--repeat 3]

- pdf2img beside pdftoppm: a generated 40-page text PDF and the shared corpus's image pages,
  PNG at 150 dpi; seconds per page (median of --repeat runs) and the share of pixels that are
  identical in both renderings.
- pdfprotect / pdfunlock beside qpdf --encrypt / --decrypt: seconds, and whether qpdf --check
  passes on the result.
- pdfcompress beside qpdf --recompress-flate --object-streams=generate and Ghostscript's
  /ebook, on the shared corpus's text PDFs and image-heavy PDFs: total size against the input,
  time, and the pixel similarity of the pages (grey, 50 dpi) to the input's.

The corpus is read in place from ../shared/corpus; nothing of it is copied.
"""
import argparse
import glob
import io
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from fidelity_bench import replace_section  # noqa: E402

BEGIN = "<!-- pdf-tools:begin -->"
END = "<!-- pdf-tools:end -->"
CORPUS = os.path.normpath(os.path.join(HERE, "..", "..", "shared", "corpus"))  # see --corpus
# Image-heavy documents of the corpus: scans, photos, pictures in office documents.
IMAGE_HEAVY = ["pdf/samples/GeoTopo-komprimiert.pdf", "pdf/samples/base64image.pdf",
               "pdf/samples/unreadablemetadata.pdf", "pdf/samples/grayscale-image.pdf",
               "pdf/samples/pdflatex-image.pdf", "fidelity/word/demo-image-colorspace.pdf",
               "fidelity/word/demo-image-floating.pdf", "fidelity/word/demo-image-rotation.pdf",
               "fidelity/scans/multipage.pdf", "fidelity/scans/francais.pdf"]
TEXT = ["pdf/samples/002-trivial-libre-office-writer.pdf", "pdf/samples/crazyones-pdfa.pdf",
        "pdf/samples/google-doc-document.pdf", "pdf/samples/minimal-document.pdf",
        "pdf/samples/mistitled_outlines_example.pdf", "pdf/samples/multicolumn.pdf",
        "pdf/samples/pdflatex-4-pages.pdf", "pdf/samples/pdflatex-outline.pdf",
        "pdf/samples/libre-office-link.pdf", "pdf/samples/pdfkit.pdf"]


def run(argv):
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return done


def timed(argv):
    start = time.perf_counter()
    done = run(argv)
    if done.returncode != 0:
        sys.exit(f"failed: {' '.join(argv)}\n{done.stderr.decode(errors='replace')[-400:]}")
    return time.perf_counter() - start


def median_time(argv, repeat, before=None):
    times = []
    for _ in range(repeat):
        if before:
            before()
        times.append(timed(argv))
    return statistics.median(times)


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def page_count(pdf):
    out = run(["pdfinfo", pdf]).stdout.decode(errors="replace")
    for line in out.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return 0


def has_page_tree(pdf):
    """Whether qpdf finds pages in the file. A file whose page tree is lost (poppler then makes
    up empty 0 x 0 pages) has nothing to compress or compare, and every tool's output of it
    would score 0 against the made-up pages."""
    done = run(["qpdf", "--show-npages", pdf])
    try:
        return int(done.stdout.split()[0]) > 0
    except (IndexError, ValueError):
        return False


def children_cpu():
    t = os.times()
    return t.children_user + t.children_system


def grey_pages(pdf, folder):
    fresh(folder)
    run(["pdftoppm", "-gray", "-r", "50", pdf, os.path.join(folder, "p")])
    return [numpy.asarray(Image.open(p), dtype=numpy.int16)
            for p in sorted(glob.glob(os.path.join(folder, "p-*.pgm")))]


def similarity(source, result, work):
    a, b = grey_pages(source, os.path.join(work, "sa")), grey_pages(result, os.path.join(work, "sb"))
    if len(a) != len(b) or not a:
        return 0.0
    scores = []
    for x, y in zip(a, b):
        h, w = min(x.shape[0], y.shape[0]), min(x.shape[1], y.shape[1])
        scores.append(1 - numpy.abs(x[:h, :w] - y[:h, :w]).mean() / 255)
    return statistics.mean(scores)


def pdf2img_rows(cli, work, repeat):
    text = os.path.join(work, "text-40.pdf")
    subprocess.run([sys.executable, os.path.join(HERE, "gen_text_pdf.py"), "40", text], check=True)
    rows = []
    for label, pdf in [("40 text pages", text),
                       ("corpus image pages", os.path.join(CORPUS, "fidelity/word/demo-image-colorspace.pdf"))]:
        if not os.path.exists(pdf):
            continue
        pages = page_count(pdf)
        ours_dir, peer_dir = os.path.join(work, "img-ours"), os.path.join(work, "img-peer")
        ours = median_time([cli, "pdf2img", pdf, "-o", ours_dir, "--option", "dpi=150"], repeat,
                           lambda: fresh(ours_dir))
        peer = median_time(["pdftoppm", "-r", "150", "-png", pdf, os.path.join(peer_dir, "p")],
                           repeat, lambda: fresh(peer_dir))
        same = total = 0
        stem = os.path.splitext(os.path.basename(pdf))[0]
        peer_files = sorted(glob.glob(os.path.join(peer_dir, "p-*.png")))
        for n, peer_png in enumerate(peer_files, 1):
            a = numpy.asarray(Image.open(os.path.join(ours_dir, f"{stem}_p{n}.png")).convert("RGB"))
            b = numpy.asarray(Image.open(peer_png).convert("RGB"))
            # pdftoppm rounds the page size up, poppler's page renderer to the nearest pixel:
            # the pixels are compared where both have them.
            h, w = min(a.shape[0], b.shape[0]), min(a.shape[1], b.shape[1])
            same += int((a[:h, :w] == b[:h, :w]).all(axis=2).sum())
            total += h * w
        rows.append(f"| pdf2img PNG 150 dpi | {label} ({pages} pages) | {ours / pages * 1000:.1f} ms | "
                    f"pdftoppm -r 150 -png | {peer / pages * 1000:.1f} ms | {ours / peer:.2f} | "
                    f"{same / max(total, 1):.4f} identical pixels |")
    return rows


def password_rows(cli, work, repeat):
    pdf = os.path.join(CORPUS, "pdf/samples/GeoTopo-komprimiert.pdf")
    if not os.path.exists(pdf):
        return []
    out = fresh(os.path.join(work, "pw"))
    ours = median_time([cli, "pdfprotect", pdf, "-o", out, "--option", "user_password=u1",
                        "--option", "owner_password=o1", "--option", "permissions=print"], repeat)
    locked = os.path.join(out, "GeoTopo-komprimiert_protected.pdf")
    peer_locked = os.path.join(out, "peer-locked.pdf")
    peer = median_time(["qpdf", "--encrypt", "u1", "o1", "256", "--print=full", "--extract=n",
                        "--modify=none", "--", pdf, peer_locked], repeat)
    ok = run(["qpdf", "--check", "--password=u1", locked]).returncode == 0
    rows = [f"| pdfprotect AES-256 | GeoTopo (1.7 MB) | {ours * 1000:.0f} ms | qpdf --encrypt 256 | "
            f"{peer * 1000:.0f} ms | {ours / peer:.2f} | qpdf --check {'passes' if ok else 'FAILS'} |"]
    ours = median_time([cli, "pdfunlock", locked, "-o", out, "--option", "password=u1"], repeat)
    peer = median_time(["qpdf", "--decrypt", "--password=u1", peer_locked,
                        os.path.join(out, "peer-open.pdf")], repeat)
    unlocked = os.path.join(out, "GeoTopo-komprimiert_protected_unlocked.pdf")
    ok = run(["qpdf", "--check", unlocked]).returncode == 0 and \
        b"not encrypted" in run(["qpdf", "--show-encryption", unlocked]).stdout
    rows.append(f"| pdfunlock | GeoTopo (1.7 MB) | {ours * 1000:.0f} ms | qpdf --decrypt | "
                f"{peer * 1000:.0f} ms | {ours / peer:.2f} | "
                f"{'not encrypted, qpdf --check passes' if ok else 'FAILS'} |")
    return rows


def compress_rows(cli, work, level, left_out):
    rows = []
    for label, names in [("text PDFs", TEXT), ("image-heavy PDFs", IMAGE_HEAVY)]:
        files = [os.path.join(CORPUS, n) for n in names if os.path.exists(os.path.join(CORPUS, n))]
        for f in [f for f in files if not has_page_tree(f)]:
            left_out.add(os.path.basename(f))
            files.remove(f)
        if not files:
            continue
        tools = {
            f"kestrova level={level}": lambda src, dst: [cli, "pdfcompress", src, "-o", os.path.dirname(dst),
                                                        "--option", f"level={level}"],
            "qpdf --recompress-flate --object-streams=generate":
                lambda src, dst: ["qpdf", "--recompress-flate", "--object-streams=generate", src, dst],
            "gs /ebook": lambda src, dst: ["gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER",
                                           "-sDEVICE=pdfwrite", "-dPDFSETTINGS=/ebook",
                                           f"-sOutputFile={dst}", src],
        }
        before = sum(os.path.getsize(f) for f in files)
        for tool, argv in tools.items():
            size = seconds = cpu = 0.0
            scores = []
            out = fresh(os.path.join(work, "cmp"))
            for f in files:
                stem = os.path.splitext(os.path.basename(f))[0]
                dst = os.path.join(out, stem + "_compressed.pdf")
                start, start_cpu = time.perf_counter(), children_cpu()
                done = run(argv(f, dst))
                seconds += time.perf_counter() - start
                cpu += children_cpu() - start_cpu
                if done.returncode not in (0, 3) or not os.path.exists(dst):
                    size += os.path.getsize(f)
                    scores.append(0.0)
                    continue
                size += os.path.getsize(dst)
                scores.append(similarity(f, dst, work))
            rows.append(f"| pdfcompress | {label} ({len(files)} files, {before / 1024:.0f} KB) | {tool} | "
                        f"{size / before:.3f} | {seconds:.2f} s | {cpu:.2f} s | "
                        f"{min(scores):.3f} / {statistics.mean(scores):.3f} |")
    return rows


def bench_arguments(add_options=None):
    """The options both tool benches take; add_options(parser) adds a bench's own. The corpus
    and CLI paths come back absolute."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default="build/kestrova-cli")
    parser.add_argument("--out", default=os.path.join(HERE, "RESULTS.md"))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--corpus", default=CORPUS, help="the shared corpus folder")
    if add_options:
        add_options(parser)
    args = parser.parse_args()
    args.corpus = os.path.abspath(args.corpus)
    args.cli = os.path.abspath(args.cli)
    return args


def main():
    global CORPUS
    args = bench_arguments(
        lambda parser: parser.add_argument("--only", choices=["pdf2img", "passwords", "compress"]))
    CORPUS = args.corpus
    cli = args.cli
    with tempfile.TemporaryDirectory() as work:
        img = pdf2img_rows(cli, work, args.repeat) if args.only in (None, "pdf2img") else []
        pw = password_rows(cli, work, args.repeat) if args.only in (None, "passwords") else []
        cmp = []
        left_out = set()
        if args.only in (None, "compress"):
            for level in ("lossless", "balanced"):
                cmp += compress_rows(cli, work, level, left_out)
    lines = [BEGIN, "## PDF tools beside their peers", "",
             f"`python3 bench/pdf_tools_bench.py` on {time.strftime('%Y-%m-%d')}; corpus read from "
             "`../shared/corpus`. Ratio is kestrova / peer (below 1: kestrova faster).", ""]
    if img or pw:
        lines += ["| feature | input | kestrova | peer | peer time | ratio | output check |",
                  "| --- | --- | --- | --- | --- | --- | --- |", *img, *pw, ""]
    if cmp:
        lines += ["Compression: size is output / input over all files (lower is smaller); "
                  "similarity is 1 − mean grey difference of the pages at 50 dpi against the input "
                  "(lowest file / mean); time is wall and CPU seconds of the tool's processes.", "",
                  "| feature | inputs | tool | size | time | CPU | similarity min / mean |",
                  "| --- | --- | --- | --- | --- | --- | --- |", *cmp, ""]
        if left_out:
            lines += ["Left out, no page tree qpdf can read (poppler makes up empty 0 × 0 pages): " +
                      ", ".join(sorted(left_out)) + ".", ""]
    lines.append(END)
    section = "\n".join(lines) + "\n"
    print(section)
    if args.only is None:
        replace_section(args.out, BEGIN, END, section)


if __name__ == "__main__":
    main()
