#pragma once

#include "toolkit/json/json.h"

#include <QString>

// Makes a text safe to store or upload as a diagnostic: credentials, phone
// numbers, verification codes and paths under user or system folders become
// fixed markers, and long texts are cut. Lengths count UTF-16 code units.
class DiagnosticSanitizer {
 public:
  static QString sanitizeText(const QString& text, int maxLength);
  // The first maxLength characters and "...<truncated>"; empty for a
  // maximum of 0 or less.
  static QString truncate(const QString& text, int maxLength);
  static QString sanitizeErrorMessage(const QString& text);
  static QString sanitizeStackTrace(const QString& text);
  // A copy whose JSON text fits the upload limit as far as cutting the
  // breadcrumbs, the error message and the stack trace can make it fit.
  static tk::Json shrinkProperties(const tk::Json& properties);

  // Every text of a JSON value, at any depth, sanitised to maxLength.
  static tk::Json sanitizeJsonTexts(const tk::Json& value, int maxLength);
};
