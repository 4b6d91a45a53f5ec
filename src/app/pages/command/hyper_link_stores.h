#pragma once

#include "controllers/hyper_link_controller.h"
#include "controllers/pdf_card_controller.h"
#include "database/models/hyper_link.h"

#include <QCoroTask>

#include <memory>

// The link store and the card store a hyperlink command changes together,
// looked up at every call; empty when either is not registered.
struct HyperLinkStores {
  std::shared_ptr<HyperLinkController> links;
  std::shared_ptr<PdfCardController> cards;

  static HyperLinkStores registered();
  explicit operator bool() const { return links && cards; }

  bool holdsCard(const QString& cardId) const;
  // Puts the link row back; false when that fails.
  QCoro::Task<bool> restoreLinkAsync(const HyperLink& link) const;
  QCoro::Task<bool> deleteLinkAsync(const HyperLink& link) const;
};

// Repaints the viewers of the link's document.
void repaintLinkDocument(const HyperLink& link);
