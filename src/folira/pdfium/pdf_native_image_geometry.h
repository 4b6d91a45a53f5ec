#pragma once

#include "folira/pdfium/pdf_native_object.h"
#include "folira/pdfium/pdfium_api.h"

// Where a picture goes and whether its pixels can be read as stated, for
// both ways the save writes pictures.
class PdfNativeImageGeometry {
 public:
  // The pixel buffer holds exactly the stated rows (a shorter one would be
  // read past its end), or the PNG samples are of the stated size.
  static bool pixelsMatch(const PdfNativeImageObject& image);
  // The image's unit square scaled to the placement rectangle and turned
  // about its centre, in PDF space.
  static pdfium::Matrix matrix(const PdfNativeImageObject& image, double originY, double originX);
};
