/*
 * Builds a study card preview as a tree of child widgets in the constructor, then paints the
 * card's white rounded box behind them. Badge and title come first, then the content blocks, then,
 * for an expanded question, previews of the child cards made by the same class. Tapes reach the
 * blocks by different routes: a text block paints its own, a canvas view takes a reveal count, and
 * a layer that follows the widget covers pictures and canvases that carry overlays. The cover flag
 * and revealed count are settled block by block in _buildBlocks and handed down by value.
 */
#include "pages/review/review_study_card_preview.h"

#include "pages/review/review_picture_path.h"
#include "pages/review/review_tape_overlay_painter.h"
#include "pages/review/review_text_tape_painter.h"
#include "pages/study/canvas/infinite_canvas_view.h"
#include "pages/study/card_edit/card_canvas_placeholder.h"
#include "pages/widgets/versioned_file_image.h"
#include "utils/card_canvas_file_name.h"
#include "utils/card_rich_text_helper.h"
#include "utils/pdf_ex_paragraph.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr QRgb cardBorder = 0xFFE5E7EB;
constexpr QRgb separatorColor = 0xFFE5E7EB;
constexpr QRgb primaryText = 0xFF1F2937;
constexpr double bodyFontSize = 14;
constexpr double bodyLineHeight = 1.45;
// Pixels kept free at the right of the title, so that wrapped text does not run under the badge
// sharing its grid cell.
constexpr int titleBadgeSpace = 92;

// The card is painted white whatever the application's theme, so text that takes its colour from
// the palette needs dark ink here; a dark theme's light text would vanish on it.
QPalette lightPalette() {
  QPalette palette;
  palette.setColor(QPalette::Window, Qt::white);
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::WindowText, QColor::fromRgba(primaryText));
  palette.setColor(QPalette::Text, QColor::fromRgba(primaryText));
  palette.setColor(QPalette::PlaceholderText, QColor(0xFF9CA3AF));
  return palette;
}

QFrame* separator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: #%1;").arg(separatorColor & 0xFFFFFF, 6, 16, QChar('0')));
  return line;
}

// The mask drops the alpha byte, and the zero fill keeps six digits: 0xFF00000A gives #00000a,
// where an unpadded number would give the invalid #a.
QString cssColor(QRgb color) { return QStringLiteral("#%1").arg(color & 0xFFFFFF, 6, 16, QChar('0')); }

QLabel* badge(const QString& label, bool current, QWidget* parent) {
  auto* pill = new QLabel(label, parent);
  pill->setObjectName(QStringLiteral("review_card_badge"));
  const QRgb background = current ? ReviewStudyCardPreview::currentBadgeBackground : ReviewStudyCardPreview::childBadgeBackground;
  const QRgb border = current ? ReviewStudyCardPreview::currentBadgeBorder : ReviewStudyCardPreview::childBadgeBorder;
  const QRgb text = current ? ReviewStudyCardPreview::currentBadgeText : ReviewStudyCardPreview::childBadgeText;
  pill->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; color: %3; border-radius: 10px;"
                                     " padding: 1px 8px; font-size: 12px; font-weight: 800; }")
                          .arg(cssColor(background), cssColor(border), cssColor(text)));
  // Fixed in both directions, so spare room in the row or column does not stretch the pill's
  // background.
  pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return pill;
}

