#include "pages/study/cards/doc_cards_tab.h"

#include "controllers/current_review_group_membership.h"
#include "controllers/hyper_link_controller.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/pdf_layout_controller.h"
#include "controllers/review_controller.h"
#include "controllers/study_detail_visual_controller.h"
#include "pages/command/command_manager.h"
#include "models/card_list_model.h"
#include "pages/command/registered_controller.h"
#include "pages/study/cards/cards_view_palette.h"
#include "pages/study/cards/doc_card_menu.h"
#include "pages/study/cards/doc_card_tile.h"
#include "pages/study/study_detail_locate_helper.h"
#include "pages/study/study_detail_notice.h"
#include "toolkit/async/detach.h"

#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr const char* primaryTextProperty = "cardsPrimaryText";

// A band in the header's gradient with a hairline along its bottom.
class StudyHeaderBand : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    const CardsViewPalette& palette = CardsViewPalette::of(*this);
    QPainter painter(this);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, palette.headerGradientStart);
    gradient.setColorAt(1, palette.headerGradientEnd);
    painter.fillRect(rect(), gradient);
    painter.fillRect(QRect(0, height() - 1, width(), 1), palette.divider);
  }
};

// A rounded square or circle in one colour with a glyph in another.
class Badge : public QWidget {
 public:
  Badge(QWidget* parent, int side, double radius, QString glyph, bool accent)
      : QWidget(parent), _radius(radius), _glyph(std::move(glyph)), _accent(accent) {
    setFixedSize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const CardsViewPalette& palette = CardsViewPalette::of(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_accent ? palette.accent : palette.emptyBadgeBackground);
    painter.drawRoundedRect(QRectF(rect()), _radius, _radius);
    QFont font = painter.font();
    font.setPixelSize(height() / 2);
    painter.setFont(font);
    painter.setPen(_accent ? QColor(Qt::white) : palette.emptyIcon);
    painter.drawText(rect(), Qt::AlignCenter, _glyph);
  }

 private:
  double _radius;
  QString _glyph;
  bool _accent;
};

// The colour comes from the palette once the label is in its window.
QLabel* styledLabel(QWidget* parent, const QString& text, int pixels, int weight, bool primary) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPixelSize(pixels);
  font.setWeight(QFont::Weight(weight));
  label->setFont(font);
  label->setProperty(primaryTextProperty, primary);
  return label;
}

}  // namespace

