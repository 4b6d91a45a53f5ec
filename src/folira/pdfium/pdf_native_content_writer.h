#pragma once

#include "folira/pdfium/pdf_native_arena.h"
#include "folira/pdfium/pdf_native_font_cache.h"
#include "folira/pdfium/pdf_native_object.h"
#include "folira/pdfium/pdfium_api.h"

// Writes text runs and pictures onto a loaded page, placed by a matrix that
// carries position, size and rotation. Each failure raises PdfException;
// objects and bitmaps of the failing call are destroyed first.
class PdfNativeContentWriter {
 public:
  // The run sits at its baseline origin and turns about its pivot; the font
  // size lives in the text object, not in the matrix.
  static void _insertNativeText(PdfNativeArena& arena, const pdfium::Api& api,
                                pdfium::Document* document, pdfium::Page* page,
                                const PdfNativeTextObject& text, PdfNativeFontCache& fonts,
                                double originY, double originX);
  // The image's unit square scaled to the placement rectangle and turned
  // about its centre. Raises PdfException when the pixels do not match the
  // stated size.
  static void _insertNativeImage(const pdfium::Api& api, pdfium::Document* document, pdfium::Page* page,
                                 const PdfNativeImageObject& image, double originY, double originX);
};
