#!/usr/bin/env python3
"""Writes a PDF of four pages of 400 x 600 points, each with a heading and
32 lines of text in Helvetica, so that text can be selected on it:
python3 write_text_pdf.py out.pdf"""
import sys

PAGES = 4
LINES = 32

objects = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [%s] /Count %d >>"
    % (b" ".join(b"%d 0 R" % (4 + 2 * page) for page in range(PAGES)), PAGES),
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
]
for page in range(PAGES):
    text = [b"BT /F1 20 Tf 40 550 Td (Page %d) Tj ET" % (page + 1)]
    for line in range(LINES):
        text.append(b"BT /F1 10 Tf 40 %d Td (Line %d of page %d: the quick brown fox jumps.) Tj ET"
                    % (520 - 15 * line, line + 1, page + 1))
    content = b"\n".join(text)
    objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 600] "
                   b"/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % (5 + 2 * page))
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
