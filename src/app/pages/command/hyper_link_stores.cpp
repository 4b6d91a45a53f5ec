/*
 * Forwards link changes and card lookups to the two controllers found by registered(). The members
 * dereference links and cards unchecked, so a caller tests the struct as a bool first.
 */
#include "pages/command/hyper_link_stores.h"

#include "pages/command/command_viewer_refresh.h"
#include "base/registered_controller.h"

HyperLinkStores HyperLinkStores::registered() {
  return {registeredController<HyperLinkController>(), registeredController<PdfCardController>()};
}

bool HyperLinkStores::holdsCard(const QString& cardId) const { return cards->cardMap().count(cardId) > 0; }

QCoro::Task<bool> HyperLinkStores::restoreLinkAsync(const HyperLink& link) const {
  return links->addNewHyperLinkAsync(link);
}

// Only the document key and the id are taken from the link.
QCoro::Task<bool> HyperLinkStores::deleteLinkAsync(const HyperLink& link) const {
  return links->deleteHyperLinkAsync(link.filePathName, link.id);
}

void repaintLinkDocument(const HyperLink& link) { refreshViewersOf(link.filePathName, ViewerRefresh::pdfDrawRefresh); }
