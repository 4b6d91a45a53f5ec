/*
 * Stores the normalised view matrix and signals changes in its scale or translation; the other
 * matrix terms are not compared.
 */
#include "folira/widgets/pdf_viewer_transformation_controller.h"

PdfViewerTransformationController::PdfViewerTransformationController(Normalizer normalizer, QObject* parent)
    : QObject(parent), _normalizer(std::move(normalizer)) {}

void PdfViewerTransformationController::setValue(const QTransform& matrix) {
  const QTransform normalized = _normalizer(matrix);
  const bool differs = normalized.m11() != _value.m11() || normalized.m22() != _value.m22() ||
                       normalized.dx() != _value.dx() || normalized.dy() != _value.dy();
  // Stored before the signal, so slots that read value() get the new matrix.
  _value = normalized;
  if (differs) Q_EMIT changed();
}
