/*
 * Shows one review session: a card that flips between question and answer, an optional scratch
 * board, rating buttons, and the loading, empty and completion views in one stack. The session and
 * draft controllers hold the lasting state; the page observes their values and _refresh() rebuilds
 * the display from them. A flip has its own short-lived state: _playFlip() pictures both sides,
 * the animation ticks turn them and switch the controller's side halfway, and the finish clears
 * the state and refreshes. Toolbar and content are placed by hand, so their resizes call the
 * layout methods.
 */
#include "pages/review/review_session_page.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScroller>
#include <QStackedWidget>
#include <QTimer>

#include <cmath>

#include "binding/review_canvas_controllers.h"
#include "controllers/review_controller.h"
#include "controllers/review_draft_controller.h"
#include "controllers/review_session_controller.h"
#include "database/models/review_card_group.h"
#include "database/repos/study_set_repos.h"
#include "base/registered_controller.h"
#include "pages/home/home_design.h"
#include "pages/home/home_dialog.h"
#include "pages/home/home_icon.h"
#include "pages/review/review_card_face.h"
#include "pages/review/review_completion_panel.h"
#include "pages/review/review_draft_board.h"
#include "pages/review/review_flip_view.h"
#include "pages/review/review_toolbar_pill.h"
#include "base/app_navigator.h"
#include "toolkit/async/detach.h"
#include "toolkit/di/container.h"
#include "toolkit/rx/observe.h"
#include "widgets/messager.h"

namespace {

constexpr int kMargin = 20;
constexpr int kBottomMargin = 12;
constexpr int kPaneGap = 14;
constexpr char32_t kArrowBack = 0xe5c4, kEditNote = 0xe745, kDelete = 0xe872, kStyle = 0xe41d, kAccountTree = 0xe97a,
                   kDescription = 0xe873;
const QColor kOnBackdrop = QColor::fromRgba(0xFFEDF2FA);

// A widget that reports its resizes, for parts laid out by hand.
class ResizeReporter : public QWidget {
 public:
  explicit ResizeReporter(std::function<void()> onResize) : _onResize(std::move(onResize)) {}

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    _onResize();
  }

 private:
  std::function<void()> _onResize;
};

// A centred spinner on the backdrop.
class Spinner : public QWidget {
 public:
  Spinner() {
    // Twelve degrees every 40 ms make a full turn in 30 ticks, or 1.2 seconds.
    _timer.setInterval(40);
    connect(&_timer, &QTimer::timeout, this, [this] {
      _angle = (_angle + 12) % 360;
      update();
    });
  }

 protected:
  // The timer runs just while the spinner is shown, so the page does not keep repainting it behind
  // another page of the stack.
  void showEvent(QShowEvent*) override { _timer.start(); }
  void hideEvent(QHideEvent*) override { _timer.stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kOnBackdrop, 3, Qt::SolidLine, Qt::RoundCap));
    // Qt takes arc angles in sixteenths of a degree, counted counterclockwise, so the negated
    // start angle makes the 270 degree arc turn clockwise.
    painter.drawArc(QRectF(width() / 2.0 - 16, height() / 2.0 - 16, 32, 32), -_angle * 16, 270 * 16);
  }

 private:
  QTimer _timer;
  int _angle = 0;
};

// The scratch board's pane: the board on the face's surface, clipped to
// the rounded corners.
// The board is made when the pane first shows, so a session that never
// opens it registers none of its drawing settings.
class BoardPane : public QWidget {
 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    // A later show keeps the first board, so closing and reopening the pane does not replace it.
    if (_board) return;
    _board = new ReviewDraftBoard(this);
    // The one pixel inset leaves the border drawn in paintEvent() visible around the board.
    _board->setGeometry(rect().adjusted(1, 1, -1, -1));
    // A child created after its parent became visible stays hidden until it is shown explicitly.
    _board->show();
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (_board) _board->setGeometry(rect().adjusted(1, 1, -1, -1));
    // The mask clips child widgets too. Painting rounded corners alone would not do, as the square
    // board lies on top of them.
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), 18, 18);
    setMask(QRegion(rounded.toFillPolygon().toPolygon()));
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(HomeDesign::border(*this), 1));
    painter.setBrush(HomeDesign::surface(*this));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
  }

 private:
  ReviewDraftBoard* _board = nullptr;
};

