/*
 * Turns a tap on a page into a preview of the card a link there points to, and builds that
 * preview's HTML. The tap is mapped from the screen to the page's default coordinates and matched
 * against the document's link rectangles; the link's card id is then looked up in the card store
 * and a preview card is created on the window. The preview's handlers run the same lookup and
 * display steps again through a shared copy of the tool. The HTML carries what those handlers
 * need: card ids in its anchors and content indexes in its paragraphs.
 */
#include "pages/study/state_machine/tool_hyper_link_preview.h"

#include "controllers/hyper_link_controller.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/pdf_layout_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "folira/widgets/rect_ext.h"
#include "base/registered_controller.h"
#include "pages/study/document_toolbar.h"
#include "pages/study/hyper_link_preview_card.h"
#include "pages/study/state_machine/hyper_link_text_spans.h"
#include "pages/study/study_detail_notice.h"
#include "toolkit/async/detach.h"
#include "toolkit/di/container.h"
#include "utils/study_set_file_path_resolver.h"

#include <QImageReader>
#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace {

// Takes raw text and escapes it here, so callers must not escape it first. Both values go into one
// arg call, so a "%2" inside a card id is not taken for a placeholder.
QString linkAnchor(const QString& cardId, const QString& text) {
  return QStringLiteral("<a href=\"card:%1\" style=\"color:#1E63D6; text-decoration: underline dotted;\">%2</a>")
      .arg(cardId.toHtmlEscaped(), text.toHtmlEscaped());
}

// The entries must already be HTML, such as the results of linkAnchor, because they are inserted
// unescaped. An empty list gives an empty string, which drops the heading too.
QString listHtml(const QString& heading, const QStringList& entries) {
  if (entries.isEmpty()) return {};
  QString html = QStringLiteral("<p style=\"font-size:16px; margin-top:12px;\">%1</p>").arg(heading);
  for (const QString& entry : entries)
    html += QStringLiteral("<p style=\"font-size:16px; margin-left:16px;\">%1</p>").arg(entry);
  return html;
}

// Both the text shown and the marker by which previewHtml recognises a missing picture and centres
// it.
const QString missingPictureText = QStringLiteral("图片丢失");

}  // namespace

ToolHyperLinkPreview::ToolHyperLinkPreview()
    : ToolHyperLinkPreview(registeredController<HyperLinkController>(), registeredController<PdfCardController>(),
                           registeredController<PdfLayoutController>()) {}

ToolHyperLinkPreview::ToolHyperLinkPreview(std::shared_ptr<HyperLinkController> links,
                                           std::shared_ptr<PdfCardController> cards,
                                           std::shared_ptr<PdfLayoutController> layout)
    : _links(std::move(links)), _cards(std::move(cards)), _layout(std::move(layout)) {}

// Null stands for a missing card store as well as for an unknown id, so callers need a single
// check.
std::shared_ptr<DocCardWithDetail> ToolHyperLinkPreview::_cardOf(const QString& cardId) const {
  if (!_cards) return nullptr;
  const auto found = _cards->cardMap().find(cardId);
  return found == _cards->cardMap().end() ? nullptr : found->second;
}

// Any coordinate step that yields nothing ends the search without a hit. The page number found on
// the way, onPage->second, is used again for the page test and for mapping the rectangle back to
// the screen.
std::optional<ToolHyperLinkPreview::Hit> ToolHyperLinkPreview::findClickedHyperLink(
    const QString& filePathName, QPointF global, PdfViewerController& controller) const {
  if (!_links || !controller.isReady()) return std::nullopt;
  const auto links = _links->getHyperLinks(filePathName);
  if (links.empty()) return std::nullopt;
  const auto document = controller.globalToDocument(global);
  if (!document) return std::nullopt;
  const auto onPage = controller.documentToCurrent2(*document);
  if (!onPage) return std::nullopt;
  const auto point = controller.currentToDefault(onPage->first, onPage->second);
  if (!point) return std::nullopt;
  // Where links overlap, the first match in the store's order wins.
  for (const auto& link : links) {
    for (const HyperLinkRectInfo& info : link->pos) {
      if (info.pageNumber != onPage->second || !RectExt::containsPoint(info.rect, *point)) continue;
      // The stored rectangle is in default page coordinates, while the preview is anchored on the
      // screen. If a corner cannot be mapped back, the search ends here and later links are not
      // tried.
      const auto topLeft = controller.documentToGlobal(controller.defaultToDocument(info.rect.topLeft(), onPage->second));
      const auto bottomRight =
          controller.documentToGlobal(controller.defaultToDocument(info.rect.bottomRight(), onPage->second));
      if (!topLeft || !bottomRight) return std::nullopt;
      // The rectangle is that of the one piece tapped, not of the whole passage when a link has
      // several.
      return Hit{link, QRectF(*topLeft, *bottomRight)};
    }
  }
  return std::nullopt;
}

