#pragma once

// A PDF of A4 pages of text lines under a coloured bar, written once per
// name into a folder that lives as long as the benchmark program. It is
// written at a fine resolution, as QPdfWriter writes by default, with the
// layout given in points: at 72 dpi the writer rounds every glyph to a whole
// point, the glyphs of a word step back and forth, and PDFium reads a line
// end between each two.
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

inline QString writeTextPdf(const QString& name, int pages, int linesPerPage) {
  static QTemporaryDir directory;
  const QString path = directory.path() + "/" + name;
  constexpr int dotsPerInch = 1200;
  constexpr double dotsPerPoint = dotsPerInch / 72.0;
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF());
  writer.setResolution(dotsPerInch);
  QPainter painter(&writer);
  // Font sizes are in points whatever the resolution. The painter is not
  // scaled instead: from a scaled painter PDFium reads the glyphs of the
  // lines out of their order.
  painter.setFont(QFont("DejaVu Sans", 8));
  const QString line = QStringLiteral("The quick brown fox jumps over the lazy dog, 0123456789. ").repeated(2);
  for (int page = 0; page < pages; ++page) {
    if (page > 0) writer.newPage();
    painter.fillRect(QRectF(QPointF(40, 40) * dotsPerPoint, QSizeF(200, 30) * dotsPerPoint), QColor(60, 120, 200));
    for (int row = 0; row < linesPerPage; ++row)
      painter.drawText(QPointF(30, 90 + row * 11) * dotsPerPoint, line);
  }
  return path;
}