// The text of a text block, laid out with the same QTextLayout that gives
// its tapes their line boxes.
class ReviewTextBlock : public QWidget {
 public:
  ReviewTextBlock(StyledCharacterList characters, std::vector<ReviewTextTapeOverlay> overlays, bool cover,
                  int revealedCount, QWidget* parent)
      : QWidget(parent),
        _characters(std::move(characters)),
        _overlays(std::move(overlays)),
        _cover(cover),
        _revealedCount(revealedCount) {
    setObjectName(QStringLiteral("review_text_block"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The height depends on where the lines wrap; this flag makes the layout ask heightForWidth
    // instead of relying on the hint alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  bool hasHeightForWidth() const override { return true; }
  // Rounds up: a paragraph 40.2 high gets 41 pixels, where truncation would cut into its last
  // line.
  int heightForWidth(int width) const override { return static_cast<int>(std::ceil(paragraph(width)->height())); }
  QSize sizeHint() const override { return {320, heightForWidth(320)}; }
  // Wraps at the current width, or 40 if narrower, so the minimum height fits the text as it is
  // shown and not as it would wrap at the hint's 320.
  QSize minimumSizeHint() const override { return {40, heightForWidth(std::max(width(), 40))}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter canvas(this);
    canvas.setRenderHint(QPainter::Antialiasing);
    const auto text = paragraph(width());
    text->paint(canvas, {0, 0});
    // Runs after the text so that covers land on top of it, and shares the paragraph just painted
    // so that the tape boxes match its lines.
    ReviewTextTapePainter(text, CardRichTextHelper::toPlainText(_characters), _overlays, _cover, _revealedCount)
        .paint(canvas, size());
  }

 private:
  // Returns the layout for a width, rebuilding it when the width differs from the last one asked
  // for. One layout is cached: a sizeHint call at 320 between two paints at 500 forces a new build
  // at 500. The cache is mutable because the const size queries fill it too.
  std::shared_ptr<const PdfExParagraph> paragraph(int width) const {
    if (!_paragraph || _paragraphWidth != width) {
      // A width of 0 or less is laid out at 1, while the cache is keyed by the width as asked, so
      // repeating that request still hits it.
      _paragraph = std::make_shared<PdfExParagraph>(_characters, std::max(width, 1), false, QStringList{}, bodyLineHeight);
      _paragraphWidth = width;
    }
    return _paragraph;
  }

  StyledCharacterList _characters;
  std::vector<ReviewTextTapeOverlay> _overlays;
  bool _cover;
  int _revealedCount;
  mutable std::shared_ptr<const PdfExParagraph> _paragraph;
  mutable int _paragraphWidth = -1;
};

// Keeps the tapes of an image block painted over the picture, at its size.
class ReviewTapeOverlayLayer : public QWidget {
 public:
  // Makes the layer a sibling of the target, owned by the same parent, so the target must already
  // have its parent when this runs.
  ReviewTapeOverlayLayer(ReviewTapeOverlayPainter painter, QWidget* target)
      : QWidget(target->parentWidget()), _painter(std::move(painter)), _target(target) {
    setObjectName(QStringLiteral("review_tape_overlay"));
    // Lets taps through to whatever lies below; the layer would otherwise take them in the
    // target's place.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    target->installEventFilter(this);
    follow();
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // The layout places the target after this layer is built, so the geometry copied in the
    // constructor is provisional and is refreshed on these events. Returning false leaves the
    // event to the target.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show) follow();
    return false;
  }
  void paintEvent(QPaintEvent*) override {
    QPainter canvas(this);
    _painter.paint(canvas, size());
  }

 private:
  // Both widgets share a parent, so the target's geometry can be used without mapping. Raising
  // puts the tapes above the target in the shared stacking order.
  void follow() {
    setGeometry(_target->geometry());
    raise();
  }

  ReviewTapeOverlayPainter _painter;
  QWidget* _target;
};

TextStyle baseTextStyle() {
  TextStyle style;
  style.fontSize = bodyFontSize;
  style.color = primaryText;
  return style;
}

// Styled characters win over plain text. With none, the plain text takes the base style, and a
// missing text counts as an empty string.
StyledCharacterList blockCharacters(const ReviewResolvedContentBlock& block) {
  if (block.styledCharacters.empty())
    return CardRichTextHelper::flattenTextSpan({.text = block.text.value_or(QString()), .style = baseTextStyle()});
  return CardRichTextHelper::flattenTextSpan(CardRichTextHelper::buildTextSpan(block.styledCharacters, baseTextStyle(),
                                                                               false, false));
}

QWidget* canvasBlock(const ReviewResolvedContentBlock& block, const std::optional<QString>& studySetDir, bool cover,
                     int revealedCount, QWidget* parent) {
  CardCanvasPlaceholder::Options options;
  options.size = block.canvasSize;
  options.scaleDownToFit = true;
  options.backgroundColor = Qt::white;
  auto* box = new CardCanvasPlaceholder(std::move(options), parent);
  box->setObjectName(QStringLiteral("review_card_canvas_") + block.contentId);
  // The view depends on controllers registered elsewhere. Until they exist the white box is
  // returned without a view, so the block still keeps its place in the card.
  if (!InfiniteCanvasView::areRequiredControllersRegistered()) return box;
  // The viewport id is a hash of the content id narrowed to int, so building the same block again
  // yields the same id.
  InfiniteCanvasView::Params params{.filePathName = CardCanvasFileName::fromContentId(block.contentId),
                                    .viewportId = static_cast<int>(qHash(block.contentId)),
                                    .studySetId = block.studySetId,
                                    .studySetDir = studySetDir,
                                    .persistViewportMatrix = false,
                                    .enableCanvasExtract = false,
                                    .isReadOnly = true,
                                    .lockViewport = true,
                                    .backgroundColor = QColor(Qt::white),
                                    .isInteractive = false,
                                    .lockedViewportScale = CardCanvasPlaceholder::cardCanvasScale,
                                    .outerScale = 1};
  // With cover on, a count of 2 is passed on as the reveal count; with it off, the count is
  // ignored and the tapes are forced uncovered.
  if (cover)
    params.reviewTapeRevealCount = revealedCount;
  else
    params.tapeCoveredOverride = false;
  auto* view = new InfiniteCanvasView(std::move(params), box);
  view->setObjectName(QStringLiteral("review_card_canvas_view_") + block.contentId);
  box->setChild(view);
  return box;
}

QWidget* contentBlockView(const ReviewResolvedContentBlock& block, const QString& cardId,
                          const std::optional<QString>& studySetDir, bool cover, int revealedCount, bool compact,
                          QWidget* parent) {
  auto* padded = new QWidget(parent);
  padded->setObjectName(QStringLiteral("review_block_") + cardId + '_' + block.contentId);
  auto* layout = new QVBoxLayout(padded);
  const int padding = compact ? 6 : 10;
  layout->setContentsMargins(padding, padding, padding, padding);
  QWidget* body = nullptr;
  switch (block.type) {
    case ReviewResolvedBlockType::canvas:
      body = canvasBlock(block, studySetDir, cover, revealedCount, padded);
      break;
    case ReviewResolvedBlockType::image: {
      // A picture that does not resolve still gets an image widget, with an empty path, so the
      // block and its tapes have a body to attach to.
      const auto path = ReviewPicturePath::resolve(studySetDir, block.extractPicture.value_or(QString()));
      auto* image = new VersionedFileImage(path.value_or(QString()), 0, padded);
      image->setObjectName(QStringLiteral("review_card_image_") + block.contentId);
      body = image;
      break;
    }
    case ReviewResolvedBlockType::text:
      body = new ReviewTextBlock(blockCharacters(block), block.textTapeOverlays, cover, revealedCount, padded);
      break;
  }
  layout->addWidget(body);
  // Text blocks are left out because they paint their own tapes. The layer comes after the body
  // has been added and follows the body, not the padded box, so the margins stay free of tape. The
  // shared parent owns it, so no pointer is kept.
  if (block.type != ReviewResolvedBlockType::text && !block.tapeOverlays.empty())
    new ReviewTapeOverlayLayer(ReviewTapeOverlayPainter(block.tapeOverlays, cover, revealedCount), body);
  return padded;
}

// Indents a child card and runs an accent bar along its left edge.
class ReviewHierarchyCardShell : public QWidget {
 public:
  ReviewHierarchyCardShell(int depth, QWidget* card, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("review_hierarchy_shell"));
    auto* layout = new QVBoxLayout(this);
    // The 13 pixels are the 3 of the bar plus a gap of 10 before the card.
    layout->setContentsMargins(depth * ReviewStudyCardPreview::hierarchyIndent + 13, 0, 0, 0);
    layout->addWidget(card);
    _barLeft = depth * ReviewStudyCardPreview::hierarchyIndent;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter canvas(this);
    // The bar stops 8 pixels short of the top and bottom, so a height of 100 gives a bar of 84;
    // below 16 the clamp yields an empty bar instead of a negative height.
    canvas.fillRect(QRectF(_barLeft, 8, 3, std::max(0, height() - 16)),
                    QColor::fromRgba(ReviewStudyCardPreview::hierarchyBarColor));
  }

 private:
  int _barLeft = 0;
};

}  // namespace

ReviewStudyCardPreview::ReviewStudyCardPreview(Params params, QWidget* parent)
    : QWidget(parent), _params(std::move(params)) {
  // Without a card the id is empty and the name ends in its underscore. For child previews,
  // _buildChildCards replaces this name afterwards.
  const QString cardId = _params.preview.card ? _params.preview.card->card.id : QString();
  setObjectName(QStringLiteral("review_study_card_") + cardId);
  _build();
}

// Decides three things at once: whether the blocks get a frame, whether they are shown uncovered,
// and whether child cards follow. A question limited to its first block is not expanded and so
// keeps its tapes covered.
bool ReviewStudyCardPreview::isExpanded() const {
  return _params.isQuestion && !_params.firstBlockOnly && !_params.suppressExpanded;
}

void ReviewStudyCardPreview::_build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The card starts as a direct child of this widget; with a depth above 0 the shell's layout
  // takes it over as its own child, which is why paintEvent looks in both places.
  QWidget* card = _buildCard();
  if (_params.hierarchyDepth > 0)
    outer->addWidget(new ReviewHierarchyCardShell(_params.hierarchyDepth, card, this));
  else
    outer->addWidget(card);
}

