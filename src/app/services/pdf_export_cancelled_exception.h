#pragma once

#include <stdexcept>

// Ends an export that was cancelled.
class PdfExportCancelledException : public std::runtime_error {
 public:
  PdfExportCancelledException() : std::runtime_error("PDF 导出已取消") {}
};
