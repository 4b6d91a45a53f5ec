#!/usr/bin/env python3
"""Writes a PDF of four pages, or as many as asked, each with a coloured bar
that stands lower on every further page (of each run of four), so that a
screenshot tells the pages apart: python3 write_pdf.py out.pdf [pages]
With "text" after the page count the pages hold a heading and 32 lines of
Helvetica instead, for selecting text: python3 write_pdf.py out.pdf 4 text"""
import sys

PAGES = int(sys.argv[2]) if len(sys.argv) > 2 else 4
TEXT = len(sys.argv) > 3 and sys.argv[3] == "text"
# The text pages share one font object after the page tree.
FIRST_PAGE = 4 if TEXT else 3

objects = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [%s] /Count %d >>"
    % (b" ".join(b"%d 0 R" % (FIRST_PAGE + 2 * page) for page in range(PAGES)), PAGES),
]
if TEXT:
    objects.append(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
for page in range(PAGES):
    if TEXT:
        lines = [b"BT /F1 20 Tf 40 550 Td (Page %d) Tj ET" % (page + 1)]
        for line in range(32):
            lines.append(b"BT /F1 10 Tf 40 %d Td (Line %d of page %d: the quick brown fox jumps.) Tj ET"
                         % (520 - 15 * line, line + 1, page + 1))
        content = b"\n".join(lines)
        resources = b"/Resources << /Font << /F1 3 0 R >> >> "
    else:
        content = b"0.2 0.4 0.8 rg 40 %d 320 60 re f" % (500 - 120 * (page % 4))
        resources = b""
    objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 600] %s/Contents %d 0 R >>"
                   % (resources, FIRST_PAGE + 1 + 2 * page))
    objects.append(b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content))
out = bytearray(b"%PDF-1.4\n")
offsets = []
for number, body in enumerate(objects, start=1):
    offsets.append(len(out))
    out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
for offset in offsets:
    out += b"%010d 00000 n \n" % offset
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
with open(sys.argv[1], "wb") as target:
    target.write(out)
