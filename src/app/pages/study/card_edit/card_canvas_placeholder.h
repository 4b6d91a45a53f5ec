#pragma once

#include "database/models/doc_card_content.h"

#include <QColor>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

// The box a card canvas shows in, wherever cards appear: it turns the
// canvas size in millimetres into logical pixels, marks the selected canvas
// and reports the size it resolved to. The editor and the card lists host a
// live canvas view in it, laid out at the resolved size (a list shrinks the
// view's locked scale with the box); a painter handed to it instead is
// called at the canvas's stored size scaled down into the box.
class CardCanvasPlaceholder : public QWidget {
 public:
  static constexpr double cardCanvasScale = 72 / 25.4;
  static constexpr QRgb selectionBorderColor = 0xFF2563EB;
  static constexpr double selectionBorderWidth = 2;
  static constexpr double minimumBoxHeight = 42.33333333333333;

  // Paints the canvas in a box of the stored size, top-left at the origin.
  using ContentPainter = std::function<void(QPainter& painter, QSizeF storedSize)>;

  struct Options {
    std::optional<DocCardContent> content;
    std::optional<QSizeF> size;
    bool isSelected = false;
    std::function<void()> onTap;
    bool fillAvailableWidth = false;
    bool scaleDownToFit = false;
    double scale = cardCanvasScale;
    std::function<void(QSizeF)> onResolvedSize;
    // The card editor's background behind the canvas.
    QColor backgroundColor = QColor(0xFFF3F5F9);
  };

  explicit CardCanvasPlaceholder(Options options, QWidget* parent = nullptr);

  // The live view, laid out at the resolved size (it is never scaled).
  void setChild(QWidget* child);
  QWidget* child() const { return _child; }
  void setContentPainter(ContentPainter painter);
  void setOptions(Options options);
  const Options& options() const { return _options; }

  // Logical pixels; maxWidth may be infinite.
  static QSizeF resolveStoredSize(const Options& options, double maxWidth);
  static QSizeF resolveSize(const Options& options, double maxWidth);
  QSizeF resolvedSize() const { return resolveSize(_options, width()); }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QRectF _boxRect() const;
  void _layoutChild();
  void _scheduleResolvedSizeReport();

  Options _options;
  QPointer<QWidget> _child;
  QWidget* _selectionMark = nullptr;
  ContentPainter _contentPainter;
  bool _reportScheduled = false;
};
