#pragma once

#include <QColor>
#include <QIcon>

#include <functional>

class QPainter;

// The line icons of the workspace, drawn in one colour at any size.
enum class StudyDetailIcon {
  home,
  eye,
  eyeOff,
  lock,
  unlock,
  more,
  layers,
  plus,
  close,
  dragHandle,
  pen,
  hand,
  search,
  addDocument,
  arrowDown,
  play,
  pause,
  refresh,
  timer,
  upload,
  tree,
  magicWand,
  palette,
  textFields,
  deleteOutline,
};

QIcon studyDetailIcon(StudyDetailIcon icon, const QColor& color, int size = 24);
// An icon drawn on a 24 x 24 grid with a round 1.8-unit pen of the colour,
// at 1x and 2x.
QIcon drawnLineIcon(const QColor& color, int size, const std::function<void(QPainter&)>& draw);
