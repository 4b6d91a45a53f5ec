#pragma once

#include "models/doc_card_with_detail.h"

#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QTextBrowser;

// The preview of a linked card over the whole window: a white card of
// 400 × 300 beside the tapped passage (above it when there is room) with a
// small arrow pointing at it, its contents in card order and the cards it
// links to and that link to it. A tap beside the card, or on one of its
// contents, closes it.
class HyperLinkPreviewCard : public QWidget {
 public:
  static constexpr QSizeF cardSize{400, 300};
  static constexpr QSizeF arrowSize{25, 15};
  static constexpr double screenMargin = 8;
  static constexpr int bodyMargin = 16;
  // What the body's contents may be wide: inside its margins, beside a
  // scroll bar should they need one.
  static int contentWidth();

  struct Handlers {
    // A tap beside the card, in global coordinates, after the card closed.
    std::function<void(QPointF global)> backdropTapped;
    // A linked card was chosen in the body.
    std::function<void(QString cardId)> cardChosen;
    // A content was tapped (not on a link in it), after the card closed.
    std::function<void(int contentIndex)> contentChosen;
  };

  // The body's paragraph of a content carries its index in this style
  // property; other paragraphs carry none.
  static QString contentIndexStyle(int contentIndex);

  // The card's place beside the anchor inside the area: above when there
  // is room, centred on the anchor, kept a margin inside.
  static QRectF placeCard(QRectF anchor, QRectF area, bool* below = nullptr);

  HyperLinkPreviewCard(QWidget* window, QRectF anchorGlobal, QString bodyHtml, Handlers handlers);

  QRectF cardRect() const { return _card; }
  QTextBrowser& body() const { return *_body; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The content under a tap on the body, or none on a link or between
  // contents.
  std::optional<int> _contentAt(QPoint viewportPoint) const;

  QRectF _anchor;
  QRectF _card;
  bool _below = false;
  Handlers _handlers;
  QTextBrowser* _body = nullptr;
  QPoint _bodyPress;
};