QWidget* ReviewStudyCardPreview::_buildCard() {
  auto* card = new QWidget(this);
  card->setObjectName(QStringLiteral("review_card_body"));
  card->setPalette(lightPalette());
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(8);
  const bool current = _params.isCurrentCard;
  // The badge of a card that is not current takes a row above the title. The current card's badge
  // goes to the title's top right corner, or takes a row of its own when there is no title.
  if (_params.badgeLabel && !current) layout->addWidget(badge(*_params.badgeLabel, false, card), 0, Qt::AlignLeft);
  if (_params.preview.title) {
    auto* row = new QWidget(card);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(*_params.preview.title, row);
    title->setObjectName(QStringLiteral("review_card_title"));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("QLabel { font-size: 16px; font-weight: 700; color: %1; }").arg(cssColor(primaryText)));
    const bool withBadge = _params.badgeLabel && current;
    title->setContentsMargins(0, 0, withBadge ? titleBadgeSpace : 0, 0);
    grid->addWidget(title, 0, 0);
    if (withBadge) grid->addWidget(badge(*_params.badgeLabel, true, row), 0, 0, Qt::AlignTop | Qt::AlignRight);
    layout->addWidget(row);
  } else if (_params.badgeLabel && current) {
    layout->addWidget(badge(*_params.badgeLabel, true, card), 0, Qt::AlignLeft);
  }
  if (_params.preview.blocks.empty()) {
    auto* empty = new QLabel(QStringLiteral("暂无卡片内容"), card);
    empty->setObjectName(QStringLiteral("review_card_empty"));
    // The one text of the card that follows the surrounding theme.
    empty->setPalette(palette());
    layout->addWidget(empty);
  } else {
    _buildBlocks(layout, card);
  }
  if (isExpanded() && !_params.childCards.empty()) _buildChildCards(layout, card);
  return card;
}

