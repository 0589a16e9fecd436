#!/usr/bin/env python3
"""Times hostile and heavy inputs through kestrova-cli and prints a Markdown table.

heavy_inputs_bench.py [--cli build/kestrova-cli] [--work /tmp/kestrova-heavy] [--skip-big]

Every input is generated here:
  inline.pdf   a page whose inline image declares 200,000 x 200,000 pixels with 100 bytes of
               data, through the four faithful PDF exporters;
  dashes.dxf   20,000 lines alternating between a line type of 10,000 dashes and a solid one;
  two_types.dxf  20,000 lines alternating between two visible line types of 200 dashes each;
  big.dxf      some 100 MB of LINE entities (1.7 million), in faithful cad2pdf.
Each run is measured with /usr/bin/time -v: wall and CPU seconds, peak resident memory, and
the size of what it wrote."""
import argparse
import os
import re
import shutil
import subprocess


def inline_image_pdf(path):
    data = b"\x7f" * 100
    content = (b"q 500 0 0 500 50 300 cm BI /W 200000 /H 200000 /CS /G /BPC 8 ID " + data +
               b"\nEI Q BT /F1 12 Tf 72 200 Td (After the image) Tj ET")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        b"/Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    out = b"%PDF-1.4\n"
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def dash_dxf(path, lines=20000, dashes=10000):
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.write("0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLTYPE\n70\n1\n0\nLTYPE\n2\nMANY\n70\n0\n"
                  f"3\nmany dashes\n72\n65\n73\n{dashes}\n40\n{dashes * 0.2}\n")
        out.write("".join("49\n0.1\n74\n0\n49\n-0.1\n74\n0\n" for _ in range(dashes // 2)))
        out.write("0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n")
        for i in range(lines):
            line_type = "MANY" if i % 2 == 0 else "CONTINUOUS"
            out.write(f"0\nLINE\n8\n0\n6\n{line_type}\n10\n0\n20\n{i}\n30\n0\n11\n100\n21\n{i}\n31\n0\n")
        out.write("0\nENDSEC\n0\nEOF\n")


def two_types_dxf(path, lines=20000, dashes=200):
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.write("0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLTYPE\n70\n2\n")
        for name, length in (("A", 3.0), ("B", 7.0)):
            out.write(f"0\nLTYPE\n2\n{name}\n70\n0\n3\n{name}\n72\n65\n73\n{dashes}\n"
                      f"40\n{dashes * length}\n")
            out.write("".join(f"49\n{length}\n74\n0\n49\n-{length}\n74\n0\n"
                              for _ in range(dashes // 2)))
        out.write("0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n")
        for i in range(lines):
            out.write(f"0\nLINE\n8\n0\n6\n{'AB'[i % 2]}\n10\n0\n20\n{i}\n30\n0\n11\n1000\n"
                      f"21\n{i}\n31\n0\n")
        out.write("0\nENDSEC\n0\nEOF\n")


def big_dxf(path, lines=1_700_000):
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.write("0\nSECTION\n2\nENTITIES\n")
        for i in range(lines):
            x, y = i % 1000, i // 1000
            out.write(f"0\nLINE\n8\n0\n10\n{x}\n20\n{y}\n30\n0\n11\n{x + 0.5}\n21\n{y + 0.5}\n31\n0\n")
        out.write("0\nENDSEC\n0\nEOF\n")


def measure(argv):
    done = subprocess.run(["/usr/bin/time", "-v"] + argv, capture_output=True, text=True)
    wall = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)", done.stderr)
    hours = int(wall.group(1) or 0)
    seconds = hours * 3600 + int(wall.group(2)) * 60 + float(wall.group(3))
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", done.stderr).group(1))
    cpu = sum(float(re.search(rf"{kind} time \(seconds\): ([\d.]+)", done.stderr).group(1))
              for kind in ("User", "System"))
    return seconds, cpu, peak / 1024, done.returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default="build/kestrova-cli")
    parser.add_argument("--work", default="/tmp/kestrova-heavy")
    parser.add_argument("--skip-big", action="store_true")
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)
    os.makedirs(args.work, exist_ok=True)
    inline = os.path.join(args.work, "inline.pdf")
    dashes = os.path.join(args.work, "dashes.dxf")
    two_types = os.path.join(args.work, "two_types.dxf")
    big = os.path.join(args.work, "big.dxf")
    inline_image_pdf(inline)
    dash_dxf(dashes)
    two_types_dxf(two_types)
    runs = [(f, inline) for f in ("pdf2word", "pdf2excel", "pdf2ppt", "pdf2cad")]
    runs += [("cad2pdf", dashes), ("cad2pdf", two_types)]
    if not args.skip_big:
        if not os.path.exists(big):
            big_dxf(big)
        runs.append(("cad2pdf", big))
    print("| input | size | feature | seconds | CPU s | peak MB | output KB | exit |")
    print("|---|---:|---|---:|---:|---:|---:|---:|")
    for feature, path in runs:
        out = os.path.join(args.work, "out", feature)
        shutil.rmtree(out, ignore_errors=True)
        seconds, cpu, peak, code = measure([cli, feature, path, "-o", out, "--option", "layout=faithful"])
        size = os.path.getsize(path)
        shown = f"{size / 1e6:.1f} MB" if size > 1e6 else f"{size} B"
        written = sum(os.path.getsize(os.path.join(root, name))
                      for root, _, names in os.walk(out) for name in names)
        print(f"| {os.path.basename(path)} | {shown} | {feature} | {seconds:.2f} | {cpu:.2f} | {peak:.0f} "
              f"| {written / 1024:.0f} | {code} |", flush=True)


if __name__ == "__main__":
    main()