QLabel* backdropLabel(const QString& text, int pixels, QFont::Weight weight = QFont::Normal) {
  auto* label = new QLabel(text);
  QFont font = label->font();
  font.setPixelSize(pixels);
  font.setWeight(weight);
  label->setFont(font);
  QPalette colours = label->palette();
  colours.setColor(QPalette::WindowText, kOnBackdrop);
  label->setPalette(colours);
  return label;
}

QPushButton* ratingButton(const QString& label, const QString& colour) {
  auto* button = new QPushButton(label);
  button->setCursor(Qt::PointingHandCursor);
  button->setFixedHeight(40);
  button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 12px; "
                                       "font-size: 15px; font-weight: 600; } QPushButton:disabled { background: "
                                       "rgba(255,255,255,40); color: rgba(255,255,255,120); }")
                            .arg(colour));
  return button;
}

}  // namespace

// The controllers must be found before the widgets are built, because the builders and their
// callbacks use them. The observers come after the widgets, since _refresh() touches the stack,
// the face, the toolbar and the rating buttons.
ReviewSessionPage::ReviewSessionPage(const tk::RouteSettings& route, QWidget* parent) : QWidget(parent) {
  tk::Container& container = tk::Container::instance();
  if (!container.isRegistered<ReviewDraftController>()) container.put(std::make_shared<ReviewDraftController>());
  if (!container.isRegistered<ReviewSessionController>()) container.put(std::make_shared<ReviewSessionController>());
  _draftController = container.find<ReviewDraftController>();
  _controller = container.find<ReviewSessionController>();
  // The animation runs from 0 to 1 as plain progress; flipAngle() turns that progress into an
  // angle.
  _flipAnimationController.setDuration(flipMillis);
  _flipAnimationController.setStartValue(0.0);
  _flipAnimationController.setEndValue(1.0);
  connect(&_flipAnimationController, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { _handleFlipAnimationTick(value.toDouble()); });
  connect(&_flipAnimationController, &QVariantAnimation::finished, this, [this] { _handleFlipAnimationFinished(); });

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(_buildCompactHeader());
  _body = new QStackedWidget;
  _loading = new Spinner;
  _active = _buildActiveBody();
  _empty = backdropLabel(QStringLiteral("暂无复习卡片"), 16);
  static_cast<QLabel*>(_empty)->setAlignment(Qt::AlignCenter);
  _idle = new QWidget;
  _completion = new ReviewCompletionPanel(
      registeredController<ReviewController>(),
      {.finish = [controller = _controller] { controller->finishSession(); },
       .restartAll = [controller = _controller] {
         tk::detach(controller->restartAllCardsAsync(), QStringLiteral("restarting the review"));
       },
       .reviewHard = [controller = _controller] {
         tk::detach(controller->reviewHardCardsAsync(), QStringLiteral("reviewing the hard cards"));
       }});
  auto* scroll = new QScrollArea;
  scroll->setWidget(_completion);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  _completion->setAutoFillBackground(false);
  QScroller::grabGesture(scroll->viewport(), QScroller::TouchGesture);
  _completionScroll = scroll;
  for (QWidget* page : {_loading, _active, _empty, _idle, _completionScroll}) _body->addWidget(page);
  column->addWidget(_body, 1);

  // The observed value is ignored: _refresh() reads the controllers again, so one handler serves
  // values of different types.
  const auto refresh = [this](const auto&) { _refresh(); };
  tk::observe(this, _controller->currentGroup, refresh);
  tk::observe(this, _controller->currentCard, refresh);
  tk::observe(this, _controller->resolvedContent, refresh);
  tk::observe(this, _controller->currentSide, refresh);
  tk::observe(this, _controller->answerViewMode, refresh);
  tk::observe(this, _controller->status, refresh);
  tk::observe(this, _controller->isSubmitting, refresh);
  tk::observe(this, _controller->summary, refresh);
  // The board's switch also changes the geometry of the face, so the content is laid out before
  // the refresh.
  tk::observe(this, _draftController->enabled, [this](bool) {
    _layoutContent();
    _refresh();
  });
  tk::observe(this, _controller->ratingFailed, [](ReviewDifficulty) {
    Messager::error(QStringLiteral("保存复习结果失败，请重试"));
  });
  _refresh();
  // Opening comes last, when the observers are in place and the first refresh has run. A
  // constructor cannot await, so the task is detached.
  tk::detach(_openGroupFromRouteArgumentsAsync(route.arguments), QStringLiteral("opening a review session"));
}

