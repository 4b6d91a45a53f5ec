/*
 * Judges from the text alone whether a recognition result is worth keeping, and repairs commas
 * that were read as other characters by looking at the strokes they came from. The text tests rest
 * on two regular expressions. The repair first asks whether the line holds any stroke shaped like
 * a comma, then whether the stroke at the character's relative place is one. Shape limits come
 * from the pen width for a lone stroke and from the line's median stroke height otherwise, so they
 * scale with the writing.
 */
#include "services/handwriting/beautified_handwriting_recognition_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

using Geometry = BeautifiedHandwritingStrokeGeometry;

const QString fullWidthComma = QStringLiteral("，");

// The match is unanchored, so one ideograph, Latin letter or digit anywhere is enough: "?a"
// matches, "--" does not. The local static compiles the pattern once, at the first call.
const QRegularExpression& meaningfulTextPattern() {
  static const QRegularExpression pattern(
      QStringLiteral("[\\x{4E00}-\\x{9FFF}\\x{3400}-\\x{4DBF}\\x{F900}-\\x{FAFF}A-Za-z0-9]"));
  return pattern;
}

const QRegularExpression& supportedPunctuationPattern() {
  static const QRegularExpression pattern(QStringLiteral("[,，、?？!！。；;：:]"));
  return pattern;
}

bool isCommaMark(const QString& character) {
  return character == QLatin1String(",") || character == fullWidthComma || character == QStringLiteral("、");
}

bool isCommaLookAlike(const QString& character) {
  return character == QStringLiteral("丿") || character == QStringLiteral("丶") || character == QStringLiteral("﹑") ||
         character == QStringLiteral("ノ");
}

QStringList codePointsOf(const QString& text) {
  QStringList characters;
  for (char32_t codePoint : text.toUcs4()) characters << QString::fromUcs4(&codePoint, 1);
  return characters;
}

// A stroke without a point list counts as having no points, so after a non-zero result the list
// can be dereferenced.
std::size_t pointCount(const DrawPath& stroke) { return stroke.pointList() ? stroke.pointList()->size() : 0; }

}  // namespace

bool BeautifiedHandwritingRecognitionText::_isMeaningfulRecognitionText(const QString& text) {
  const QString trimmed = text.trimmed();
  return !trimmed.isEmpty() && meaningfulTextPattern().match(trimmed).hasMatch();
}

bool BeautifiedHandwritingRecognitionText::_isSupportedPunctuationText(const QString& text) {
  return supportedPunctuationPattern().match(text.trimmed()).hasMatch();
}

bool BeautifiedHandwritingRecognitionText::_isUsableRecognitionText(const QString& text) {
  return _isMeaningfulRecognitionText(text) || _isSupportedPunctuationText(text);
}

// Real comma marks become ， whatever the strokes look like. Look-alikes are only noted in the
// first pass, because they can be genuine characters and need support from the strokes. Splitting
// by code points keeps surrogate pairs whole and makes the index a character position.
QString BeautifiedHandwritingRecognitionText::_normalizeCommaMisrecognition(const QString& text,
                                                                            const DrawPathList& line) {
  if (text.isEmpty()) return text;
  QStringList characters = codePointsOf(text);
  std::vector<qsizetype> lookAlikes;
  for (qsizetype i = 0; i < characters.size(); ++i) {
    if (isCommaMark(characters[i])) characters[i] = fullWidthComma;
    else if (isCommaLookAlike(characters[i])) lookAlikes.push_back(i);
  }
  if (!lookAlikes.empty() && _hasCommaLikeSourcePath(line)) {
    for (qsizetype i : lookAlikes) {
      // A lone look-alike needs no position test, since the line is already known to hold a
      // comma-shaped stroke.
      if (characters.size() == 1 || _isLikelyCommaCharacterPosition(i, characters.size(), line)) {
        characters[i] = fullWidthComma;
      }
    }
  }
  return characters.join(QString());
}

