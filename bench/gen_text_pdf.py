#!/usr/bin/env python3
"""Writes a text PDF with N pages of Helvetica lines: gen_text_pdf.py PAGES OUT [LINES_PER_PAGE]."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from minimal_pdf import pdf_bytes  # noqa: E402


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
    with open(out_path, "wb") as f:
        f.write(pdf_bytes(objects))


if __name__ == "__main__":
    main()