// The signals are cut before the stop, so that nothing the animation emits while stopping can run
// a handler on a page being destroyed.
ReviewSessionPage::~ReviewSessionPage() {
  _flipAnimationController.disconnect(this);
  _flipAnimationController.stop();
}

// The argument is taken by value, so the group pointer refers to a copy in the coroutine's own
// frame and stays valid across the waits. The canvas controllers are prepared before the group
// opens; if the page goes away during that wait, the group is not opened.
QCoro::Task<void> ReviewSessionPage::_openGroupFromRouteArgumentsAsync(std::any arguments) {
  const auto* group = std::any_cast<ReviewCardGroup>(&arguments);
  // Any other argument leaves the page loading.
  if (!group) co_return;
  const QPointer<ReviewSessionPage> self = this;
  const auto controller = _controller;
  co_await _ensureReviewCanvasControllersAsync(group->studySetId);
  if (!self) co_return;
  co_await controller->openGroupAsync(*group);
}

// The id is taken by value because it is needed in a coroutine that can outlive the caller's
// string. When the study set is not found nothing is registered here, yet the caller still opens
// the group as long as the page exists.
QCoro::Task<void> ReviewSessionPage::_ensureReviewCanvasControllersAsync(QString studySetId) {
  const QPointer<ReviewSessionPage> self = this;
  const auto studySet = co_await StudySetRepos().getAsync(studySetId);
  if (!studySet || !self) co_return;
  tk::Container& container = tk::Container::instance();
  // Registered after the binding has run, but they go with the same route.
  const auto scope = container.openScope(container.scopeOf<ReviewSessionController>());
  ReviewCanvasControllers::registerAbsent(*studySet);
}

// Gives the card's width for an available width x. Below 480 it is x less 24, so 400 gives 376;
// from 480 on it is 70 percent of x, so 480 gives 336 and 1000 gives 700. At 230 the lower bound
// of 220 holds, and at 200 the bound shrinks to 200. A zero, negative or non-finite x gives 420.
double ReviewSessionPage::resolveFaceWidth(double x) {
  if (!std::isfinite(x) || x <= 0) return 420;
  // Below 244 the lower bound of 220 would pass the width itself.
  const double b = std::clamp(x - 24, std::min(220.0, x), x);
  return x >= 480 ? std::clamp(0.7 * x, 320.0, b) : b;
}

// Building.

QWidget* ReviewSessionPage::_buildCompactHeader() {
  auto* header = new QWidget;
  header->setFixedHeight(35);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(8, 0, 8, 0);
  auto* back = new QPushButton;
  back->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 8px; }"
                                     "QPushButton:hover { background: rgba(255,255,255,28); }"));
  back->setToolTip(QStringLiteral("返回"));
  back->setCursor(Qt::PointingHandCursor);
  back->setIcon(HomeIcon::icon(kArrowBack, 20, kOnBackdrop));
  back->setIconSize(QSize(20, 20));
  back->setFixedSize(32, 32);
  connect(back, &QPushButton::clicked, this, [] { AppNavigator::back(); });
  row->addWidget(back);
  _title = backdropLabel(QStringLiteral("复习"), 15, QFont::DemiBold);
  _title->setAlignment(Qt::AlignCenter);
  row->addWidget(_title, 1);
  // Balances the back button, so that the title sits in the middle.
  row->addSpacing(32);
  return header;
}

QWidget* ReviewSessionPage::_buildActiveBody() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 16);
  column->setSpacing(0);
  column->addWidget(_buildTopToolbar());
  _face = new ReviewCardFace;
  _flipView = new ReviewFlipView(_face);
  _flipView->setOnTap([this] { _handleFaceTap(); });
  _flipView->setCursor(Qt::PointingHandCursor);
  _boardPane = new BoardPane;
  _content = new ResizeReporter([this] { _layoutContent(); });
  // The two panes become children of the content without a layout, because _layoutContent() sets
  // their geometry.
  _flipView->setParent(_content);
  _boardPane->setParent(_content);
  column->addWidget(_content, 1);
  column->addWidget(_buildDifficultyActionBar());
  return body;
}

