/*
 * Spells a mode as type name, dot and value; anything but `none` reads as `annotationAndForms`.
 */
#include "folira/pdfium/pdf_annotation_rendering_mode.h"

QString toString(PdfAnnotationRenderingMode mode) {
  return QStringLiteral("PdfAnnotationRenderingMode.") +
         (mode == PdfAnnotationRenderingMode::none ? QStringLiteral("none")
                                                   : QStringLiteral("annotationAndForms"));
}
