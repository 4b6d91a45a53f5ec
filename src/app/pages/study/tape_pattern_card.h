#pragma once

#include "database/models/e_texture_style.h"

#include <QAbstractButton>
#include <QColor>

#include <functional>

// One pattern look of the tape panel: its thumbnail cropped to fill the
// card; the current pattern has a 2-pixel accent frame, the others a thin
// one in the tool-setting border colour.
class TapePatternCard : public QAbstractButton {
 public:
  static QString thumbnailOf(ETextureStyle style);

  TapePatternCard(ETextureStyle style, QColor accent, std::function<bool()> isCurrent, QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ETextureStyle _style;
  QColor _accent;
  std::function<bool()> _isCurrent;
  QImage _thumbnail;
};
