#include "plugin/character_segmentation.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

// Gap below which two strokes still belong to one segment, as a share of
// the line's height.
constexpr double joinGapShare = 0.05;
// Characters are about square: a wider join is scored down.
constexpr double widestAspect = 1.3;
// Joins wider than this are not asked about: no character is that wide.
constexpr double widestJoinAspect = 2.0;
// A character is boxed with at least this share of the line's height, so a
// dot or a comma keeps its small size.
constexpr double smallestBoxShare = 0.5;
constexpr double boxFill = 0.8;

struct StrokeSpan {
  double left;
  double right;
  std::size_t index;
};

double aspectPrior(const QRectF& bounds, double lineHeight) {
  const double aspect = bounds.width() / std::max(lineHeight, 1.0);
  return aspect > widestAspect ? widestAspect - aspect : 0.0;
}

CharacterStrokes joined(const std::vector<CharacterStrokes>& segments, std::size_t from, std::size_t to) {
  CharacterStrokes character;
  for (std::size_t i = from; i < to; ++i) character.insert(character.end(), segments[i].begin(), segments[i].end());
  return character;
}

}  // namespace

QRectF CharacterSegmentation::boundsOf(const CharacterStrokes& strokes) {
  double left = std::numeric_limits<double>::infinity(), top = left;
  double right = -left, bottom = -left;
  for (const RecognitionStroke& stroke : strokes) {
    for (const RecognitionPoint& point : stroke) {
      left = std::min(left, double(point.x));
      right = std::max(right, double(point.x));
      top = std::min(top, double(point.y));
      bottom = std::max(bottom, double(point.y));
    }
  }
  if (left > right) return {};
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

std::vector<CharacterStrokes> CharacterSegmentation::primitiveSegments(const CharacterStrokes& line) {
  const double joinGap = joinGapShare * std::max(boundsOf(line).height(), 1.0);
  std::vector<StrokeSpan> spans;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const QRectF bounds = boundsOf({line[i]});
    spans.push_back({bounds.left(), bounds.right(), i});
  }
  std::stable_sort(spans.begin(), spans.end(), [](const StrokeSpan& a, const StrokeSpan& b) { return a.left < b.left; });
  std::vector<std::vector<std::size_t>> groups;
  double groupRight = -std::numeric_limits<double>::infinity();
  for (const StrokeSpan& span : spans) {
    if (groups.empty() || span.left > groupRight + joinGap) {
      groups.push_back({});
      groupRight = span.right;
    }
    groups.back().push_back(span.index);
    groupRight = std::max(groupRight, span.right);
  }
  std::vector<CharacterStrokes> segments;
  for (std::vector<std::size_t>& group : groups) {
    std::sort(group.begin(), group.end());
    CharacterStrokes& segment = segments.emplace_back();
    for (std::size_t index : group) segment.push_back(line[index]);
  }
  return segments;
}

std::vector<RecognitionResult> CharacterSegmentation::recognize(const CharacterStrokes& line,
                                                                const CharacterClassifier& classify) {
  const std::vector<CharacterStrokes> segments = primitiveSegments(line);
  const double lineHeight = std::max(boundsOf(line).height(), 1.0);
  const std::size_t count = segments.size();
  // best[i]: the highest total score of the first i segments read as
  // characters; the last character of that reading starts at start[i].
  std::vector<double> best(count + 1, -std::numeric_limits<double>::infinity());
  std::vector<std::size_t> start(count + 1, 0);
  // The candidates of the character of `size` segments that ends at `end`.
  std::vector<std::array<RecognitionResult, maxJoinedSegments + 1>> candidatesOf(count + 1);
  best[0] = 0;
  for (std::size_t end = 1; end <= count; ++end) {
    for (std::size_t size = 1; size <= std::min<std::size_t>(maxJoinedSegments, end); ++size) {
      const std::size_t from = end - size;
      const CharacterStrokes character = joined(segments, from, end);
      // Longer joins are wider still.
      if (size > 1 && boundsOf(character).width() > widestJoinAspect * lineHeight) break;
      const ClassifiedCharacter classified = classify(normalizedToBox(character, lineHeight));
      if (classified.texts.isEmpty()) continue;
      const double total = best[from] + classified.score + aspectPrior(boundsOf(character), lineHeight);
      candidatesOf[end][size] = classified.texts;
      if (total > best[end]) {
        best[end] = total;
        start[end] = from;
      }
    }
  }
  std::vector<RecognitionResult> results;
  if (count == 0 || best[count] == -std::numeric_limits<double>::infinity()) return results;
  for (std::size_t end = count; end > 0; end = start[end]) results.push_back(candidatesOf[end][end - start[end]]);
  std::reverse(results.begin(), results.end());
  return results;
}

CharacterStrokes CharacterSegmentation::normalizedToBox(const CharacterStrokes& character, double lineHeight) {
  const QRectF bounds = boundsOf(character);
  const double side = std::max({bounds.width(), bounds.height(), smallestBoxShare * lineHeight, 1.0});
  const double scale = boxFill * boxSide / side;
  const QPointF centre = bounds.center();
  CharacterStrokes boxed;
  for (const RecognitionStroke& stroke : character) {
    RecognitionStroke& scaled = boxed.emplace_back();
    for (const RecognitionPoint& point : stroke) {
      scaled.push_back({float(boxSide / 2.0 + (point.x - centre.x()) * scale),
                        float(boxSide / 2.0 + (point.y - centre.y()) * scale), point.pressure});
    }
  }
  return boxed;
}