bool ToolHyperLinkPreview::handleTapIfHyperLink(QWidget* context, const QString& filePathName, QPointF global,
                                                PdfViewerController& controller) {
  // Looked up before the card store is checked, so a tap beside every link returns false even when
  // there is no store.
  const auto hit = findClickedHyperLink(filePathName, global, controller);
  if (!hit) return false;
  if (!_cards) {
    // The cards come with their own subsystem; until it is there a link
    // leads nowhere, and the tap says so rather than doing something else.
    if (context && context->window()) StudyDetailNotice::show(*context->window(), DocumentToolbar::unavailableAction);
    return true;
  }
  const auto card = _cardOf(hit->link->linkCardId);
  // A link whose card is not in the store counts as no link at all.
  if (!card) return false;
  showCardWhenClickLink(context, hit->globalRect, filePathName, controller, card, hit->link);
  return true;
}

// The handlers keep the copy of the tool made here, so a showSelectedLinkBar set on the original
// afterwards does not reach previews already open.
void ToolHyperLinkPreview::showCardWhenClickLink(QWidget* context, QRectF anchorGlobal, const QString& filePathName,
                                                 PdfViewerController& controller,
                                                 std::shared_ptr<DocCardWithDetail> card,
                                                 std::shared_ptr<HyperLink> link) {
  if (!context) return;
  QWidget* window = context->window();
  // The viewer is only used while the view that sent the tap lives.
  PdfViewerController* viewer = &controller;
  // Becomes null when the view is destroyed. The handlers that use the raw viewer pointer must
  // check it first.
  const QPointer<QWidget> alive(context);
  // The preview may stay open after the tool that opened it was left.
  const auto self = std::make_shared<ToolHyperLinkPreview>(*this);
  HyperLinkPreviewCard::Handlers handlers;
  handlers.backdropTapped = [self, alive, filePathName, viewer, anchorGlobal, link](QPointF global) {
    if (!alive) return;
    const auto hit = self->findClickedHyperLink(filePathName, global, *viewer);
    if (!hit) return;
    const auto target = self->_cardOf(hit->link->linkCardId);
    if (!target) return;
    // Compares the shared objects, not their ids.
    if (hit->link == link) {
      if (self->showSelectedLinkBar) self->showSelectedLinkBar(hit->link, alive, hit->globalRect, *viewer);
      return;
    }
    // Keeps the first anchor rather than the rectangle just hit, so the previews of one chain
    // share a position.
    self->showCardWhenClickLink(alive, anchorGlobal, filePathName, *viewer, target, hit->link);
  };
  // Passes the originally tapped link on, so after following cards a tap on the original passage
  // still counts as the same link.
  handlers.cardChosen = [self, alive, anchorGlobal, filePathName, viewer, link](QString cardId) {
    if (const auto chosen = self->_cardOf(cardId); chosen && alive)
      self->showCardWhenClickLink(alive, anchorGlobal, filePathName, *viewer, chosen, link);
  };
  // The index is the one previewHtml wrote into the paragraph and counts card->contents in order.
  // The captured card keeps those contents alive while the preview is open.
  handlers.contentChosen = [self, card](int index) {
    if (!self->_cards || index >= int(card->contents.size())) return;
    tk::detach(self->_cards->focusOnCardContentAsync(card, card->contents[std::size_t(index)]),
               QStringLiteral("showing a card content"));
  };
  new HyperLinkPreviewCard(window, anchorGlobal, previewHtml(*card), std::move(handlers));
}

