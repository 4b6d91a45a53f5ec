#pragma once

// A PDF of A4 pages of text lines under a coloured bar, written once per
// name into a folder that lives as long as the benchmark program.
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

inline QString writeTextPdf(const QString& name, int pages, int linesPerPage) {
  static QTemporaryDir directory;
  const QString path = directory.path() + "/" + name;
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF());
  writer.setResolution(72);
  QPainter painter(&writer);
  painter.setFont(QFont("DejaVu Sans", 8));
  const QString line = QStringLiteral("The quick brown fox jumps over the lazy dog, 0123456789. ").repeated(2);
  for (int page = 0; page < pages; ++page) {
    if (page > 0) writer.newPage();
    painter.fillRect(QRectF(40, 40, 200, 30), QColor(60, 120, 200));
    for (int row = 0; row < linesPerPage; ++row) painter.drawText(QPointF(30, 90 + row * 11), line);
  }
  return path;
}
