#!/usr/bin/env python3
"""Writes a PDF of four pages, or as many as asked, each with a coloured bar
that stands lower on every further page (of each run of four), so that a
screenshot tells the pages apart: python3 write_pdf.py out.pdf [pages]"""
import sys

PAGES = int(sys.argv[2]) if len(sys.argv) > 2 else 4

objects = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [%s] /Count %d >>"
    % (b" ".join(b"%d 0 R" % (3 + 2 * page) for page in range(PAGES)), PAGES),
]
for page in range(PAGES):
    content = b"0.2 0.4 0.8 rg 40 %d 320 60 re f" % (500 - 120 * (page % 4))
    objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 600] /Contents %d 0 R >>" % (4 + 2 * page))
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
