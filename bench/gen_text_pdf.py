#!/usr/bin/env python3
"""Writes a text PDF with N pages of Helvetica lines: gen_text_pdf.py PAGES OUT [LINES_PER_PAGE]."""
import sys


def main() -> None:
    pages = int(sys.argv[1])
    out_path = sys.argv[2]
    lines_per_page = int(sys.argv[3]) if len(sys.argv) > 3 else 40
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", None,
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"]
    kids = []
    for p in range(pages):
        ops = []
        for i in range(lines_per_page):
            y = 800 - i * 18
            ops.append(f"BT /F1 10 Tf 50 {y} Td (Page {p + 1} line {i + 1}: "
                       f"Quarterly  {i * 37 % 1000:>5}   {p * 13 % 977:>5}   total) Tj ET")
        data = "\n".join(ops)
        objects.append(f"<< /Length {len(data)} >>\nstream\n{data}\nendstream")
        content = len(objects)
        objects.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
                       f"/Resources << /Font << /F1 3 0 R >> >> /Contents {content} 0 R >>")
        kids.append(f"{len(objects)} 0 R")
    objects[1] = f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {pages} >>"
    out = bytearray(b"%PDF-1.7\n")
    offsets = []
    for n, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += f"{n} 0 obj\n{body}\nendobj\n".encode("latin-1")
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    for off in offsets:
        out += f"{off:010d} 00000 n \n".encode()
    out += (f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n").encode()
    with open(out_path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
