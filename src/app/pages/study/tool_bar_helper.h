#pragma once

#include <QColor>
#include <QIcon>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <vector>

class QHBoxLayout;
class QPainter;
class QWidget;
class QPushButton;

// The small floating tool bars next to a selection, everywhere in the
// application: their sizes, their placement beside the target with a
// pointer arrow, their buttons and the theme colours of the bars and of
// the tool-setting popovers. Dark means the context's palette is dark.
// Positions are global logical pixels; the screen is the context's window.
class ToolBarHelper {
 public:
  struct Placement {
    // The bar lies below its target.
    bool arrowUp = true;
    QPointF barTopLeft;
    QPointF arrowTopLeft;
  };

  static constexpr double defaultButtonHeight = 30;
  static constexpr double arrowWidth = 16;
  static constexpr double arrowHeight = 8;
  static constexpr double targetGap = 5;
  static constexpr double screenInset = 8;
  static constexpr double cornerRadius = 20;
  static constexpr double buttonCornerRadius = 5;
  // The radius of a floating bar's rounded ends.
  static double barEndRadius(double barHeight);

  static QColor toolbarBackgroundColor(const QWidget& context);
  static QColor toolbarBorderColor(const QWidget& context);
  static QColor toolbarDividerColor(const QWidget& context);
  static QColor toolbarArrowBorderColor(const QWidget& context);
  static QColor toolSettingSurfaceColor(const QWidget& context);
  static QColor toolSettingBorderColor(const QWidget& context);
  static QColor toolSettingCardColor(const QWidget& context);
  static QColor toolSettingAccentColor(const QWidget& context);
  // The labels of a panel's choices that are not current: dark blue, or the
  // accent in the dark theme, where dark blue would vanish.
  static QColor toolSettingLabelColor(const QWidget& context);

  // A text button; the rounded ends follow the bar's ends.
  static QPushButton* buildToolBarButton(const QString& label, QWidget& context, bool rightRounded,
                                         std::function<void()> onTap, bool leftRounded,
                                         double height = defaultButtonHeight, std::optional<double> width = {});
  // A square button with a 16-pixel disc of the colour.
  static QPushButton* buildToolBarColorButton(const QColor& color, QWidget& context, bool rightRounded,
                                              std::function<void()> onTap, bool leftRounded,
                                              double height = defaultButtonHeight);
  static QPushButton* buildIconButton(QWidget& context, bool rightRounded, const QIcon& icon,
                                      std::function<void()> onTap, bool leftRounded,
                                      double height = defaultButtonHeight, std::optional<double> width = {});
  static QWidget* buildVerticalDivider(QWidget& context);

  static double estimateToolBarTextButtonWidth(const QString& label, std::optional<double> width = {});
  static double estimateToolBarWidth(const std::vector<double>& widths);
  // screen is the area the bar must stay in, with its insets already taken
  // off at the top and bottom.
  static Placement calculateToolBarPos(const QRectF& screen, const QRectF& target, QSizeF barSize,
                                       double arrowHeight = ToolBarHelper::arrowHeight, bool arrowUpDefault = true,
                                       double arrowWidth = ToolBarHelper::arrowWidth);
  // Beside the first anchor of a text range, on the side away from the
  // second: below it when the first comes later in reading order.
  static Placement calculateTextExtractToolBarPos(const QRectF& screen, QPointF first, QPointF second,
                                                  QSizeF barSize, double lineHeight, double padding = 10);
  // Where a bar's overlay lies in its window: the bar, its arrow, and the
  // overlay around both with room for their outline.
  struct OverlayRects {
    QRect overlay;
    QRect bar;
    QRect arrow;
  };
  static OverlayRects overlayRectsIn(const QWidget& window, QSizeF barSize, const Placement& placement);
  // Places a bar's overlay in its window and gives it the row its buttons
  // go in, cut to the bar's rounded ends.
  struct OverlayRow {
    OverlayRects rects;
    QHBoxLayout* buttons;
  };
  static OverlayRow layOverlayRow(QWidget& overlay, const QWidget& window, QSizeF barSize,
                                  const Placement& placement);

  // The bar's rounded surface and its arrow, in the painter's coordinates.
  static void paintToolbarSurface(QPainter& painter, const QWidget& context, const QRectF& bar, const QRectF& arrow,
                                  bool arrowUp);
  // The screen of a context: its window's rectangle in global coordinates.
  static QRectF screenOf(const QWidget& context);
};