QWidget* ReviewSessionPage::_buildTopToolbar() {
  _toolbar = new ResizeReporter([this] { _layoutToolbar(); });
  _toolbar->setFixedHeight(38);
  _answerSwitch = new QWidget(_toolbar);
  auto* choices = new QHBoxLayout(_answerSwitch);
  choices->setContentsMargins(0, 0, 0, 0);
  choices->setSpacing(4);
  const struct {
    QString label;
    char32_t glyph;
    ReviewAnswerViewMode mode;
  } modes[] = {{QStringLiteral("卡片"), kStyle, ReviewAnswerViewMode::card},
               {QStringLiteral("脑图"), kAccountTree, ReviewAnswerViewMode::mindMap},
               {QStringLiteral("文档"), kDescription, ReviewAnswerViewMode::document}};
  for (const auto& mode : modes) {
    auto* choice = new ReviewToolbarPill(mode.label, mode.glyph, [this] { _layoutToolbar(); });
    // The mode is captured by value, since the loop's array is gone by the time of a click.
    connect(choice, &QPushButton::clicked, this, [this, mode = mode.mode] {
      tk::detach(_controller->setAnswerViewModeAsync(mode), QStringLiteral("choosing the answer view"));
      // A click toggles a checkable button by itself, even the one already chosen. The refresh
      // sets the marks again from the controller, whose value may not have changed and so may not
      // have notified.
      _refresh();
    });
    choices->addWidget(choice);
    // The order of this list matters: _refresh() turns an index in it back into a
    // ReviewAnswerViewMode.
    _answerChoices.push_back(choice);
  }
  _rightGroup = new QWidget(_toolbar);
  auto* right = new QHBoxLayout(_rightGroup);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(8);
  _draftToggle = new ReviewToolbarPill(QStringLiteral("草稿"), kEditNote, [this] { _layoutToolbar(); });
  // The pill asks for the opposite of the controller's value and not of its own check mark, which
  // the click may already have toggled.
  connect(_draftToggle, &QPushButton::clicked, this,
          [this] { _draftController->setEnabled(!_draftController->enabled.value()); });
  _deleteButton = new ReviewToolbarPill(QStringLiteral("删除"), kDelete, [this] { _layoutToolbar(); });
  _deleteButton->setToolTip(QStringLiteral("从复习组删除"));
  _deleteButton->setCheckable(false);
  connect(_deleteButton, &QPushButton::clicked, this,
          [this] { tk::detach(_confirmRemoveCurrentCardAsync(), QStringLiteral("removing a review card")); });
  right->addWidget(_draftToggle);
  right->addWidget(_deleteButton);
  return _toolbar;
}

QWidget* ReviewSessionPage::_buildDifficultyActionBar() {
  _ratingBar = new QWidget;
  _ratingBar->setFixedHeight(40);
  auto* row = new QHBoxLayout(_ratingBar);
  row->setContentsMargins(kMargin, 0, kMargin, 0);
  row->setSpacing(12);
  const struct {
    QString label;
    QString colour;
    ReviewDifficulty difficulty;
  } ratings[] = {{QStringLiteral("较难"), QStringLiteral("#B94949"), ReviewDifficulty::hard},
                 {QStringLiteral("一般"), QStringLiteral("#B7803C"), ReviewDifficulty::normal},
                 {QStringLiteral("容易"), QStringLiteral("#4D8860"), ReviewDifficulty::easy}};
  for (const auto& rating : ratings) {
    // The leading :: picks the helper of the unnamed namespace; inside the class the plain name
    // would find the member ratingButton().
    auto* button = ::ratingButton(rating.label, rating.colour);
    connect(button, &QPushButton::clicked, this, [this, difficulty = rating.difficulty] {
      tk::detach(_controller->submitDifficultyAsync(difficulty), QStringLiteral("rating a review card"));
    });
    row->addWidget(button, 1);
    _ratingButtons.push_back(button);
  }
  return _ratingBar;
}