// The first text in the given order that contains a supported mark after normalising wins. The
// mark may be any of the pattern, not just a comma, and the text may hold other characters as
// well.
std::optional<QString> BeautifiedHandwritingRecognitionText::_selectCommaCandidateFromTexts(const QStringList& texts,
                                                                                           const DrawPathList& line) {
  if (!_hasCommaLikeSourcePath(line)) return std::nullopt;
  for (const QString& text : texts) {
    const QString normalized = _normalizeCommaMisrecognition(text.trimmed(), line);
    if (supportedPunctuationPattern().match(normalized.trimmed()).hasMatch()) return normalized;
  }
  return std::nullopt;
}

bool BeautifiedHandwritingRecognitionText::_hasCommaLikeSourcePath(const DrawPathList& line) {
  return std::any_of(line.begin(), line.end(), [&](const auto& stroke) { return _isCommaLikePath(*stroke, line); });
}

// A lone stroke has no neighbours to compare with, so the pen width sets its limits: at width 2 it
// may be 16 high and 10 wide. In a longer line the median height rules: at 40, with the same pen,
// the limits are 28.8 high and 22 wide.
bool BeautifiedHandwritingRecognitionText::_isCommaLikePath(const DrawPath& stroke, const DrawPathList& line) {
  if (pointCount(stroke) < 2) return false;
  const double sw = stroke.baseStrokeWidth;
  const auto bounds = Geometry::_resolvePathBounds(stroke);
  const double h = bounds.height(), w = bounds.width();
  if (line.size() == 1) {
    return _isCommaLikeStrokeDirection(stroke, bounds) && h <= std::max(8 * sw, 12.0) && w <= std::max(5 * sw, 8.0);
  }
  const double rep = Geometry::_resolveRepresentativePathHeight(line);
  return h <= 0.72 * rep && w <= std::max(0.55 * rep, std::max(2 * sw, 2.0)) &&
         _isCommaLikeStrokeDirection(stroke, bounds);
}

bool BeautifiedHandwritingRecognitionText::_isCommaLikeStrokeDirection(const DrawPath& stroke,
                                                                       const Geometry::_PathBounds& bounds) {
  if (pointCount(stroke) == 0) return false;
  const StrokePoint& first = stroke.pointList()->front();
  const StrokePoint& last = stroke.pointList()->back();
  const double dx = last.x - first.x, dy = last.y - first.y;
  // When the ends lie closer together than the pen width, the direction means nothing and the
  // stroke passes as a dab.
  if (std::sqrt(dx * dx + dy * dy) < std::max(stroke.baseStrokeWidth, 1.0)) return true;
  // The stroke must end lower than it began. The negated form also rejects a NaN.
  if (!(dy > 0)) return false;
  // Drift to the left is unlimited, but to the right it may reach only 45% of the width: in a box
  // 10 wide, 4 passes and 5 fails.
  return dx <= 0.45 * bounds.width();
}

// Which strokes form which character is unknown, so the index is scaled to the strokes sorted from
// the left. With 3 characters and 7 strokes, index 1 gives a share of 0.5 and picks stroke 3 of 0
// to 6.
bool BeautifiedHandwritingRecognitionText::_isLikelyCommaCharacterPosition(qsizetype index, qsizetype count,
                                                                           const DrawPathList& line) {
  if (line.empty() || count < 1) return false;
  std::vector<Geometry::_PathMetrics> metrics = Geometry::metricsOf(line);
  // The total order for doubles and the unique index together give the strict ordering that
  // std::sort requires, even with NaN.
  std::sort(metrics.begin(), metrics.end(), [](const auto& a, const auto& b) {
    if (const int c = Geometry::compareTotal(a.bounds.left, b.bounds.left)) return c < 0;
    return a.inputIndex < b.inputIndex;
  });
  const double last = double(metrics.size() - 1);
  const double share = count == 1 ? 0.0 : double(index) / double(std::max<qsizetype>(count - 1, 1));
  const auto k = std::clamp<long long>(std::llround(share * last), 0, (long long)(metrics.size() - 1));
  return _isCommaLikePath(*metrics[std::size_t(k)].path, line);
}
