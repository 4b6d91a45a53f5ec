/*
 * Spells a destination as one line of text, with an absent parameter written as null so that the
 * later ones keep their places.
 */
#include "folira/pdfium/pdf_dest.h"

#include "folira/pdfium/pdf_number_text.h"

#include <QStringList>

QString PdfDest::toString() const {
  QStringList values;
  for (const std::optional<double>& param : params)
    values << (param ? pdfNumberText(*param) : QStringLiteral("null"));
  return QStringLiteral("PdfDest{pageNumber: %1, command: %2, params: [%3]}")
      .arg(pageNumber)
      .arg(::toString(command), values.join(QStringLiteral(", ")));
}
