#pragma once

#include <QByteArray>

#include <vector>

// A PDF file of pages that hold nothing but content: one page for each of
// `contents`, in order, without resources, its content stored as given.
class PdfContentOnlyFile {
 public:
  static QByteArray bytes(const std::vector<QByteArray>& contents);
};
