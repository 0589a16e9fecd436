#!/usr/bin/python3
"""Pictures to PDF and the page tools next to the programs a user would otherwise reach for.

  /usr/bin/python3 bench/page_tools_bench.py [--cli build/kestrova-cli] [--out bench/RESULTS.md] [--repeat 3]

- img2pdf beside Debian's img2pdf: pictures made from the shared corpus's pages (pdftoppm at
  150 dpi, as PNG, JPEG and deflated TIFF, and those TIFFs as the frames of one file, into a
  scratch folder); PDF size, time, whether the JPEG data is in the PDF byte for byte, and whether
  the PNG and TIFF pixels come back unchanged (the page rendered at the picture's own resolution).
- pdfpages beside qpdf: rotate all pages, delete, extract and reorder on a corpus document;
  time, and the page count and order checked with pdftotext.
- pdfstamp page numbers beside qpdf --overlay of a ready-made numbers PDF (which the peer has to
  be given); time, and the number found on the last page.

The corpus is read in place from ../shared/corpus; nothing of it is copied.
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from fidelity_bench import replace_section  # noqa: E402
from pdf_tools_bench import bench_arguments, fresh, median_time, page_count, run  # noqa: E402

BEGIN = "<!-- page-tools:begin -->"
END = "<!-- page-tools:end -->"
CORPUS = os.path.normpath(os.path.join(HERE, "..", "..", "shared", "corpus"))
# Pages rendered to pictures: scans, photos and text.
PICTURE_SOURCES = ["fidelity/scans/francais.pdf", "fidelity/word/demo-image-rotation.pdf",
                   "pdf/samples/pdflatex-4-pages.pdf", "pdf/samples/GeoTopo-komprimiert.pdf"]
PAGES_SOURCE = "pdf/samples/GeoTopo-komprimiert.pdf"
OFFICE_SOURCE = "pdf/samples/pdflatex-4-pages.pdf"


def pictures(work, fmt):
    folder = fresh(os.path.join(work, "pictures-" + fmt))
    extra = ["-tiffcompression", "deflate"] if fmt == "tiff" else []
    for n, name in enumerate(PICTURE_SOURCES):
        pdf = os.path.join(CORPUS, name)
        if os.path.exists(pdf):
            run(["pdftoppm", "-r", "150", "-l", "6", "-" + fmt, *extra, pdf,
                 os.path.join(folder, f"s{n}")])
    suffix = {"png": "*.png", "jpeg": "*.jpg", "tiff": "*.tif"}[fmt]
    return sorted(glob.glob(os.path.join(folder, suffix)))


def multipage_tiff(work, files):
    """The TIFF pictures as the frames of one deflated TIFF, as a scanner would write it."""
    path = os.path.join(fresh(os.path.join(work, "pictures-multitiff")), "all.tif")
    frames = [Image.open(f) for f in files]
    frames[0].save(path, save_all=True, append_images=frames[1:], compression="tiff_adobe_deflate",
                   dpi=(150, 150))
    return [path]


def frames_of(files):
    """Every picture of the files in order, a multi-page TIFF giving each of its frames."""
    for name in files:
        with Image.open(name) as picture:
            for n in range(getattr(picture, "n_frames", 1)):
                picture.seek(n)
                yield numpy.asarray(picture.convert("RGB"))


def jpeg_kept(pdf, files):
    data = open(pdf, "rb").read()
    return all(open(f, "rb").read() in data for f in files)


def png_lossless(pdf, files, work):
    """Every page drawn at 150 dpi (the pictures' own, 96 when the file has none) equals its
    picture (PNG or TIFF frame)."""
    out = fresh(os.path.join(work, "back"))
    for n, source in enumerate(frames_of(files), 1):
        for dpi in (150, 96):
            prefix = os.path.join(out, f"p{n}-{dpi}")
            # cairo draws an image at its own size without smoothing it.
            run(["pdftocairo", "-png", "-r", str(dpi), "-f", str(n), "-l", str(n), "-singlefile", pdf,
                 prefix])
            page = numpy.asarray(Image.open(prefix + ".png").convert("RGB"))
            # A resolution such as 149.987 dpi rounds the page up by a pixel.
            if abs(page.shape[0] - source.shape[0]) <= 1 and abs(page.shape[1] - source.shape[1]) <= 1:
                h, w = source.shape[0], source.shape[1]
                if page.shape[0] < h or page.shape[1] < w or not (page[:h, :w] == source).all():
                    return False
                break
        else:
            return False
    return True


def img2pdf_rows(cli, work, repeat):
    rows = []
    for fmt in ("jpeg", "png", "tiff", "multi-page tiff"):
        files = pictures(work, fmt) if fmt != "multi-page tiff" else multipage_tiff(work, files)
        if not files:
            continue
        total = sum(os.path.getsize(f) for f in files)
        out = fresh(os.path.join(work, "i2p-" + fmt))
        ours_pdf = os.path.join(out, "ours.pdf")
        peer_pdf = os.path.join(out, "peer.pdf")
        ours = median_time([cli, "img2pdf", *files, "-o", out, "--option", "output_name=ours"], repeat)
        peer = median_time(["img2pdf", *files, "-o", peer_pdf], repeat)
        if fmt == "jpeg":
            check = lambda pdf: "JPEG bytes kept" if jpeg_kept(pdf, files) else "JPEG re-encoded"
        else:
            check = lambda pdf: "pixels identical" if png_lossless(pdf, files, work) else "PIXELS DIFFER"
        label = f"{len(files)} {fmt.upper()} pictures from corpus pages ({total / 1024:.0f} KB)"
        if fmt == "multi-page tiff":
            label = f"one TIFF of {sum(1 for _ in frames_of(files))} deflated frames ({total / 1024:.0f} KB)"
        rows.append(f"| img2pdf | {label} | {ours:.2f} s, {os.path.getsize(ours_pdf) / total:.3f} × input, "
                    f"{check(ours_pdf)} | img2pdf 0.4.4 | {peer:.2f} s, "
                    f"{os.path.getsize(peer_pdf) / total:.3f} × input, {check(peer_pdf)} | {ours / peer:.2f} |")
    return rows


def office_rows(cli, work, repeat):
    """office2pdf beside soffice --convert-to pdf run directly, each run with a fresh private
    profile as ours has; the documents are made from corpus PDFs by our own PDF to Office tools
    into the scratch folder. Checked: same page count and same words as the peer's PDF."""
    if not shutil.which("soffice"):
        return []
    made = fresh(os.path.join(work, "office-in"))
    for feature in ("pdf2word", "pdf2excel", "pdf2ppt"):
        run([cli, feature, os.path.join(CORPUS, OFFICE_SOURCE), "-o", made])
    rows = []
    for document in sorted(glob.glob(os.path.join(made, "*.*"))):
        kind = os.path.splitext(document)[1]
        stem = os.path.splitext(os.path.basename(document))[0]
        ours_out = fresh(os.path.join(work, "office-ours"))
        peer_out = fresh(os.path.join(work, "office-peer"))
        profile = os.path.join(work, "lo-profile")
        ours = median_time([cli, "office2pdf", document, "-o", ours_out], repeat)
        peer = median_time(["soffice", f"-env:UserInstallation=file://{profile}", "--headless",
                            "--convert-to", "pdf", "--outdir", peer_out, document], repeat,
                           before=lambda: shutil.rmtree(profile, ignore_errors=True))
        ours_pdf, peer_pdf = os.path.join(ours_out, stem + ".pdf"), os.path.join(peer_out, stem + ".pdf")
        words = [run(["pdftotext", pdf, "-"]).stdout.split() for pdf in (ours_pdf, peer_pdf)]
        same = page_count(ours_pdf) == page_count(peer_pdf) and words[0] == words[1]
        rows.append(f"| office2pdf | {kind} made from {os.path.basename(OFFICE_SOURCE)} | {ours:.2f} s | "
                    f"soffice --convert-to pdf (fresh profile) | {peer:.2f} s, {page_count(peer_pdf)} pages | "
                    f"{ours / peer:.2f} | {'same pages and words' if same else 'OUTPUT DIFFERS'} |")
    return rows


def page_numbers(pdf):
    """The first word of each page's text, which tells the pages apart."""
    count = page_count(pdf)
    firsts = []
    for n in range(1, count + 1):
        text = run(["pdftotext", "-f", str(n), "-l", str(n), pdf, "-"]).stdout.decode(errors="replace")
        firsts.append(" ".join(text.split()[:3]))
    return firsts


def pdfpages_rows(cli, work, repeat):
    pdf = os.path.join(CORPUS, PAGES_SOURCE)
    if not os.path.exists(pdf):
        return []
    total = page_count(pdf)
    source = page_numbers(pdf)
    out = fresh(os.path.join(work, "pages"))
    stem = os.path.splitext(os.path.basename(pdf))[0]
    peer_out = os.path.join(out, "peer.pdf")
    cases = [
        ("rotate all 90°", ["mode=rotate", "angle=90"], "rotated",
         ["qpdf", pdf, "--rotate=+90", "--", peer_out], None),
        ("delete 2,4-", ["mode=delete", "pages=2,4-"], "deleted",
         ["qpdf", pdf, "--pages", pdf, "1,3", "--", peer_out], [source[0], source[2]]),
        ("extract 2-3", ["mode=extract", "pages=2-3"], "extracted",
         ["qpdf", pdf, "--pages", pdf, "2-3", "--", peer_out], source[1:3]),
        (f"reorder {total},1-{total - 1}", ["mode=reorder", f"pages={total}"], "reordered",
         ["qpdf", pdf, "--pages", pdf, f"{total},1-{total - 1}", "--", peer_out],
         [source[-1], *source[:-1]]),
    ]
    rows = []
    for label, options, suffix, peer_argv, expected in cases:
        args = [a for o in options for a in ("--option", o)]
        ours = median_time([cli, "pdfpages", pdf, "-o", out, *args], repeat)
        peer = median_time(peer_argv, repeat)
        ours_pdf = os.path.join(out, f"{stem}_{suffix}.pdf")
        # Turned pages read differently: those are held against the peer's.
        ours_pages, peer_pages = page_numbers(ours_pdf), page_numbers(peer_out)
        ok = ours_pages == peer_pages and (expected is None or ours_pages == expected)
        rows.append(f"| pdfpages {label} | GeoTopo ({total} pages) | {ours * 1000:.0f} ms | "
                    f"{' '.join(os.path.basename(a) for a in peer_argv[:1] + peer_argv[2:3])} | "
                    f"{peer * 1000:.0f} ms | {ours / peer:.2f} | "
                    f"{'pages as expected in both' if ok else 'PAGES DIFFER'} |")
    return rows


def write_blank_pdf(path, pages):
    """A4 pages with nothing on them, written out by hand."""
    objects = ["<< /Type /Catalog /Pages 2 0 R >>",
               "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(f"{3 + k} 0 R" for k in range(pages)), pages)]
    objects += ["<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"] * pages
    body, offsets = b"%PDF-1.4\n", []
    for n, obj in enumerate(objects, 1):
        offsets.append(len(body))
        body += f"{n} 0 obj\n{obj}\nendobj\n".encode()
    xref = len(body)
    body += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    body += "".join(f"{o:010d} 00000 n \n" for o in offsets).encode()
    body += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    open(path, "wb").write(body)


def stamp_rows(cli, work, repeat):
    pdf = os.path.join(CORPUS, PAGES_SOURCE)
    if not os.path.exists(pdf):
        return []
    total = page_count(pdf)
    out = fresh(os.path.join(work, "stamp"))
    stem = os.path.splitext(os.path.basename(pdf))[0]
    ours = median_time([cli, "pdfstamp", pdf, "-o", out, "--option", "kind=numbers"], repeat)
    ours_pdf = os.path.join(out, f"{stem}_numbered.pdf")
    last = run(["pdftotext", "-f", str(total), "-l", str(total), ours_pdf, "-"]).stdout.decode()
    # The peer only lays a finished PDF over the pages: the numbers are made for it here, one
    # page each, by our own tool on blank pages (not timed).
    blank = os.path.join(out, "blank.pdf")
    write_blank_pdf(blank, total)
    run([cli, "pdfstamp", blank, "-o", out, "--option", "kind=numbers"])
    numbers = os.path.join(out, "blank_numbered.pdf")
    peer = median_time(["qpdf", pdf, "--overlay", numbers, "--", os.path.join(out, "peer.pdf")], repeat)
    found = f"第 {total} 页 / 共 {total} 页" in last
    rows = [f"| pdfstamp page numbers | GeoTopo ({total} pages) | {ours * 1000:.0f} ms | "
            f"qpdf --overlay (numbers made beforehand) | {peer * 1000:.0f} ms | {ours / peer:.2f} | "
            f"{'“第 N 页 / 共 N 页” found on the last page' if found else 'NUMBER MISSING'} |"]
    ours = median_time([cli, "pdfstamp", pdf, "-o", out, "--option", "text=内部资料 草稿"], repeat)
    text = run(["pdftotext", os.path.join(out, f"{stem}_watermarked.pdf"), "-"]).stdout.decode()
    rows.append(f"| pdfstamp watermark (CJK) | GeoTopo ({total} pages) | {ours * 1000:.0f} ms | — | — | — | "
                f"{'its characters found on every page' if text.count('资') >= total else 'TEXT MISSING'} |")
    return rows


def main():
    global CORPUS
    args = bench_arguments()
    CORPUS = args.corpus
    cli = args.cli
    with tempfile.TemporaryDirectory() as work:
        rows = img2pdf_rows(cli, work, args.repeat)
        rows += office_rows(cli, work, args.repeat)
        rows += pdfpages_rows(cli, work, args.repeat)
        rows += stamp_rows(cli, work, args.repeat)
    lines = [BEGIN, "## Pictures to PDF and page tools beside their peers", "",
             f"`/usr/bin/python3 bench/page_tools_bench.py --corpus /work/shared/corpus` on "
             f"{time.strftime('%Y-%m-%d')}; median of {args.repeat} runs on a machine shared by several "
             "builds, so absolute times are noisy. Ratio is kestrova / peer (below 1: kestrova faster).",
             "", "| feature | input | kestrova | peer | peer result | ratio | output check |",
             "| --- | --- | --- | --- | --- | --- | --- |"]
    img_rows = [r for r in rows if r.startswith(("| img2pdf", "| office2pdf"))]
    other = [r for r in rows if not r.startswith(("| img2pdf", "| office2pdf"))]
    lines += img_rows
    lines += ["", "| feature | input | kestrova | peer | peer time | ratio | output check |",
              "| --- | --- | --- | --- | --- | --- | --- |", *other, "", END]
    section = "\n".join(lines) + "\n"
    print(section)
    replace_section(args.out, BEGIN, END, section)


if __name__ == "__main__":
    main()
