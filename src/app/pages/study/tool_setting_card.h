#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// A rounded box in the tool-setting card colour that groups controls of a
// tool setting panel.
class ToolSettingCard : public QWidget {
 public:
  static constexpr double cornerRadius = 12;

  // Holds content with a small inner margin.
  explicit ToolSettingCard(QWidget* content, QWidget* parent = nullptr);

  static void paintCard(QWidget& widget);
  // The small bold title over a group of a panel.
  static QLabel* sectionLabel(const QString& text, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
