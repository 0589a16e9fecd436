"""The smallest PDF the generated bench documents need: A4 pages of content streams that share
a set of fonts, written by hand so that no PDF library is needed to make them."""

HELVETICA = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"


def pdf_bytes(objects):
    """The file of objects 1, 2, ... (object 1 the catalog): each a dictionary as text, bytes,
    or a (dictionary, stream data) pair."""
    out = bytearray(b"%PDF-1.7\n")
    offsets = []
    for n, body in enumerate(objects, 1):
        offsets.append(len(out))
        if isinstance(body, tuple):
            body = body[0].encode("latin-1") + b"\nstream\n" + body[1] + b"\nendstream"
        elif not isinstance(body, bytes):
            body = body.encode("latin-1")
        out += f"{n} 0 obj\n".encode() + body + b"\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    for offset in offsets:
        out += f"{offset:010d} 00000 n \n".encode()
    out += (f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n"
            .encode())
    return bytes(out)


def pdf_file(path, pages, fonts):
    """pages: content streams (text in Latin-1); fonts: name -> dictionary text."""
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", None]
    font_refs = []
    for name, body in fonts.items():
        objects.append(body)
        font_refs.append(f"/{name} {len(objects)} 0 R")
    kids = []
    for content in pages:
        data = content.encode("latin-1")
        objects.append(f"<< /Length {len(data)} >>\nstream\n".encode("latin-1") + data +
                       b"\nendstream")
        objects.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources "
                       f"<< /Font << {' '.join(font_refs)} >> >> /Contents {len(objects)} 0 R >>")
        kids.append(f"{len(objects)} 0 R")
    objects[1] = f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {len(pages)} >>"
    with open(path, "wb") as f:
        f.write(pdf_bytes(objects))
