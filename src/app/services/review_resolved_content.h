#pragma once

#include "database/models/branch_style.h"
#include "database/models/doc_card_content.h"
#include "database/models/document_page_margin.h"
#include "database/models/document_type.h"
#include "database/models/draw_path.h"
#include "database/models/e_pick_type.h"
#include "database/models/e_texture_style.h"
#include "database/models/ex_page.h"
#include "database/models/infinite_canvas_background_style.h"
#include "database/models/node_type.h"
#include "folira/canvas_text_editor/styled_character_runs.h"
#include "folira/widgets/e_extract_display_style.h"
#include "models/doc_card_with_detail.h"

#include <QPointF>
#include <QRgb>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// What a review card shows, resolved from the rows of its study set. All of
// it is built anew for each card and never changed afterwards. Coordinates
// keep the units of their rows: PDF points from a page's top-left corner
// without its extension margins, or canvas millimetres.

enum class ReviewResolvedBlockType { text, image, canvas };

// A tape over an image block, in fractions of the shown picture.
struct ReviewTapeOverlay {
  ETextureStyle style = ETextureStyle::solid;
  QRgb color = 0;
  QPointF start;
  QPointF end;
  // Of the picture's shorter side.
  double widthFraction = 0;

  bool operator==(const ReviewTapeOverlay&) const = default;
};

// Half-open range of UTF-16 indices of a block's text.
struct ReviewCharacterRange {
  int start = 0;
  int end = 0;

  bool operator==(const ReviewCharacterRange&) const = default;
};

// A tape over the text of a text extract.
struct ReviewTextTapeOverlay {
  ETextureStyle style = ETextureStyle::solid;
  QRgb color = 0;
  // Ascending, neither overlapping nor touching.
  std::vector<ReviewCharacterRange> ranges;
  // Tape width per height of the covered characters.
  double thicknessFactor = 1;

  bool operator==(const ReviewTextTapeOverlay&) const = default;
};

struct ReviewDocumentPreview;

struct ReviewResolvedContentBlock {
  QString contentId;
  std::optional<QString> studySetId;
  ReviewResolvedBlockType type = ReviewResolvedBlockType::text;
  std::optional<QString> text;
  StyledCharacterList styledCharacters;
  std::optional<QString> extractPicture;
  // Width divided by height.
  std::optional<double> imageAspectRatio;
  // Millimetres.
  std::optional<QSizeF> canvasSize;
  std::vector<ReviewTapeOverlay> tapeOverlays;
  std::vector<ReviewTextTapeOverlay> textTapeOverlays;
  // What a canvas block's card canvas holds, for the previews that paint it
  // rather than host a live canvas.
  std::shared_ptr<const ReviewDocumentPreview> canvasContent;
};

// One card as a face shows it.
struct ReviewResolvedCardPreview {
  std::shared_ptr<const DocCardWithDetail> card;
  std::optional<QString> title;
  std::vector<ReviewResolvedContentBlock> blocks;
};

struct ReviewMindMapNodePreview {
  QString id;
  // Only when the parent is itself a node of the preview.
  std::optional<QString> parentId;
  NodeType nodeType = NodeType::card;
  BranchStyle branchStyle = BranchStyle::tree1;
  bool isFocused = false;
  // Millimetres: x the left edge, y the vertical centre.
  QPointF position;
  double width = 0;
  double titleTextFontSize = 0;
  double contentTextFontSize = 0;
  QRgb color = 0xFFE5E7EB;
  std::optional<QString> title;
  std::vector<ReviewResolvedContentBlock> blocks;
};

struct ReviewMindMapPreview {
  QString focusedNodeId;
  // Parent, siblings (the focused node among them), then its children.
  std::vector<ReviewMindMapNodePreview> nodes;
};

enum class ReviewDocumentAnchorType { textExtract, rectangleExtract };

// Where the card was cut out.
struct ReviewDocumentAnchor {
  QString contentId;
  ReviewDocumentAnchorType type = ReviewDocumentAnchorType::textExtract;
  std::vector<TextExtractData> textExtractData;
  std::vector<RectExtractData> rectExtractData;
};

enum class ReviewDocumentDrawObjectType { text, picture };

// A text box, picture or typeset glyph; (offsetX, offsetY) is its centre.
struct ReviewDocumentDrawObjectPreview {
  QString id;
  ReviewDocumentDrawObjectType type = ReviewDocumentDrawObjectType::text;
  qint64 pageNumber = 1;
  double width = 0;
  double height = 0;
  double offsetX = 0;
  double offsetY = 0;
  double radian = 0;
  // A picture's stored file name inside the study set's folder.
  std::optional<QString> pictureData;
  StyledCharacterList styledCharacters;
  // Names this version of the object for the paragraph cache.
  qint64 version = 0;
};

// A stroke; the painters draw the stored stroke itself, so that its cached
// geometry is found again.
struct ReviewDocumentDrawPathPreview {
  std::shared_ptr<const DrawPath> stroke;

  const QString& id() const { return stroke->id; }
  qint64 pageNumber() const { return stroke->pageNumber; }
};

struct ReviewDocumentTapePreview {
  QString id;
  qint64 pageNumber = 1;
  QPointF start;
  QPointF end;
  // Millimetres as stored.
  double width = 0;
};

struct ReviewDocumentExtractPreview {
  EPickType type = EPickType::textExtract;
  QRgb color = 0;
  EExtractDisplayStyle displayStyle = EExtractDisplayStyle::borderFill;
  bool isAnchor = false;
  std::vector<TextExtractData> textExtractData;
  std::vector<RectExtractData> rectExtractData;
};

struct ReviewDocumentLayerPreview {
  QString name;
  std::vector<ReviewDocumentDrawObjectPreview> drawObjects;
  std::vector<ReviewDocumentDrawPathPreview> drawPaths;
  std::vector<ReviewDocumentTapePreview> tapes;
};

struct ReviewDocumentScene {
  // Top layer first.
  std::vector<ReviewDocumentLayerPreview> layers;
  std::vector<ReviewDocumentExtractPreview> extracts;
  // By pageNumber ascending.
  std::vector<ExPage> exPages;
  InfiniteCanvasBackgroundStyle backgroundStyle = InfiniteCanvasBackgroundStyle::lightDot;
};

// The place in a document or canvas where the answer was cut out.
struct ReviewDocumentPreview {
  std::optional<QStringList> pageOrder;
  QString filePathName;
  std::optional<QString> aliasName;
  std::optional<DocumentType> documentType;
  bool documentExists = false;
  qint64 kuotuLeft = 0;
  qint64 kuotuRight = 0;
  qint64 kuotuTop = 0;
  qint64 kuotuBottom = 0;
  DocumentPageMargins pageMargins;
  // The saved view matrix of the document, "" without a document.
  QString position;
  QString anchorContentId;
  ReviewDocumentAnchor anchor;
  ReviewDocumentScene scene;

  // The trimmed alias when not empty, else the file name.
  QString displayName() const;
};

// What one review card shows.
struct ReviewResolvedContent {
  ReviewResolvedCardPreview questionPreview;
  // The reviewed card first.
  std::vector<ReviewResolvedCardPreview> answerCardPreviews;
  std::shared_ptr<const ReviewMindMapPreview> mindMapPreview;
  std::shared_ptr<const ReviewDocumentPreview> documentPreview;
};
