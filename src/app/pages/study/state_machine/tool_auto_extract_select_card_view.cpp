/*
 * Shows a modal, frameless dialog that lists cards as tiles, narrows them by a search text and
 * hands back the one that was tapped. pickAsync opens it and awaits the answer from result(). The
 * constructor and _filterCards fill _shown, and _rebuildList then turns it into tiles, so a change
 * to _shown becomes visible once _rebuildList has run. A tap on a tile goes through _pick, which
 * stores the card and accepts the dialog; a rejected dialog leaves the result empty.
 */
#include "pages/study/state_machine/tool_auto_extract_select_card_view.h"

#include "controllers/document_controller.h"
#include "controllers/pdf_card_controller.h"
#include "base/registered_controller.h"
#include "utils/dialog_answer.h"
#include "pages/study/study_detail_icon.h"
#include "utils/study_set_file_path_resolver.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Room around the panel for its shadow: a blur of 20 plus the downward offset of 4 just fits in
// 24. It makes the dialog 448 by 548 around a panel of 400 by 500.
constexpr int shadowMargin = 24;
const QColor grey(0xFF9E9E9E);

// A card tile: the whole of it picks its card.
class CardTile : public QFrame {
 public:
  CardTile(QColor color, std::function<void()> onTap) : _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("selectCardTile"));
    setCursor(Qt::PointingHandCursor);
    // The object name in the selector keeps the border off the label inside, which is a QFrame
    // too.
    setStyleSheet(QStringLiteral("#selectCardTile { background: white; border: 1px solid %1; border-bottom: 10px solid %1;"
                                 " border-radius: 8px; }")
                      .arg(color.name(QColor::HexArgb)));
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The tap counts on release and only inside the tile, so a press can be called off by dragging
    // away first.
    if (rect().contains(event->position().toPoint()) && _onTap) _onTap();
  }

 private:
  std::function<void()> _onTap;
};

}  // namespace

ToolAutoExtractSelectCardView::ToolAutoExtractSelectCardView(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog),
      _cards(registeredController<PdfCardController>()),
      _documents(registeredController<DocumentController>()),
      _search(new QLineEdit),
      _list(new QWidget),
      _listLayout(new QVBoxLayout(_list)) {
  setObjectName(QStringLiteral("toolAutoExtractSelectCardView"));
  // Leaves the margin and the panel's rounded corners see-through; without it the shadow would lie
  // on an opaque rectangle.
  setAttribute(Qt::WA_TranslucentBackground);
  setModal(true);
  setFixedSize(panelWidth + 2 * shadowMargin, panelHeight + 2 * shadowMargin);
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("selectCardPanel"));
  panel->setGeometry(shadowMargin, shadowMargin, panelWidth, panelHeight);
  panel->setStyleSheet(QStringLiteral("#selectCardPanel { background: white; border-radius: 16px; }"));
  auto* shadow = new QGraphicsDropShadowEffect(panel);
  shadow->setBlurRadius(20);
  shadow->setOffset(0, 4);
  shadow->setColor(QColor(0, 0, 0, 40));
  panel->setGraphicsEffect(shadow);

  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(16, 14, 16, 16);
  layout->setSpacing(12);
  auto* header = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("链接到卡片"));
  title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: #1D2433;"));
  auto* close = new QPushButton;
  close->setObjectName(QStringLiteral("selectCardClose"));
  close->setIcon(studyDetailIcon(StudyDetailIcon::close, QColor(0xFF4B5563), 20));
  close->setIconSize(QSize(20, 20));
  close->setFlat(true);
  close->setCursor(Qt::PointingHandCursor);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  header->addWidget(title);
  header->addStretch();
  header->addWidget(close);
  layout->addLayout(header);

  _search->setPlaceholderText(QStringLiteral("搜索..."));
  _search->addAction(studyDetailIcon(StudyDetailIcon::search, grey, 18), QLineEdit::LeadingPosition);
  _search->setStyleSheet(QStringLiteral("QLineEdit { background: #F2F3F5; border: none; border-radius: 12px;"
                                        " padding: 8px 10px; font-size: 14px; color: #1D2433; }"));
  layout->addWidget(_search);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: white; }"));
  _listLayout->setContentsMargins(0, 0, 0, 0);
  _listLayout->setSpacing(10);
  scroll->setWidget(_list);
  layout->addWidget(scroll, 1);

  // The field is still empty here, so the whole selectable set is shown without going through
  // _filterCards.
  _shown = _buildSelectableCards();
  _rebuildList();
  connect(_search, &QLineEdit::textChanged, this, [this] { _filterCards(); });
  // Both sizes are fixed by now, so subtracting the dialog's own centre puts its middle on that of
  // the parent's window.
  if (parent) move(parent->window()->geometry().center() - rect().center());
}

QCoro::Task<std::optional<DocCard>> ToolAutoExtractSelectCardView::pickAsync(QWidget* parent) {
  co_return co_await awaitDialogAnswerAsync(new ToolAutoExtractSelectCardView(parent),
                                            &ToolAutoExtractSelectCardView::result);
}