QPushButton* ReviewSessionPage::ratingButton(ReviewDifficulty difficulty) const {
  // The difficulty's numeric value is the index, so _buildDifficultyActionBar() must add the
  // buttons in the order of the enum's values.
  return _ratingButtons[size_t(difficulty)];
}

// State.

ReviewCardSide ReviewSessionPage::displayedSide() const {
  // During a flip the side on show can differ from the controller's. The remembered card id ties
  // that override to the card that started turning; once another card is current, the controller's
  // side counts again.
  const auto& card = _controller->currentCard.value();
  if (isFlipping() && _flipDisplaySide && card && _flipCardId == card->id) return *_flipDisplaySide;
  return _controller->currentSide.value();
}

std::vector<ReviewToolbarPill*> ReviewSessionPage::toolbarPills() const {
  std::vector<ReviewToolbarPill*> pills = _answerChoices;
  pills.push_back(_draftToggle);
  pills.push_back(_deleteButton);
  return pills;
}

QWidget* ReviewSessionPage::currentBody() const { return _body->currentWidget(); }

QString ReviewSessionPage::headerTitle() const { return _title->text(); }

// Brings the whole page in line with the controllers and may be called at any time after
// construction has built the widgets. A current card wins over the status, so the status picks a
// body just when there is no card.
void ReviewSessionPage::_refresh() {
  const auto& group = _controller->currentGroup.value();
  const QString name = group ? group->name.trimmed() : QString();
  _title->setText(name.isEmpty() ? QStringLiteral("复习") : name);
  if (_controller->hasCurrentCard()) {
    _body->setCurrentWidget(_active);
  } else {
    switch (_controller->status.value()) {
      case ReviewSessionStatus::loading: _body->setCurrentWidget(_loading); break;
      case ReviewSessionStatus::emptyGroup: _body->setCurrentWidget(_empty); break;
      // An active session without a card shows a blank body, neither the spinner nor the text for
      // an empty group.
      case ReviewSessionStatus::active: _body->setCurrentWidget(_idle); break;
      case ReviewSessionStatus::dueCompleted:
      case ReviewSessionStatus::allCompleted:
      case ReviewSessionStatus::hardCompleted:
        _completion->showRound(_controller->summary.value(), _controller->hasHardCards());
        _body->setCurrentWidget(_completionScroll);
        break;
    }
  }
  const bool answer = displayedSide() == ReviewCardSide::answer;
  // While the pictures of a flip are turning, the face keeps its old content, card and side.
  // _handleFlipAnimationFinished() refreshes again and brings it up to date.
  if (!isFlipping()) {
    _face->setContent(_faceContent());
    _face->setCard(_controller->currentCard.value() ? _controller->currentCard.value()->id : QString());
    _face->setSide(displayedSide());
  }
  // Hidden parts keep their room, so nothing moves when the card turns.
  _answerSwitch->setVisible(answer);
  _deleteButton->setVisible(answer);
  const bool compact = width() < compactWidthBelow;
  for (size_t mode = 0; mode < _answerChoices.size(); ++mode) {
    _answerChoices[mode]->setChecked(_controller->answerViewMode.value() == ReviewAnswerViewMode(mode));
  }
  for (ReviewToolbarPill* pill : toolbarPills()) pill->setCompact(compact);
  const bool boardOpen = _draftController->enabled.value();
  _draftToggle->setChecked(boardOpen);
  _draftToggle->setToolTip(boardOpen ? QStringLiteral("关闭草稿") : QStringLiteral("打开草稿"));
  for (QPushButton* button : _ratingButtons) {
    button->setVisible(answer);
    // The buttons are disabled while a rating is being submitted, so a second click cannot send
    // another one meanwhile.
    button->setEnabled(!_controller->isSubmitting.value());
  }
  // Compact pills have other size hints, so the toolbar is placed after they have been set.
  _layoutToolbar();
}

