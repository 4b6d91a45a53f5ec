#pragma once

#include "folira/pdfium/pdf_dest_command.h"

#include <QString>

#include <optional>
#include <vector>

// Target of a link or bookmark: a 1-based page and the view parameters
// PDFium reports for the command (at most four).
struct PdfDest {
  int pageNumber = 1;
  PdfDestCommand command = PdfDestCommand::unknown;
  std::vector<std::optional<double>> params;

  bool operator==(const PdfDest& other) const = default;
  QString toString() const;
};
