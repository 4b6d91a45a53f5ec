#pragma once

#include <QColor>
#include <QString>

#include <functional>

class QHBoxLayout;
class QLabel;
class QWidget;

// Pieces the import dialogs share: icon glyph labels and the title row with
// its close button.
class ImportDialogParts {
 public:
  static QLabel* iconLabel(char32_t icon, const QColor& color, int pixelSize, QWidget* parent);
  // Icon, title and a close button (tooltip "取消", object name
  // "closeButton") that calls onClose.
  static QHBoxLayout* titleRow(QWidget* card, char32_t icon, const QColor& iconColor, const QString& title,
                               std::function<void()> onClose);
};
