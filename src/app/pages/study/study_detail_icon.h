#pragma once

#include <QColor>
#include <QIcon>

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
};

QIcon studyDetailIcon(StudyDetailIcon icon, const QColor& color, int size = 24);