DocCardsTab::DocCardsTab(QWidget* parent, std::shared_ptr<PdfCardController> cards)
    : QWidget(parent), _cards(std::move(cards)) {
  setObjectName(QStringLiteral("doc_cards_tab"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(_buildStudyHeader());
  _body = new QStackedWidget(this);
  _scroll = new QScrollArea(_body);
  _scroll->setObjectName(QStringLiteral("doc_cards_list"));
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->viewport()->setAutoFillBackground(false);
  auto* column = new QWidget(_scroll);
  _list = new QVBoxLayout(column);
  _list->setContentsMargins(10, 10, 10, 24);
  _list->setSpacing(10);
  _list->addStretch(1);
  _scroll->setWidget(column);
  _body->addWidget(_scroll);
  _body->addWidget(_buildEmptyPanelState());
  layout->addWidget(_body, 1);
  if (_cards) {
    const CardListModel* model = &_cards->cardList();
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { _followCardList(); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { _followCardList(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { _followCardList(); });
  }
  _followCardList();
  _applyTextColours();
}

QWidget* DocCardsTab::_buildStudyHeader() {
  auto* band = new StudyHeaderBand(this);
  band->setObjectName(QStringLiteral("study_cards_header"));
  auto* row = new QHBoxLayout(band);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(10);
  row->addWidget(new Badge(band, 34, 12, QStringLiteral("▤"), true));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(styledLabel(band, QStringLiteral("学习卡片"), 17, 800, true));
  _count = styledLabel(band, QString(), 11, 400, false);
  texts->addWidget(_count);
  row->addLayout(texts, 1);
  return band;
}

QWidget* DocCardsTab::_buildEmptyPanelState() {
  auto* empty = new QWidget(_body);
  empty->setObjectName(QStringLiteral("study_cards_empty_state"));
  auto* column = new QVBoxLayout(empty);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(10);
  column->addStretch(1);
  column->addWidget(new Badge(empty, 62, 31, QStringLiteral("✎"), false), 0, Qt::AlignHCenter);
  auto* title = styledLabel(empty, QStringLiteral("还没有学习卡片"), 17, 800, true);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  auto* hint = styledLabel(empty, QStringLiteral("在文档中摘录文字或图片后，卡片会出现在这里。"), 12, 400, false);
  hint->setAlignment(Qt::AlignCenter);
  hint->setWordWrap(true);
  column->addWidget(hint);
  column->addStretch(1);
  return empty;
}

QString DocCardsTab::countText() const {
  const int count = _cards ? _cards->cardList().rowCount() : 0;
  return QString::number(count) + QStringLiteral(" 张摘录卡片");
}

void DocCardsTab::_followCardList() {
  const std::vector<std::shared_ptr<DocCardWithDetail>> none;
  const auto& cards = _cards ? _cards->cardList().cards() : none;
  QHash<QString, DocCardTile*> kept;
  const auto links = registeredController<HyperLinkController>();
  const auto layout = registeredController<PdfLayoutController>();
  const std::optional<QString> directory = layout ? layout->directory() : std::nullopt;
  for (std::size_t index = 0; index < cards.size(); ++index) {
    const auto& card = cards[index];
    DocCardTile* tile = _tiles.take(card->card.id);
    // Another object under the same id is another card.
    if (tile && tile->card() != card) {
      delete tile;
      tile = nullptr;
    }
    if (!tile)
      tile = new DocCardTile(_list->parentWidget(), card,
                             [links](const QString& id) { return links ? links->getHyperLink(id) : nullptr; },
                             directory, [this](DocCardTile& tapped) { openMenuOf(tapped); });
    _list->insertWidget(int(index), tile);
    kept.insert(card->card.id, tile);
  }
  if (_menuTile && !kept.values().contains(_menuTile.data())) _closeMenu();
  qDeleteAll(_tiles);
  _tiles = kept;
  _count->setText(countText());
  _body->setCurrentIndex(cards.empty() ? 1 : 0);
}

void DocCardsTab::openMenuOf(DocCardTile& tile) {
  _closeMenu();
  const auto card = tile.card();
  const auto reviews = registeredController<ReviewController>();
  const QString setId = card->card.studysetId;
  const bool canAdd = !reviews || CurrentReviewGroupMembership::canAdd(*reviews, card->card.id, setId);
  const CardsViewPalette& palette = CardsViewPalette::of(*this);
  std::vector<DocCardMenu::Item> items;
  const QPointer<DocCardsTab> self(this);
  items.push_back({"study_card_menu_locate", palette.accent, QStringLiteral("定位"), QStringLiteral("跳转到摘录对应位置"),
                   [self, card] {
                     if (self) tk::detach(self->_handlePositioningAsync(card), QStringLiteral("locating a card"));
                   }});
  if (canAdd)
    items.push_back({"study_card_menu_review", palette.success, QStringLiteral("加入复习组"),
                     QStringLiteral("直接加入当前复习组"), [self, card] {
                       if (self)
                         tk::detach(self->_handleAddToReviewAsync(card), QStringLiteral("adding a card to review"));
                     }});
  items.push_back({"study_card_menu_delete", palette.danger, QStringLiteral("删除卡片"),
                   QStringLiteral("从当前学习集彻底删除"), [self, id = card->card.id] {
                     if (self) tk::detach(self->_deleteStudyCardAsync(id), QStringLiteral("deleting a card"));
                   }});
  QWidget& host = *window();
  _menuTile = &tile;
  tile.setHighlighted(true);
  _menu = new DocCardMenu(host, QRect(tile.mapTo(&host, QPoint()), tile.size()), std::move(items), [self] {
    if (self && self->_menuTile) self->_menuTile->setHighlighted(false);
  });
}

void DocCardsTab::_closeMenu() {
  if (_menuTile) _menuTile->setHighlighted(false);
  _menuTile = nullptr;
  if (_menu) _menu->deleteLater();
  _menu = nullptr;
}

void DocCardsTab::_notify(const QString& message) { StudyDetailNotice::show(*window(), message); }

QCoro::Task<void> DocCardsTab::_handlePositioningAsync(std::shared_ptr<DocCardWithDetail> card) {
  if (!_cards || card->contents.empty()) co_return;
  const QPointer<DocCardsTab> self(this);
  const auto cards = _cards;
  co_await StudyDetailLocateHelper::ensureDocumentViewVisibleAsync(registeredController<StudyDetailVisualController>());
  if (!self) co_return;
  co_await cards->focusOnCardContentAsync(card, card->contents.front());
}

QCoro::Task<void> DocCardsTab::_handleAddToReviewAsync(std::shared_ptr<DocCardWithDetail> card) {
  const auto reviews = registeredController<ReviewController>();
  if (!reviews) co_return;
  const QPointer<DocCardsTab> self(this);
  const auto result = co_await CurrentReviewGroupMembership::addAsync(reviews, card->card.id, card->card.studysetId);
  if (self) _notify(CurrentReviewGroupMembership::noticeOf(result));
}

QCoro::Task<void> DocCardsTab::_deleteStudyCardAsync(QString cardId) {
  const auto commands = registeredController<CommandManager>();
  const QPointer<DocCardsTab> self(this);
  const bool deleted = commands && co_await commands->commandDeleteCardAsync({cardId});
  if (self && !deleted) _notify(QStringLiteral("删除卡片失败"));
}

void DocCardsTab::_applyTextColours() {
  const CardsViewPalette& palette = CardsViewPalette::of(*this);
  for (QLabel* label : findChildren<QLabel*>()) {
    const QVariant primary = label->property(primaryTextProperty);
    if (!primary.isValid()) continue;
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, primary.toBool() ? palette.textPrimary : palette.textSecondary);
    label->setPalette(colours);
  }
}

void DocCardsTab::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) _applyTextColours();
  QWidget::changeEvent(event);
}

void DocCardsTab::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), CardsViewPalette::of(*this).background);
}
