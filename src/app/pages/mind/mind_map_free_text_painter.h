#pragma once

#include "database/models/mind_map_free_text.h"

#include <QPainter>

#include <memory>
#include <vector>

// The free texts on top of the nodes, each cut to its rectangle; one being
// edited is left to its editor.
class MindMapFreeTextPainter {
 public:
  explicit MindMapFreeTextPainter(const std::vector<std::shared_ptr<MindMapFreeText>>& freeTexts)
      : _freeTexts(freeTexts) {}
  void paint(QPainter& canvas) const;

 private:
  const std::vector<std::shared_ptr<MindMapFreeText>>& _freeTexts;
};
