/*
 * Builds the what() text once, from _message, which must be initialised first.
 */
#include "folira/pdfium/pdf_exception.h"

PdfException::PdfException(QString message)
    : _message(std::move(message)), _what(toString().toStdString()) {}

QString PdfException::toString() const { return QStringLiteral("PdfException: ") + _message; }
