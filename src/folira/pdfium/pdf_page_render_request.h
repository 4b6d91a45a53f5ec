#pragma once

#include "folira/pdfium/pdf_page_render_cancellation_token.h"
#include "folira/pdfium/pdf_render_priority.h"

#include <QtGlobal>

#include <memory>
#include <optional>

// What to render of a page: the bitmap shows the part of the full page
// image (fullWidth x fullHeight pixels, the page's size in points times the
// caller's scale) whose top-left corner lies at (x, y), width x height large.
// Meant to be written with designated initializers.
struct PdfPageRenderRequest {
  double fullHeight = 0;
  double fullWidth = 0;
  int x = 0;
  int y = 0;
  // Default: the full size truncated to whole pixels.
  std::optional<int> width{};
  std::optional<int> height{};
  // 32-bit ARGB, opaque white by default.
  quint32 backgroundColor = 0xFFFFFFFF;
  std::shared_ptr<PdfPageRenderCancellationToken> cancellationToken{};
  // Orders this render among the renders waiting for the engine; a render
  // cancelled while it waits never reaches PDFium.
  PdfRenderPriority priority = PdfRenderPriority::visible;
};
