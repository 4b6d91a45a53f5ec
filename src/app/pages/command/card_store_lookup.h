#pragma once

#include "controllers/pdf_card_controller.h"

#include <QString>

#include <memory>

std::shared_ptr<DocCardWithDetail> loadedCard(const PdfCardController& cards, const QString& cardId);
std::shared_ptr<DocCardContentEx> loadedContent(const PdfCardController& cards, const QString& contentId);
// The content among the contents of that loaded card, or null.
std::shared_ptr<DocCardContentEx> contentOfCard(const PdfCardController& cards, const QString& cardId,
                                                const QString& contentId);
