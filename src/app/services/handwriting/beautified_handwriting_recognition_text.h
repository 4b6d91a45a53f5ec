#pragma once

#include "database/models/draw_path.h"
#include "services/handwriting/beautified_handwriting_stroke_geometry.h"

#include <QString>
#include <QStringList>

#include <optional>

// Which recognised texts are worth keeping, and the correction of commas
// that the recogniser reads as look-alike characters (丿 丶 ﹑ ノ) where
// the line holds a comma-shaped stroke.
struct BeautifiedHandwritingRecognitionText {
  static bool _isMeaningfulRecognitionText(const QString& text);
  static bool _isSupportedPunctuationText(const QString& text);
  static bool _isUsableRecognitionText(const QString& text);

  static QString _normalizeCommaMisrecognition(const QString& text, const DrawPathList& line);
  static std::optional<QString> _selectCommaCandidateFromTexts(const QStringList& texts, const DrawPathList& line);
  static bool _hasCommaLikeSourcePath(const DrawPathList& line);
  static bool _isCommaLikePath(const DrawPath& stroke, const DrawPathList& line);
  static bool _isCommaLikeStrokeDirection(const DrawPath& stroke,
                                          const BeautifiedHandwritingStrokeGeometry::_PathBounds& bounds);
  static bool _isLikelyCommaCharacterPosition(qsizetype index, qsizetype count, const DrawPathList& line);
};
