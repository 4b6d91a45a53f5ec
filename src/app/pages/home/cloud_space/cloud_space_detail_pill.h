#pragma once

#include <QLabel>

// A small rounded label in a colour on a faint tint of it.
class CloudSpaceDetailPill : public QLabel {
 public:
  CloudSpaceDetailPill(const QString& text, QColor colour, QWidget* parent = nullptr);
};