// Collects what the face needs from the controller. With 3 tape layers in total and 2 revealed,
// anyTapeCovered is true; with 3 revealed, or with no tapes at all, it is false.
ReviewCardFace::Content ReviewSessionPage::_faceContent() const {
  QHash<QString, int> revealed;
  for (const auto& [contentId, layers] : _controller->revealedQuestionTapesByContentId()) revealed.insert(contentId, layers);
  return {.resolved = _controller->resolvedContent.value(),
          .studySetDir = _controller->studySetDir.value(),
          .answerMode = _controller->answerViewMode.value(),
          .revealedTapesByContentId = std::move(revealed),
          .revealedTapeCount = _controller->revealedQuestionLayerCount(),
          .anyTapeCovered = _controller->revealedQuestionLayerCount() < _controller->questionTapeTotal(),
          .firstBlockOnly = _controller->showQuestionCardSummary()};
}

// Lines the right group up with the right edge of the card as it lies without the board. For a
// toolbar 1000 wide, w is 960 and the card 700, so the inset is 130 and the group ends at 850,
// where the centred card ends too.
void ReviewSessionPage::_layoutToolbar() {
  const int w = std::max(0, _toolbar->width() - 2 * kMargin);
  const double faceWidth = resolveFaceWidth(w + 2 * kMargin);
  const int inset = int(std::clamp((w - faceWidth) / 2, 0.0, double(w)));
  const QSize rightSize = _rightGroup->sizeHint();
  const int top = (_toolbar->height() - rightSize.height()) / 2;
  _rightGroup->setGeometry(_toolbar->width() - kMargin - inset - rightSize.width(), top, rightSize.width(),
                           rightSize.height());
  const QSize switchSize = _answerSwitch->sizeHint();
  const bool compact = width() < compactWidthBelow;
  // On a narrow page the switch moves from the middle to the left margin, away from the right
  // group.
  const int left = compact ? kMargin : (_toolbar->width() - switchSize.width()) / 2;
  _answerSwitch->setGeometry(left, (_toolbar->height() - switchSize.height()) / 2, switchSize.width(),
                             switchSize.height());
}

void ReviewSessionPage::_layoutContent() {
  const QRect area = _content->rect().adjusted(kMargin, kMargin, -kMargin, -kBottomMargin);
  // Before the first real layout the margins can exceed the widget, and there is no room to share
  // out.
  if (area.width() <= 0 || area.height() <= 0) return;
  const bool boardOpen = _draftController->enabled.value();
  _boardPane->setVisible(boardOpen);
  if (!boardOpen) {
    // On narrow pages the margins are the tighter limit: a content width of 400 allows a face of
    // 376, but just 360 lie between the margins.
    const int faceWidth = int(std::min(resolveFaceWidth(_content->width()), double(area.width())));
    _flipView->setGeometry(area.left() + (area.width() - faceWidth) / 2, area.top(), faceWidth, area.height());
    return;
  }
  // The longer direction is split: side by side when the area is at least as wide as high,
  // otherwise face above board. Both get equal halves, and an odd pixel goes to the gap, so a
  // width of 701 gives 343 each with 15 between.
  if (area.width() >= area.height()) {
    const int each = (area.width() - kPaneGap) / 2;
    _flipView->setGeometry(area.left(), area.top(), each, area.height());
    // QRect's right() is the last pixel inside, one less than left plus width, hence the 1 added
    // here and for bottom() below.
    _boardPane->setGeometry(area.right() + 1 - each, area.top(), each, area.height());
  } else {
    const int each = (area.height() - kPaneGap) / 2;
    _flipView->setGeometry(area.left(), area.top(), area.width(), each);
    _boardPane->setGeometry(area.left(), area.bottom() + 1 - each, area.width(), each);
  }
}

// Taps and the flip.

void ReviewSessionPage::_handleFaceTap() {
  if (isFlipping()) return;
  // An answer turns back at once, whereas a tap on a question first goes to its covered layers and
  // turns the card when revealNextQuestionLayer() allows it.
  if (displayedSide() == ReviewCardSide::answer) return _playFlip(ReviewCardSide::question);
  if (!_controller->hasCurrentCard() || _controller->currentSide.value() != ReviewCardSide::question) return;
  const bool mayTurn = _controller->revealNextQuestionLayer();
  // The new tape state must reach the face before the flip starts, because _playFlip() takes its
  // picture of the question from the face.
  _face->setContent(_faceContent());
  if (mayTurn) _playFlip(ReviewCardSide::answer);
}

