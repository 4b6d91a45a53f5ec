#pragma once

#include "pages/study/tool_bar_helper.h"

#include <QIcon>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>

class QHBoxLayout;

// A floating tool bar of text buttons with its pointer arrow, laid over the
// window of its context beside a target rectangle (global coordinates).
// A tap on a button hands its label on; the owner then removes the bar.
class FloatingToolBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr double barHeight = 35;

  // A label shown as an icon; the label stays its name and tooltip.
  struct IconButton {
    QIcon icon;
    double width = 40;
    QString tooltip;
  };
  // How high the bar is, where it goes beside its target (the shared
  // placement by default) and which labels are icons.
  struct Geometry {
    double height = barHeight;
    std::function<ToolBarHelper::Placement(const QRectF& screen, const QRectF& target, QSizeF size)> place;
    std::map<QString, IconButton> icons;
  };

  FloatingToolBar(QWidget& context, const QStringList& labels, const QRectF& target,
                  std::function<void(const QString& label)> onTap);
  FloatingToolBar(QWidget& context, const QStringList& labels, const QRectF& target,
                  std::function<void(const QString& label)> onTap, Geometry geometry);

  const QStringList& labels() const { return _labels; }
  // Window coordinates of the bar and of the arrow.
  QRect barGeometry() const { return _bar; }
  QRect arrowGeometry() const { return _arrow; }
  bool arrowUp() const { return _arrowUp; }
  void tap(const QString& label);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QStringList _labels;
  std::function<void(const QString&)> _onTap;
  QRect _bar;
  QRect _arrow;
  bool _arrowUp = true;
};
