/*
 * Counts taps against the summed tape layers of all added blocks and spreads that single count
 * over the blocks in order on demand.
 */
#include "controllers/review_question_reveal.h"

#include <algorithm>

void ReviewQuestionReveal::clear() {
  _layersByContentId.clear();
  _total = 0;
  _revealed = 0;
}

void ReviewQuestionReveal::addBlock(const QString& contentId, int layers) {
  _layersByContentId.emplace_back(contentId, layers);
  _total += layers;
}

bool ReviewQuestionReveal::revealNext() {
  if (_total <= 0) return true;
  if (_revealed < _total) ++_revealed;
  return _revealed >= _total;
}

ReviewQuestionReveal::LayersByContentId ReviewQuestionReveal::revealedByContentId() const {
  LayersByContentId shown;
  int remainder = _revealed;
  for (const auto& [contentId, layers] : _layersByContentId) {
    // With layers 2 and 3 and three taps, the blocks get 2 and 1.
    const int uncovered = std::clamp(remainder, 0, std::max(0, layers));
    shown.emplace_back(contentId, uncovered);
    remainder -= uncovered;
  }
  return shown;
}