// Does nothing during another flip, without a card, or when the target side is already current.
// The controller's side is left alone here; it changes at the halfway tick.
void ReviewSessionPage::_playFlip(ReviewCardSide target) {
  const auto& card = _controller->currentCard.value();
  if (isFlipping() || !card || _controller->currentSide.value() == target) return;
  const ReviewCardSide from = _controller->currentSide.value();
  _flipDisplaySide = from;
  _flipFromSide = from;
  _flipTargetSide = target;
  _flipCardId = card->id;
  _flipSideSwitched = false;
  // Both sides are pictured now; the turn paints the pictures.
  const QPixmap outgoing = _face->grab();
  _face->setSide(target);
  const QPixmap incoming = _face->grab();
  // The face goes back to the starting side after the second picture, as the session still counts
  // as being on that side until halfway.
  _face->setSide(from);
  _flipView->beginFlip(outgoing, incoming);
  _flipAnimationController.start();
}

double ReviewSessionPage::flipAngle() const {
  const auto& card = _controller->currentCard.value();
  if (!isFlipping() || !card || _flipCardId != card->id || !_flipFromSide || !_flipTargetSide) return 0;
  const double v = _flipAnimationController.currentValue().toDouble();
  const bool displayedIsFrom = displayedSide() == *_flipFromSide;
  if (*_flipFromSide == ReviewCardSide::answer) return displayedIsFrom ? -v * M_PI : (1 - v) * M_PI;
  return displayedIsFrom ? v * M_PI : (v - 1) * M_PI;
}

void ReviewSessionPage::_handleFlipAnimationTick(double value) {
  if (!_flipTargetSide) return;
  // Ticks need not land on 0.5 exactly, so the first one at or past it makes the switch, and the
  // flag keeps later ticks from repeating it.
  if (value >= 0.5 && !_flipSideSwitched) {
    _flipSideSwitched = true;
    // The displayed side changes before the controller's, so a refresh set off by the controller's
    // change already sees the new side.
    _flipDisplaySide = _flipTargetSide;
    // flipCurrentSide() toggles, so it is called just when the controller is not on the target
    // side yet; otherwise it would turn the card back.
    if (_controller->currentSide.value() != *_flipTargetSide) _controller->flipCurrentSide();
    _refresh();
  }
  _flipView->setFlipAngle(flipAngle(), _flipSideSwitched);
}

void ReviewSessionPage::_handleFlipAnimationFinished() {
  _flipAnimationController.setCurrentTime(0);
  _flipDisplaySide.reset();
  _flipFromSide.reset();
  _flipTargetSide.reset();
  _flipCardId.reset();
  _flipSideSwitched = false;
  _flipView->endFlip();
  // With the flip state cleared, this refresh hands the face the content and side held back during
  // the turn.
  _refresh();
}

// Removal.

QCoro::Task<void> ReviewSessionPage::_confirmRemoveCurrentCardAsync() {
  const QPointer<ReviewSessionPage> self = this;
  // The page can be destroyed while the dialog or the removal is awaited, so the controller is
  // held in a local and self is checked before the page matters again.
  const auto controller = _controller;
  if (!controller->hasCurrentCard()) co_return;
  auto* dialog = new HomeDialog(QStringLiteral("复习组中删除？"), true, 300);
  auto* text = new QLabel(QStringLiteral("删除后，这张卡片将不再出现在当前复习组。"));
  text->setWordWrap(true);
  dialog->body()->addWidget(text);
  dialog->addAction(HomeDesign::textButton(QStringLiteral("取消")), [dialog] { dialog->close(std::nullopt); });
  dialog->addAction(HomeDesign::dangerButton(QStringLiteral("删除")),
                    [dialog] { dialog->close(QStringLiteral("yes")); });
  const auto answer = co_await dialog->showAsync();
  // Cancelling closes the dialog with no value, which ends here without touching the group.
  if (!answer || !self) co_return;
  const bool removed = co_await controller->removeCurrentCardFromGroupAsync();
  if (!removed && self) Messager::error(QStringLiteral("无法从当前复习组删除这张卡片"));
}

// Painting and size.

void ReviewSessionPage::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), QColor::fromRgba(HomeDesign::isDark(*this) ? 0xFF080D15 : 0xFF262729));
}

void ReviewSessionPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The page's width decides between compact and full pills, so a resize needs the whole refresh
  // and not just a new layout.
  _refresh();
}
