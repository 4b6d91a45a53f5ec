#pragma once

#include "controllers/pdf_card_controller.h"

#include <QHash>
#include <QPair>
#include <QString>

#include <memory>
#include <vector>

// Where the extracts of the loaded cards lie: for each document page, the
// contents with a text or rectangle extract on it, once each. Built from the
// store's maps on the first question after it was invalidated, so that
// painting and hit-testing look at the contents of one page only.
class CardExtractPageIndex {
 public:
  using ContentHit = PdfCardController::ContentHit;

  void invalidate() { _built = false; }
  // In content-map order.
  const std::vector<std::shared_ptr<DocCardContentEx>>& contentsOn(const PdfCardController::CardMap& cards,
                                                                   const PdfCardController::ContentMap& contents,
                                                                   const QString& filePathName, qint64 pageNumber);
  // In card-map order, then in card order.
  const std::vector<ContentHit>& cardContentsOn(const PdfCardController::CardMap& cards,
                                                const PdfCardController::ContentMap& contents,
                                                const QString& filePathName, qint64 pageNumber);

 private:
  using Key = QPair<QString, qint64>;
  void _ensureBuilt(const PdfCardController::CardMap& cards, const PdfCardController::ContentMap& contents);
  // The pages an extract content lies on, each once, in the order first met.
  static std::vector<qint64> _pagesOf(const DocCardContent& content);

  bool _built = false;
  QHash<Key, std::vector<std::shared_ptr<DocCardContentEx>>> _contents;
  QHash<Key, std::vector<ContentHit>> _cardContents;
};