// The first content alone decides. The check for empty contents also matters to _buildTile, which
// reads the first content without testing for it.
bool ToolAutoExtractSelectCardView::isSelectable(const DocCardWithDetail& card) {
  return !card.contents.empty() && card.contents.front()->content.type != EPickType::textInput;
}

// The query must already be in lower case, since only the card's side is lowered here. A hit in
// the title or in any one content is enough.
bool ToolAutoExtractSelectCardView::matches(const DocCardWithDetail& card, const QString& lowerQuery) {
  const QString title = card.card.titleText();
  if (!title.isEmpty() && title.toLower().contains(lowerQuery)) return true;
  return std::any_of(card.contents.begin(), card.contents.end(), [&](const auto& content) {
    return content->content.pickText.toLower().contains(lowerQuery);
  });
}

// Returns an empty list when there is no card controller. The shared pointers keep the listed
// cards alive while they stand in _shown.
std::vector<std::shared_ptr<DocCardWithDetail>> ToolAutoExtractSelectCardView::_buildSelectableCards() const {
  std::vector<std::shared_ptr<DocCardWithDetail>> cards;
  if (!_cards) return cards;
  for (const auto& [id, card] : _cards->cardMap())
    if (card && isSelectable(*card)) cards.push_back(card);
  return cards;
}

void ToolAutoExtractSelectCardView::_filterCards() {
  const QString query = _search->text().toLower();
  // Starts from the full set rather than the last result, so that deleting characters from the
  // query brings cards back.
  _shown = _buildSelectableCards();
  if (!query.isEmpty())
    std::erase_if(_shown, [&](const auto& card) { return !matches(*card, query); });
  _rebuildList();
}

void ToolAutoExtractSelectCardView::_rebuildList() {
  // A layout item doesn't own its widget, so both are deleted. For the trailing stretch widget()
  // is null, which delete accepts.
  while (QLayoutItem* item = _listLayout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // Reached both when no card can be selected and when none matches the query.
  if (_shown.empty()) {
    auto* empty = new QWidget;
    auto* column = new QVBoxLayout(empty);
    auto* icon = new QLabel;
    icon->setPixmap(drawnLineIcon(grey, 48, [](QPainter& painter) {
                      painter.drawEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
                      painter.drawLine(QPointF(15.5, 15.5), QPointF(21, 21));
                      painter.drawLine(QPointF(3, 3), QPointF(21, 21));
                    }).pixmap(48, 48));
    icon->setAlignment(Qt::AlignCenter);
    auto* text = new QLabel(QStringLiteral("没有找到相关内容"));
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 14px;"));
    column->addStretch();
    column->addWidget(icon);
    column->addWidget(text);
    column->addStretch();
    _listLayout->addWidget(empty, 1);
    return;
  }
  for (const auto& card : _shown) _listLayout->addWidget(_buildTile(*card));
  // Takes up the spare height, so that a few tiles stay at the top instead of being spread over
  // the panel.
  _listLayout->addStretch();
}

// Expects a card that passed isSelectable. The tile has no parent yet; adding it to _listLayout
// gives it one.
QWidget* ToolAutoExtractSelectCardView::_buildTile(const DocCardWithDetail& card) {
  const DocCardContent& first = card.contents.front()->content;
  // Copied into the tap handler, which runs long after the reference passed in here has gone.
  const DocCard picked = card.card;
  auto* tile = new CardTile(QColor::fromRgba(first.color), [this, picked] { _pick(picked); });
  auto* layout = new QVBoxLayout(tile);
  layout->setContentsMargins(10, 8, 10, 8);
  auto* body = new QLabel;
  body->setWordWrap(true);
  body->setMaximumHeight(tileContentMaxHeight);
  body->setStyleSheet(QStringLiteral("color: #1D2433; font-size: 14px; border: none;"));
  if (first.type == EPickType::textExtract) {
    body->setText(first.pickText);
  } else if (first.extractPicture.isEmpty()) {
    body->setText(QStringLiteral("图片丢失！"));
  } else {
    const QString directory = _documents ? _documents->currentStudySet().dir : QString();
    QImageReader reader(StudySetFilePathResolver::resolve(first.extractPicture, directory));
    // Width left for the picture: 400 less 32 for the panel's margins, 20 for the tile's margins
    // and a further 12 gives 336.
    const int width = panelWidth - 2 * 16 - 2 * 10 - 12;
    const QSize size = reader.size();
    // The size is asked for before decoding, so the reader can scale while it reads. A picture of
    // 672 by 400 becomes 336 by 200. When the size is unknown, the picture is read unscaled.
    if (size.isValid() && size.width() > 0)
      reader.setScaledSize(QSize(width, std::min(tileContentMaxHeight, size.height() * width / size.width())));
    const QImage image = reader.read();
    // A file that can't be read gets the same text as a content without a picture path.
    if (image.isNull()) body->setText(QStringLiteral("图片丢失！"));
    else body->setPixmap(QPixmap::fromImage(image));
  }
  layout->addWidget(body);
  return tile;
}

void ToolAutoExtractSelectCardView::_pick(const DocCard& card) {
  // Stored before accept(), because the waiting pickAsync reads result() once the dialog has
  // finished.
  _result = card;
  accept();
}
