/*
 * Shows one side of a review card: a painted pane with a caption, one body widget built for the
 * side and answer mode, and a canvas stacked over both. A change of card, side or content goes
 * through _rebuildBody, which throws the old body away and builds a new one from _content; equal
 * values return early and keep it. Nothing is built until _content.resolved is set, so the
 * builders may dereference it. paintEvent draws just the pane and caption, beneath the child
 * widgets.
 */
#include "pages/review/review_card_face.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "pages/home/home_design.h"
#include "pages/review/review_document_preview_view.h"
#include "pages/review/review_face_canvas.h"
#include "pages/review/review_mind_map_preview_view.h"
#include "pages/review/review_study_card_preview.h"
#include "pages/widgets/drag_scroller.h"

namespace {

// The caption is painted from y 16 to 36, so a body starting at 40 stays clear of it.
constexpr int kCaptionHeight = 40;
constexpr int kInset = 12;
constexpr int kAnswerGap = 16;

}  // namespace

ReviewCardFace::ReviewCardFace(QWidget* parent) : QWidget(parent), _canvas(new ReviewFaceCanvas(this)) {}

void ReviewCardFace::setCard(const QString& reviewCardId) {
  if (_reviewCardId == reviewCardId) return;
  _reviewCardId = reviewCardId;
  _canvas->showFace(_reviewCardId, _side);
  _rebuildBody();
}

void ReviewCardFace::setSide(ReviewCardSide side) {
  if (_side == side) return;
  _side = side;
  _canvas->showFace(_reviewCardId, _side);
  _rebuildBody();
  update();
}

// The resolved content compares by pointer, so a new object with the same data still rebuilds the
// body, and its scroll position is lost.
void ReviewCardFace::setContent(Content content) {
  if (_content == content) return;
  _content = std::move(content);
  _rebuildBody();
  update();
}

void ReviewCardFace::_rebuildBody() {
  delete _body;
  _body = _content.resolved ? _buildBody() : nullptr;
  if (!_body) return;
  _body->setParent(this);
  // Must match resizeEvent, which places the same body later.
  _body->setGeometry(rect().adjusted(kInset, kCaptionHeight, -kInset, -kInset));
  // A child added to a visible parent stays hidden until shown.
  _body->show();
  // The new body went on top of its siblings; the marks must lie above it.
  _canvas->raise();
}

QWidget* ReviewCardFace::_buildBody() {
  const ReviewResolvedContent& resolved = *_content.resolved;
  // The answer mode applies to the answer alone, so the side is tested first.
  if (_side == ReviewCardSide::question) return _buildQuestion();
  switch (_content.answerMode) {
    case ReviewAnswerViewMode::mindMap:
      return new ReviewMindMapPreviewView(resolved.mindMapPreview, _content.studySetDir);
    case ReviewAnswerViewMode::document:
      return new ReviewDocumentPreviewView(resolved.documentPreview, _content.studySetDir);
    case ReviewAnswerViewMode::card: break;
  }
  return _buildAnswerCards();
}

QWidget* ReviewCardFace::_buildQuestion() {
  const ReviewResolvedContent& resolved = *_content.resolved;
  // answerCardPreviews may hold the question's own card; the id test below drops it. With question
  // card 7 and answers 7, 8 and 9, the child cards are 8 and 9. An entry without a card is dropped
  // too.
  ReviewStudyCardPreview::Params params{.preview = resolved.questionPreview,
                                        .studySetDir = _content.studySetDir,
                                        .isQuestion = true,
                                        .isCurrentCard = true,
                                        .firstBlockOnly = _content.firstBlockOnly,
                                        .revealedTapesByContentId = _content.revealedTapesByContentId,
                                        .revealedTapeCount = _content.revealedTapeCount};
  // The child cards show only once every tape of the question is uncovered.
  if (!_content.anyTapeCovered)
    for (const ReviewResolvedCardPreview& answer : resolved.answerCardPreviews)
      if (answer.card && resolved.questionPreview.card && answer.card->card.id != resolved.questionPreview.card->card.id)
        params.childCards.push_back(answer);
  // The card keeps its own height at the top of the face.
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new ReviewStudyCardPreview(std::move(params)));
  column->addStretch();
  return _scrolling(holder);
}

QWidget* ReviewCardFace::_buildAnswerCards() {
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kAnswerGap);
  const auto& answers = _content.resolved->answerCardPreviews;
  // The first entry is the current card at depth 0, the rest are children at depth 1: three
  // answers read 当前卡片, 子卡片 1, 子卡片 2.
  for (std::size_t i = 0; i < answers.size(); ++i) {
    column->addWidget(new ReviewStudyCardPreview(
        {.preview = answers[i],
         .studySetDir = _content.studySetDir,
         .isCurrentCard = i == 0,
         .badgeLabel = i == 0 ? QStringLiteral("当前卡片") : QStringLiteral("子卡片 %1").arg(i),
         .hierarchyDepth = i == 0 ? 0 : 1}));
  }
  column->addStretch();
  return _scrolling(list);
}

QScrollArea* ReviewCardFace::_scrolling(QWidget* inner) {
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // With the bar always shown, the width left for the cards does not change with the height of the
  // content.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  inner->setAutoFillBackground(false);
  // The scroll area takes ownership of the inner widget, so deleting _body frees the whole tree.
  scroll->setWidget(inner);
  DragScroller::attach(*scroll);
  return scroll;
}

void ReviewCardFace::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _canvas->setGeometry(rect());
  if (_body) _body->setGeometry(rect().adjusted(kInset, kCaptionHeight, -kInset, -kInset));
}

void ReviewCardFace::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(HomeDesign::border(*this), 1));
  painter.setBrush(HomeDesign::surface(*this));
  // Half a pixel inwards keeps the 1-pixel outline inside the widget.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
  QFont caption = font();
  caption.setPixelSize(13);
  caption.setWeight(QFont::DemiBold);
  painter.setFont(caption);
  painter.setPen(QColor::fromRgba(_side == ReviewCardSide::question ? 0xFF238FF2 : 0xFF22A982));
  painter.drawText(QRect(20, 16, width() - 40, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   _side == ReviewCardSide::question ? QStringLiteral("问题") : QStringLiteral("答案"));
}
