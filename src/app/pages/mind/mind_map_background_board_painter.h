#pragma once

#include "database/models/mind_map_background_board.h"

#include <QPainter>

#include <memory>
#include <vector>

// The background boards, lowest sort index first, with the selected one's
// outline and corner handles.
class MindMapBackgroundBoardPainter {
 public:
  static constexpr double cornerRadius = 12;

  explicit MindMapBackgroundBoardPainter(const std::vector<std::shared_ptr<MindMapBackgroundBoard>>& boards)
      : _boards(boards) {}
  void paint(QPainter& canvas) const;

 private:
  const std::vector<std::shared_ptr<MindMapBackgroundBoard>>& _boards;
};
