#pragma once

#include "pages/home/home_dialog.h"

#include <QColor>

class QPushButton;
class QScrollArea;

// The frame of a cloud space dialog: the space's icon on its tint, the
// title, the subtitle, a close button, and below them the content in a
// vertically scrolling area; as wide as the window allows up to maxWidth,
// with narrower insets and text scaled by compactTextScale below 600
// logical pixels.
class CloudSpaceDialogFrame : public HomeDialog {
 public:
  static constexpr int compactBelowWidth = 600;

  CloudSpaceDialogFrame(char32_t icon, QColor accent, const QString& title, const QString& subtitle, int maxWidth,
                        double compactTextScale, QWidget* parent = nullptr);

  // Replaces what the scrolling area shows.
  void setContent(QWidget* content);
  QWidget* content() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // The close button's icon follows the theme too.
  void restyle() override;

 private:
  double _compactTextScale;
  QScrollArea* _scroll;
  QPushButton* _close;
};