// Expects at least one block: with firstBlockOnly the count is 1 without a look at the size, and
// _buildCard calls this after ruling out an empty list.
void ReviewStudyCardPreview::_buildBlocks(QVBoxLayout* layout, QWidget* parent) {
  const auto& all = _params.preview.blocks;
  const std::size_t count = _params.firstBlockOnly ? 1 : all.size();
  const QString cardId = _params.preview.card ? _params.preview.card->card.id : QString();
  const bool expanded = isExpanded();
  QWidget* host = parent;
  QVBoxLayout* column = layout;
  if (expanded) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("review_expanded_blocks"));
    const QRgb color = _params.preview.card ? _params.preview.card->card.color : cardBorder;
    // The id in the selector confines the border to this frame; a plain QFrame rule would also
    // reach the labels and separators inside, which are QFrames too.
    frame->setStyleSheet(QStringLiteral("QFrame#review_expanded_blocks { background: white; border: 1px solid %1;"
                                        " border-radius: 8px; }")
                             .arg(cssColor(color)));
    column = new QVBoxLayout(frame);
    // One pixel on each side keeps the blocks from covering the frame's border.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    layout->addWidget(frame);
    host = frame;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const ReviewResolvedContentBlock& block = all[i];
    // Lines go between blocks, so three blocks get two.
    if (i > 0) column->addWidget(separator(host));
    // An expanded question shows its content open, so covers appear just for a question that is
    // not expanded; the answer side is uncovered as well.
    const bool cover = expanded ? false : _params.isQuestion;
    // Outside the expanded view a count stored for the block's content id wins over the common
    // one: with a common count of 0 and 2 stored for one block, that block gets 2 and its
    // neighbours 0.
    const int revealed = expanded ? _params.revealedTapeCount
                                  : _params.revealedTapesByContentId.value(block.contentId, _params.revealedTapeCount);
    column->addWidget(contentBlockView(block, cardId, _params.studySetDir, cover, revealed, expanded, host));
  }
}

