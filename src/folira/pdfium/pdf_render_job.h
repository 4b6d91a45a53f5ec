#pragma once

#include "folira/pdfium/pdf_annotation_rendering_mode.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <memory>

// The worker message of one render: draws a region of a page into the
// caller's B, G, R, A buffer, which the job never frees.
struct PdfRenderJob {
  PdfAnnotationRenderingMode annotationRenderingMode = PdfAnnotationRenderingMode::annotationAndForms;
  quint32 backgroundColor = 0xFFFFFFFF;
  std::shared_ptr<uint8_t[]> buffer;
  std::shared_ptr<std::atomic_bool> cancelFlag;
  uintptr_t document = 0;
  uintptr_t formHandle = 0;
  int fullHeight = 0;
  int fullWidth = 0;
  int height = 0;
  int pageNumber = 0;
  int width = 0;
  int x = 0;
  int y = 0;

  // On the worker: true when the bitmap was drawn, false when cancelled.
  // Cancellation is checked before the job and around the page render.
  bool run() const;

  struct Outcome {
    bool drawn = false;
    // The failure's text form; empty when the job did not fail.
    QString error;
  };
  // run() with its failure as text: a render never raises to its caller.
  Outcome runCaught() const;

  // Renders that reached PDFium in this process (cancelled ones before that
  // point not counted); lets benchmarks and tests see work that was dropped.
  static quint64 startedRenderCount();
};
