#pragma once

#include <QString>

// `none` draws no annotations; `annotationAndForms` draws annotations and
// interactive form fields, which is what page rendering always uses.
enum class PdfAnnotationRenderingMode { none, annotationAndForms };

QString toString(PdfAnnotationRenderingMode mode);