void ReviewStudyCardPreview::_buildChildCards(QVBoxLayout* layout, QWidget* parent) {
  layout->addWidget(separator(parent));
  const QString parentId = _params.preview.card ? _params.preview.card->card.id : QString();
  int number = 1;
  for (const ReviewResolvedCardPreview& child : _params.childCards) {
    // The fields not listed keep their defaults, so the parent's question flag and reveal counts
    // do not carry over to its children. Numbering starts at 1, and depth 1 gives each child the
    // shell with its bar.
    Params params{.preview = child,
                  .studySetDir = _params.studySetDir,
                  .badgeLabel = QStringLiteral("子卡片 %1").arg(number++),
                  .hierarchyDepth = 1};
    auto* view = new ReviewStudyCardPreview(std::move(params), parent);
    const QString childId = child.card ? child.card->card.id : QString();
    view->setObjectName(QStringLiteral("review_child_card_") + parentId + '_' + childId);
    layout->addWidget(view);
  }
}

// Draws the box here, behind the child widgets, because the card body is a plain QWidget that does
// not fill its own background.
void ReviewStudyCardPreview::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  canvas.setRenderHint(QPainter::Antialiasing);
  // Searches direct children, first here and then in the shell, because nested child previews hold
  // bodies of the same name and this must find its own.
  QWidget* card = findChild<QWidget*>(QStringLiteral("review_card_body"), Qt::FindDirectChildrenOnly);
  if (!card) {
    if (auto* shell = findChild<QWidget*>(QStringLiteral("review_hierarchy_shell"), Qt::FindDirectChildrenOnly))
      card = shell->findChild<QWidget*>(QStringLiteral("review_card_body"), Qt::FindDirectChildrenOnly);
  }
  if (!card) return;
  // Mapping accounts for the shell's indent. The half-pixel inset centres the 1-pixel pen on whole
  // pixels and keeps it inside the card: 300 by 100 becomes a 299 by 99 outline starting at 0.5.
  const QRectF box = QRectF(card->mapTo(this, QPoint(0, 0)), QSizeF(card->size())).adjusted(0.5, 0.5, -0.5, -0.5);
  canvas.setPen(QPen(QColor::fromRgba(cardBorder), 1));
  canvas.setBrush(Qt::white);
  canvas.drawRoundedRect(box, 12, 12);
}
