#pragma once

#include <QString>

#include <utility>
#include <vector>

// How far the tapes of a question face are uncovered: the tape layers of
// each block in block order, and how many of them the taps have uncovered
// so far, the first block's first.
class ReviewQuestionReveal {
 public:
  using LayersByContentId = std::vector<std::pair<QString, int>>;

  void clear();
  void addBlock(const QString& contentId, int layers);
  int total() const { return _total; }
  int revealed() const { return _revealed; }
  // One more layer uncovered; true once every layer is (at once without
  // tapes), which lets the face turn.
  bool revealNext();
  // Per block, the layers to show uncovered.
  LayersByContentId revealedByContentId() const;

 private:
  LayersByContentId _layersByContentId;
  int _total = 0;
  int _revealed = 0;
};
