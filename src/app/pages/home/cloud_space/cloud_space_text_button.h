#pragma once

#include <QColor>
#include <QPushButton>

// A text button of the cloud space dialogs in one colour, with the icon
// before the label when there is one; compact ones pad tightly, as every
// list action does.
class CloudSpaceTextButton : public QPushButton {
 public:
  CloudSpaceTextButton(const QString& label, QColor colour, bool compact = true, int fontSize = 16,
                       char32_t icon = 0, QWidget* parent = nullptr);
};
