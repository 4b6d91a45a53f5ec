#pragma once

#include "database/models/mind_map.h"
#include "database/models/mind_map_node.h"
#include "services/review_document_sources.h"
#include "services/review_resolved_content.h"
#include "services/review_tape_resolver.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

using ReviewCardMap = QHash<QString, std::shared_ptr<const DocCardWithDetail>>;

// Decides from the rows of a study set what a review card shows: its answer
// cards (the card, then the cards of its mind-map node's direct children),
// the mind-map context of that node, and the place in a document or canvas
// where the card was cut out, with that document's scene. Reads no database
// and no file; stateless.
class ReviewContentResolver {
 public:
  // What a review session hands in for one card, all of it loaded already.
  struct Inputs {
    std::shared_ptr<const DocCardWithDetail> reviewedCard;
    // In answer-id order, without the cards that could not be loaded.
    std::vector<std::shared_ptr<const DocCardWithDetail>> answerCards;
    // The other cards of the mind-map context.
    std::vector<std::shared_ptr<const DocCardWithDetail>> contextCards;
    std::vector<MindMap> mindMaps;
    std::vector<MindMapNode> nodes;
    const ReviewTapeGroups* tapes = nullptr;
    const ReviewDocumentSources* documents = nullptr;
  };

  // Never empty; the card id first.
  QStringList resolveAnswerCardIdsFromFlatNodes(const std::vector<MindMap>& mindMaps,
                                                const std::vector<MindMapNode>& nodes, const QString& cardId) const;
  // The cards of parent, siblings, node and children; never empty.
  QStringList resolveMindMapPreviewCardIdsFromFlatNodes(const std::vector<MindMap>& mindMaps,
                                                        const std::vector<MindMapNode>& nodes,
                                                        const QString& cardId) const;
  // None when no node represents the card. With the study set's rows, the
  // card canvases of its blocks come with their content.
  std::shared_ptr<const ReviewMindMapPreview> resolveAnswerMindMapPreview(
      const std::vector<MindMap>& mindMaps, const std::vector<MindMapNode>& nodes, const ReviewCardMap& cards,
      const QString& cardId, const ReviewDocumentSources* documents = nullptr) const;
  // None without answer cards or when the reviewed card (the first) has no
  // text or rectangle extract with data.
  std::shared_ptr<const ReviewDocumentPreview> resolveAnswerDocumentPreview(
      const std::vector<std::shared_ptr<const DocCardWithDetail>>& answerCards,
      const ReviewDocumentSources& sources) const;

  // Question face, answer cards, mind-map and document previews at once.
  ReviewResolvedContent resolveContent(const Inputs& inputs) const;

  static const ReviewContentResolver& instance();
};

// The card's title lines that are not blank, joined with " / ".
std::optional<QString> buildReviewCardTitle(const DocCardWithDetail& card);
// None for a content that shows nothing.
std::optional<ReviewResolvedContentBlock> buildReviewResolvedContentBlock(const DocCardContent& content);
// Width over height of the picture of a rectangle extract, whose pieces
// stack at one common width.
std::optional<double> resolveReviewImageAspectRatio(const DocCardContent& content);
