#pragma once

#include <QWidget>

class QVBoxLayout;

// A rounded card on the surface colour with an outline, casting a soft
// shadow in the light theme only. Rows go into its column.
class SettingsSurfaceCard : public QWidget {
 public:
  explicit SettingsSurfaceCard(QWidget* parent = nullptr);

  QVBoxLayout* column() const { return _column; }
  // Adds the rows with a divider between every two.
  void addRows(const std::vector<QWidget*>& rows);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* _column;
};

// A one-pixel line in the palette's divider colour.
class SettingsDivider : public QWidget {
 public:
  explicit SettingsDivider(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
