#pragma once

#include "plugin/recognition_request.h"
#include "plugin/recognizer_backend.h"

#include <QRectF>

#include <functional>
#include <vector>

// The candidates of one character and the recogniser's score of the best.
struct ClassifiedCharacter {
  RecognitionResult texts;
  double score = 0;
};

using CharacterStrokes = std::vector<RecognitionStroke>;
using CharacterClassifier = std::function<ClassifiedCharacter(const CharacterStrokes& character)>;

// Splits one written line into characters for a recogniser that reads one
// character at a time: strokes that overlap horizontally form primitive
// segments, and up to three neighbouring segments are joined where the
// recogniser scores the join higher (dynamic programming over the line).
class CharacterSegmentation {
 public:
  static constexpr int maxJoinedSegments = 3;
  // Side of the square box that each character is scaled into.
  static constexpr int boxSide = 1000;

  // Segments from left to right; the strokes of each keep their line order.
  static std::vector<CharacterStrokes> primitiveSegments(const CharacterStrokes& line);
  // One result per character, from left to right.
  static std::vector<RecognitionResult> recognize(const CharacterStrokes& line, const CharacterClassifier& classify);
  // The character scaled and centred into the square box, keeping its
  // aspect; a small mark is not blown up beyond its size in the line.
  static CharacterStrokes normalizedToBox(const CharacterStrokes& character, double lineHeight);

  static QRectF boundsOf(const CharacterStrokes& strokes);
};