QString ToolHyperLinkPreview::previewHtml(const DocCardWithDetail& card) const {
  // Without a link store every id resolves to null, so both card lists stay empty and their
  // headings disappear.
  const auto linkOf = [this](const QString& id) { return _links ? _links->getHyperLink(id) : nullptr; };
  QStringList contents;
  for (const auto& entry : card.contents) {
    const DocCardContent& content = entry->content;
    // Each content adds exactly one paragraph, so the number added so far is this content's
    // position in card.contents.
    const int index = int(contents.size());
    QString html;
    if (content.type == EPickType::textExtract) {
      for (const auto& span : HyperLinkTextSpans::spansOf(content, linkOf))
        html += span.link ? linkAnchor(span.link->linkCardId, span.text) : span.text.toHtmlEscaped();
    } else {
      html = _pictureHtml(content);
    }
    const bool missingPicture = html == missingPictureText;
    // One paragraph a content, so that a tap finds its content by it.
    contents << QStringLiteral("<p align=\"%1\" style=\"font-size:16px; margin:4px 0; %2\">%3</p>")
                    .arg(missingPicture ? QStringLiteral("center") : QStringLiteral("left"),
                         HyperLinkPreviewCard::contentIndexStyle(index), html);
  }
  QString body = contents.join(QStringLiteral("<hr/>"));
  // A card without a title is listed under the text of the link that leads to it.
  const auto entryFor = [&](const std::shared_ptr<DocCardWithDetail>& target, const HyperLink& link) {
    const QString title = target->card.titleText();
    return linkAnchor(target->card.id, title.isEmpty() ? link.text : title);
  };
  // Links or cards that cannot be found are skipped. Duplicates stay: two links to one card list
  // it twice.
  QStringList linkedTo;
  for (const auto& entry : card.contents)
    for (const QString& id : entry->content.includeHyperLinks)
      if (const auto link = linkOf(id))
        if (const auto target = _cardOf(link->linkCardId)) linkedTo << entryFor(target, *link);
  // Walks backwards from the ids in linkBy to each link, to the contents that contain it, and to
  // the cards holding those contents.
  QStringList linkingHere;
  for (const QString& id : card.card.linkBy) {
    const auto link = linkOf(id);
    if (!link || !_cards) continue;
    for (const QString& contentId : link->containerCardContents) {
      const auto content = _cards->contentMap().find(contentId);
      if (content == _cards->contentMap().end()) continue;
      if (const auto holder = _cardOf(content->second->content.cardId)) linkingHere << entryFor(holder, *link);
    }
  }
  return body + listHtml(QStringLiteral("我引用的卡片:"), linkedTo) +
         listHtml(QStringLiteral("引用我的卡片:"), linkingHere);
}

QString ToolHyperLinkPreview::_pictureHtml(const DocCardContent& content) const {
  const auto& folder = _layout ? _layout->directory() : std::nullopt;
  // A name that leads out of the set's folder shows as missing: a synced
  // row must not show whatever file of the user it names.
  const auto path = folder ? StudySetFilePathResolver::resolveInside(content.extractPicture, *folder) : std::nullopt;
  // Only the header is read here; the body decodes the file once it shows.
  const QSize size = path ? QImageReader(*path).size() : QSize();
  // A missing folder, a rejected name and an unreadable file all arrive here as an empty size.
  // Past this line the path is set and the width is not zero, which the division below relies on.
  if (size.isEmpty()) return missingPictureText;
  // Shrinks but never enlarges: with a content width of 300, a 1200 by 800 picture becomes 300 by
  // 200, and a 100 by 50 one keeps its size.
  const int width = std::min(size.width(), HyperLinkPreviewCard::contentWidth());
  return QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%3\"/>")
      .arg(QUrl::fromLocalFile(*path).toString(QUrl::FullyEncoded).toHtmlEscaped())
      .arg(width)
      .arg(qRound(double(size.height()) * width / size.width()));
}
