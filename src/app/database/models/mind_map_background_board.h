#pragma once

#include "toolkit/json/json.h"

#include <QDateTime>
#include <QPointF>
#include <QRectF>

#include <optional>

// A coloured rectangle drawn behind mind-map nodes to group them.
struct MindMapBackgroundBoard {
  QString id;
  QString studySetId;
  QString mindMapId;
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  quint32 fillColor = 0;
  // None draws no border.
  std::optional<quint32> borderColor;
  qint64 sortIndex = 0;
  QDateTime creationTime = QDateTime::currentDateTime();
  // Runtime state of the view, never stored.
  bool isSelected = false;
  qint64 coordinateUnitVersion = 1;

  tk::Json toMap() const;
  static MindMapBackgroundBoard fromMap(const tk::Json& map);

  QRectF rect() const;
  bool contains(const QPointF& point) const;
  void setRect(const QRectF& rect);
};
