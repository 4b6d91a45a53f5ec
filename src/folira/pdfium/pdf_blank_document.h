#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

// Writes a minimal valid PDF file with one empty page, without any PDF
// library: the workspace's blank "draft" documents start as such a file.
class PdfBlankDocument {
 public:
  // Page size in points; written cut to whole numbers.
  PdfBlankDocument(double width, double height);

  // Writes the file (replacing an existing one) off the UI loop and
  // completes once it is on disk. Raises std::runtime_error naming the file
  // system's error; a failed write leaves any earlier file untouched.
  QCoro::Task<> save(QString path) const;

 private:
  QByteArray build() const;

  double _width;
  double _height;
};
