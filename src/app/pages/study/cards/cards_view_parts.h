#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

struct CardsViewPalette;
class CardListModel;
class QLabel;
class QMouseEvent;
class QPainter;

// Pieces that every list of the card side panel shares: the header band,
// the round badges, labels whose colour follows the panel's palette, and
// the centred empty state.
namespace cards_view_parts {

// A band in the header's gradient with a hairline along its bottom.
class HeaderBand : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A rounded square or circle in one colour with a glyph in another.
class Badge : public QWidget {
 public:
  Badge(QWidget* parent, int side, double radius, QString glyph, bool accent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double _radius;
  QString _glyph;
  bool _accent;
};

// Its colour comes from the palette through applyTextColours.
QLabel* styledLabel(QWidget* parent, const QString& text, int pixels, int weight, bool primary);
// Gives every styled label under root its palette colour.
void applyTextColours(QWidget& root);
// The round selection control: a ring in the accent colour (muted when
// disabled), filled with a white check mark when on.
void paintSelectionControl(QPainter& painter, const QRectF& circle, bool on, bool enabled,
                           const CardsViewPalette& palette);

// A round selection control with a label after it, as a button.
class SelectionToggle : public QWidget {
 public:
  SelectionToggle(QWidget* parent, QString label, std::function<void()> onTap);
  void setState(bool on, bool enabled);
  bool isOn() const { return _on; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString _label;
  std::function<void()> _onTap;
  bool _on = false;
};

// Runs the action on the receiver whenever cards come into the list, go
// from it or the list is read anew.
void followCardList(const CardListModel& list, QObject& receiver, const std::function<void()>& action);

// A line one pixel high across its row.
QWidget* hairline(QWidget* parent, const QColor& colour);
// A badge, a title and a message, centred; the caller may add below it
// before the closing stretch.
QWidget* emptyState(QWidget* parent, const QString& objectName, const QString& glyph, const QString& title,
                    const QString& message, QWidget* below = nullptr);

}  // namespace cards_view_parts
