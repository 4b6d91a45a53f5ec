#pragma once

#include "database/models/hyper_link.h"
#include "models/doc_card_with_detail.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

class HyperLinkController;
class PdfCardController;
class PdfLayoutController;
class PdfViewerController;
class QWidget;

// What a tap on a linked passage of a page does for the tools that take
// taps: it finds the link under the tap and shows the preview of its
// target card beside the passage. Previews opened from a preview stack over
// it; a tap beside the top one closes it and, on the same link, asks for
// the selected-link bar, on another link opens that link's card instead.
class ToolHyperLinkPreview {
 public:
  struct Hit {
    std::shared_ptr<HyperLink> link;
    QRectF globalRect;
  };

  // The stores come from the container; without the card store a tap on a
  // link only tells that cards cannot be shown yet. The layout controller knows the study set's folder, where the
  // pictures of picture contents lie.
  ToolHyperLinkPreview();
  ToolHyperLinkPreview(std::shared_ptr<HyperLinkController> links, std::shared_ptr<PdfCardController> cards,
                       std::shared_ptr<PdfLayoutController> layout = nullptr);

  // True when a link whose card exists was tapped and its preview shows,
  // or a link was tapped while there is no card store (a notice shows).
  bool handleTapIfHyperLink(QWidget* context, const QString& filePathName, QPointF global,
                            PdfViewerController& controller);
  // A rectangle holds the points of its left and top edges, not those of its
  // right and bottom edges.
  std::optional<Hit> findClickedHyperLink(const QString& filePathName, QPointF global,
                                          PdfViewerController& controller) const;
  void showCardWhenClickLink(QWidget* context, QRectF anchorGlobal, const QString& filePathName,
                             PdfViewerController& controller, std::shared_ptr<DocCardWithDetail> card,
                             std::shared_ptr<HyperLink> link);
  // The preview body of a card: its contents, then the cards it links to
  // and the cards that link to it. A picture content shows its picture
  // whole within the card's width.
  QString previewHtml(const DocCardWithDetail& card) const;

  // Called with the link of a closed preview when it was tapped again, while
  // the view that sent the tap lives.
  std::function<void(std::shared_ptr<HyperLink> link, QWidget* context, QRectF globalRect,
                     PdfViewerController& viewer)>
      showSelectedLinkBar;

 private:
  std::shared_ptr<DocCardWithDetail> _cardOf(const QString& cardId) const;
  // The picture of a content scaled down to the body's width, or the
  // missing-picture text when it has none or its file cannot be read.
  QString _pictureHtml(const DocCardContent& content) const;

  std::shared_ptr<HyperLinkController> _links;
  std::shared_ptr<PdfCardController> _cards;
  std::shared_ptr<PdfLayoutController> _layout;
};
