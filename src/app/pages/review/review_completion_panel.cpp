/*
 * Paints the end of a review round as one custom-drawn widget: its buttons are no child widgets
 * but boxes, painted and hit-tested from the same list. showRound stores the round's figures,
 * static helpers turn them into texts and numbers, and paintEvent lays them out in design
 * coordinates that _designToWidget scales to the widget. Mouse handlers run that transform
 * backwards to find the button beneath the pointer. The day's totals are read from the review
 * controller at each paint, and a change of its statistics triggers a repaint.
 */
#include "pages/review/review_completion_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "controllers/review_controller.h"
#include "pages/home/home_design.h"
#include "pages/home/home_icon.h"
#include "toolkit/rx/observe.h"

namespace {

constexpr char32_t kCheck = 0xe5ca, kEvent = 0xe878, kChevronRight = 0xe5cc, kFlame = 0xef55, kRefresh = 0xe5d5,
                   kTarget = 0xe0e1, kEventAvailable = 0xe614, kTrophy = 0xea23;
// Design units, scaled on painting. The day tiles are 120 high, so they end at 730 + 120 = 850,
// the design height; moving or growing them means changing kDesignHeight, from which
// heightForWidth is derived.
constexpr double kPadding = 28;
constexpr double kCardBottom = 668;
constexpr double kDayTitleTop = 692;
constexpr double kDayTilesTop = 730;
constexpr double kDesignHeight = 850;
const QColor kGreen = QColor::fromRgba(0xFF22A982);
const QColor kAmber = QColor::fromRgba(0xFFE29522);
// The page's backdrop is dark in both themes: text straight on it is light.
const QColor kOnBackdrop = QColor::fromRgba(0xFFEDF2FA);

QColor withAlpha(QColor colour, int alpha) {
  colour.setAlpha(alpha);
  return colour;
}

}  // namespace

ReviewCompletionPanel::ReviewCompletionPanel(std::shared_ptr<ReviewController> reviewController, Actions actions,
                                             QWidget* parent)
    : QWidget(parent), _reviewController(std::move(reviewController)), _actions(std::move(actions)) {
  // Without tracking, Qt sends move events only while a button is held, and the hand cursor would
  // not appear on hover.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The new value is not used here; the repaint reads it again in _paintDayFigures.
  if (_reviewController) tk::observe(this, _reviewController->statsSummary, [this](const auto&) { update(); });
}

void ReviewCompletionPanel::showRound(const ReviewSessionSummary& summary, bool showHardCardsAction) {
  _summary = summary;
  _showHardCardsAction = showHardCardsAction;
  update();
}

QString ReviewCompletionPanel::subtitle(const ReviewSessionSummary& summary) {
  return summary.totalCount <= 0 ? QStringLiteral("当前组没有更多已到期卡片了") : QStringLiteral("今天的记忆已经加固完成");
}

// _paintRoundFigures divides the row by a fixed 4, so the number of entries here must stay in step
// with it. The glyph stays 0, as these tiles are painted without an icon.
std::vector<ReviewCompletionPanel::StatData> ReviewCompletionPanel::roundFigures(const ReviewSessionSummary& summary) {
  const QString unit = QStringLiteral("张");
  return {{QStringLiteral("本轮"), QString::number(summary.totalCount), unit, QColor::fromRgba(0xFF22A982), 0, {}},
          {QStringLiteral("较难"), QString::number(summary.hardCount), unit, QColor::fromRgba(0xFFD65B3A), 0, {}},
          {QStringLiteral("一般"), QString::number(summary.normalCount), unit, QColor::fromRgba(0xFF4F79B8), 0, {}},
          {QStringLiteral("容易"), QString::number(summary.easyCount), unit, QColor::fromRgba(0xFF1D8B69), 0, {}}};
}

// While day is empty, the round stands in for it: 12 cards with 3 hard ones give a streak of 0, 12
// cards in 1 group and 3 conquered, and the streak caption says the statistics are loading. Once
// day is set, the round's numbers no longer count.
std::vector<ReviewCompletionPanel::StatData> ReviewCompletionPanel::dayFigures(
    const ReviewSessionSummary& summary, const std::optional<ReviewStatsSummary>& day) {
  const QColor green = QColor::fromRgba(0xFF16824F);
  const qint64 streak = day ? day->currentStreakDays : 0;
  const qint64 reviewed = day ? day->todayReviewCount : summary.totalCount;
  const qint64 groups = day ? day->todayReviewedGroupCount : (summary.totalCount > 0 ? 1 : 0);
  const qint64 conquered = day ? day->conqueredHardCount : summary.hardCount;
  return {{QStringLiteral("连续复习"), QString::number(streak), QStringLiteral("天"), green, kFlame,
           day ? QStringLiteral("最长 %1 天").arg(day->longestStreakDays) : QStringLiteral("统计加载中")},
          {QStringLiteral("今日复习"), QString::number(reviewed), QStringLiteral("张"), green, kEventAvailable,
           QStringLiteral("完成 %1 组").arg(groups)},
          {QStringLiteral("攻克难题"), QString::number(conquered), QStringLiteral("张"), kAmber, kTrophy,
           conquered <= 0 ? QStringLiteral("保持节奏") : QStringLiteral("继续加油！")}};
}

QString ReviewCompletionPanel::nextReviewTitle(const std::optional<QDateTime>& time, const QDateTime& now) {
  return time ? formatFriendlyDateTime(*time, now) : QStringLiteral("暂无新的到期安排");
}

QString ReviewCompletionPanel::formatFriendlyDateTime(const QDateTime& time, const QDateTime& now) {
  const QDateTime local = time.toLocalTime();
  const QDate today = now.toLocalTime().date();
  const QString clock = local.toString(QStringLiteral("HH:mm"));
  // Calendar days: a day of a clock change is 23 or 25 hours long.
  if (local.date() == today) return QStringLiteral("今天 ") + clock;
  // Decided by the date, not by the hours between: at 23:50, a time 15 minutes later reads 明天
  // 00:05. Past days fall through to the month and day form.
  if (local.date() == today.addDays(1)) return QStringLiteral("明天 ") + clock;
  return local.toString(QStringLiteral("MM-dd HH:mm"));
}

// An easy answer counts 1, a normal one 0.55, and the average is put on a scale of ten. For 10
// cards with 4 easy, 4 normal and 2 hard: (4 + 2.2) / 10 * 10 = 6.2, so 6. A round of hard cards
// alone computes 0 and is lifted to 1. The test for an empty round must stay first, as it guards
// the division.
int ReviewCompletionPanel::masteryBoost(const ReviewSessionSummary& summary) {
  if (summary.totalCount == 0) return 0;
  const double boost = (summary.easyCount + 0.55 * summary.normalCount) / summary.totalCount * 10;
  return std::clamp(int(std::lround(boost)), 1, 10);
}

// Geometry.

double ReviewCompletionPanel::scale() const { return std::min<double>(shownWidth, width()) / designWidth; }

// The drawing plus 12 pixels above and below: at 490 wide 850 * 0.7 = 595, so 619; at 350 wide 425
// + 24 = 449. Wider panels stay at 619, as the scale stops growing.
int ReviewCompletionPanel::heightForWidth(int width) const {
  return int(std::ceil(kDesignHeight * std::min<double>(shownWidth, width) / designWidth)) + 24;
}

void ReviewCompletionPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The height depends on the width alone, so the resize that this causes computes the same height
  // and the chain ends.
  setFixedHeight(heightForWidth(width()));
}

QTransform ReviewCompletionPanel::_designToWidget() const {
  const double s = scale();
  // Qt applies the left factor first: scale, then move. A panel 600 wide draws 490 and shifts by
  // 55 to centre it; the 12 is the top margin counted in heightForWidth.
  return QTransform::fromScale(s, s) * QTransform::fromTranslate((width() - designWidth * s) / 2, 12);
}

// Painting, hit tests, labels and actionRect all build on this list, so they agree on which
// buttons exist and where. It is rebuilt on each call, so a changed _showHardCardsAction needs no
// further step.
std::vector<ReviewCompletionPanel::ActionButton> ReviewCompletionPanel::_actionButtons() const {
  std::vector<ActionButton> buttons = {{QStringLiteral("完成"), kCheck, true, _actions.finish, {}},
                                       {QStringLiteral("从头复习"), kRefresh, false, _actions.restartAll, {}}};
  if (_showHardCardsAction) buttons.push_back({QStringLiteral("复习难题"), kTarget, false, _actions.reviewHard, {}});
  const double gap = 12, inner = designWidth - 2 * kPadding;
  // The buttons share 700 - 56 = 644 units: two get (644 - 12) / 2 = 316 each, three get (644 -
  // 24) / 3, about 206.7.
  const double each = (inner - gap * double(buttons.size() - 1)) / double(buttons.size());
  for (size_t i = 0; i < buttons.size(); ++i) buttons[i].box = QRectF(kPadding + double(i) * (each + gap), 594, each, 48);
  return buttons;
}

QStringList ReviewCompletionPanel::actionLabels() const {
  QStringList labels;
  for (const auto& button : _actionButtons()) labels << button.label;
  return labels;
}

QRect ReviewCompletionPanel::actionRect(const QString& label) const {
  for (const auto& button : _actionButtons()) {
    if (button.label == label) return _designToWidget().mapRect(button.box).toAlignedRect();
  }
  // A label not offered at present, such as 复习难题 while the hard cards action is off, gives an
  // empty rectangle.
  return {};
}

void ReviewCompletionPanel::mouseMoveEvent(QMouseEvent* event) {
  // The event is in widget pixels and the boxes in design units, so the point goes back through
  // the transform.
  const QPointF at = _designToWidget().inverted().map(event->position());
  bool overButton = false;
  for (const auto& button : _actionButtons()) overButton = overButton || button.box.contains(at);
  setCursor(overButton ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ReviewCompletionPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPointF at = _designToWidget().inverted().map(event->position());
  for (const auto& button : _actionButtons()) {
    // An action without a callback is skipped, since calling an empty std::function throws. The
    // loop runs over copies of the callbacks and returns straight after the call, so no member of
    // the panel is touched once the action has run.
    if (button.box.contains(at) && button.run) return button.run();
  }
}

// Colours that switch with the theme.

QColor ReviewCompletionPanel::_completionPrimaryText() const { return HomeDesign::primaryText(*this); }
QColor ReviewCompletionPanel::_completionSecondaryText() const { return HomeDesign::secondaryText(*this); }
QColor ReviewCompletionPanel::_completionSurface() const { return HomeDesign::surface(*this); }
QColor ReviewCompletionPanel::_completionBorder() const { return HomeDesign::border(*this); }

// Painting, in design coordinates.

void ReviewCompletionPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  // From here on coordinates, font sizes and pen widths are in design units.
  painter.setTransform(_designToWidget());
  painter.setPen(QPen(_completionBorder(), 1));
  painter.setBrush(_completionSurface());
  painter.drawRoundedRect(QRectF(0, 0, designWidth, kCardBottom), 24, 24);
  _paintHero(painter);
  painter.setFont(HomeDesign::sized(font(), 17, QFont::Bold));
  painter.setPen(_completionPrimaryText());
  painter.drawText(QRectF(kPadding, 190, 400, 26), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("本轮复习概览"));
  _paintRoundFigures(painter);
  _paintNextReviewHint(painter);
  _paintEncouragement(painter);
  _paintActions(painter);
  // The helpers leave their font, pen and brush on the painter, so each part sets what it needs
  // before it draws.
  painter.setFont(HomeDesign::sized(font(), 17, QFont::Bold));
  painter.setPen(kOnBackdrop);
  painter.drawText(QRectF(4, kDayTitleTop, 400, 26), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("今日累计"));
  _paintDayFigures(painter);
}

void ReviewCompletionPanel::_paintHero(QPainter& painter) const {
  const QPointF badge(designWidth / 2, 62);
  // A few dots and dashes around the badge; decoration only.
  painter.setPen(Qt::NoPen);
  painter.setBrush(withAlpha(kGreen, 70));
  for (const QPointF dot : {QPointF(-92, -18), QPointF(84, -26), QPointF(-64, 22), QPointF(110, 14)}) {
    painter.drawEllipse(badge + dot, 4, 4);
  }
  painter.setPen(QPen(withAlpha(kAmber, 150), 3, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(badge + QPointF(-122, 2), badge + QPointF(-108, -6));
  painter.drawLine(badge + QPointF(128, -10), badge + QPointF(142, -2));
  painter.drawLine(badge + QPointF(62, 30), badge + QPointF(74, 38));
  painter.setPen(Qt::NoPen);
  painter.setBrush(kGreen);
  painter.drawEllipse(badge, 32, 32);
  HomeIcon::paint(painter, QRectF(badge.x() - 20, badge.y() - 20, 40, 40), kCheck, Qt::white);
  painter.setFont(HomeDesign::sized(font(), 26, QFont::Bold));
  painter.setPen(_completionPrimaryText());
  painter.drawText(QRectF(0, 102, designWidth, 38), Qt::AlignCenter, QStringLiteral("复习完毕"));
  painter.setFont(HomeDesign::sized(font(), 15));
  painter.setPen(_completionSecondaryText());
  painter.drawText(QRectF(0, 142, designWidth, 24), Qt::AlignCenter, subtitle(_summary));
}

// Two looks: with an icon the label stands beside it and everything is left-aligned; without one,
// label and value are centred on a tinted tile. top runs down the tile as rows are added: the icon
// form uses 14 + 40 + 34 + 2 + 18 = 108 of the day tiles' 120 units.
void ReviewCompletionPanel::_paintFigureTile(QPainter& painter, const QRectF& box, const StatData& figure,
                                             bool withIcon) const {
  const bool dark = HomeDesign::isDark(*this);
  painter.setPen(QPen(_completionBorder(), 1));
  painter.setBrush(withIcon ? _completionSurface() : withAlpha(figure.colour, dark ? 38 : 20));
  painter.drawRoundedRect(box, 16, 16);
  double top = box.top() + 14;
  if (withIcon) {
    const QRectF square(box.left() + 14, top, 34, 34);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(figure.colour, dark ? 60 : 34));
    painter.drawRoundedRect(square, 10, 10);
    HomeIcon::paint(painter, square.adjusted(7, 7, -7, -7), figure.glyph, figure.colour);
    painter.setFont(HomeDesign::sized(font(), 14, QFont::DemiBold));
    painter.setPen(_completionPrimaryText());
    painter.drawText(QRectF(square.right() + 10, top, box.right() - square.right() - 20, 34),
                     Qt::AlignLeft | Qt::AlignVCenter, figure.label);
    top += 40;
  } else {
    painter.setFont(HomeDesign::sized(font(), 14));
    painter.setPen(_completionSecondaryText());
    painter.drawText(QRectF(box.left(), top, box.width(), 20), Qt::AlignCenter, figure.label);
    top += 24;
  }
  const QFont valueFont = HomeDesign::sized(font(), withIcon ? 26 : 32, QFont::Bold);
  const QFont unitFont = HomeDesign::sized(font(), 14);
  const double valueWidth = QFontMetricsF(valueFont).horizontalAdvance(figure.value);
  const double unitWidth = QFontMetricsF(unitFont).horizontalAdvance(figure.unit);
  const double lineHeight = withIcon ? 34 : 40;
  // Value, gap of 4 and unit are centred as one group: widths of 40 and 14 make 58, so the value
  // starts 29 left of the centre.
  double x = withIcon ? box.left() + 14 : box.center().x() - (valueWidth + 4 + unitWidth) / 2;
  painter.setFont(valueFont);
  painter.setPen(figure.colour);
  painter.drawText(QRectF(x, top, valueWidth + 2, lineHeight), Qt::AlignLeft | Qt::AlignBottom, figure.value);
  x += valueWidth + 4;
  painter.setFont(unitFont);
  painter.setPen(_completionSecondaryText());
  painter.drawText(QRectF(x, top, unitWidth + 2, lineHeight - 4), Qt::AlignLeft | Qt::AlignBottom, figure.unit);
  if (!figure.caption.isEmpty()) {
    painter.setFont(HomeDesign::sized(font(), 12));
    painter.drawText(QRectF(box.left() + 14, top + lineHeight + 2, box.width() - 28, 18),
                     Qt::AlignLeft | Qt::AlignVCenter, figure.caption);
  }
}

void ReviewCompletionPanel::_paintRoundFigures(QPainter& painter) const {
  const auto figures = roundFigures(_summary);
  // (700 - 56 - 36) / 4 = 152 units a tile, so the last one runs from 520 to 672, the card's inner
  // edge.
  const double gap = 12, each = (designWidth - 2 * kPadding - 3 * gap) / 4;
  for (size_t i = 0; i < figures.size(); ++i) {
    _paintFigureTile(painter, QRectF(kPadding + double(i) * (each + gap), 228, each, 96), figures[i], false);
  }
}

void ReviewCompletionPanel::_paintNextReviewHint(QPainter& painter) const {
  const QRectF box(kPadding, 342, designWidth - 2 * kPadding, 68);
  painter.setPen(Qt::NoPen);
  painter.setBrush(withAlpha(QColor::fromRgba(0xFF4F79B8), HomeDesign::isDark(*this) ? 40 : 22));
  painter.drawRoundedRect(box, 16, 16);
  HomeIcon::paint(painter, QRectF(box.left() + 16, box.center().y() - 12, 24, 24), kEvent,
                  QColor::fromRgba(0xFF4F79B8));
  painter.setFont(HomeDesign::sized(font(), 15, QFont::DemiBold));
  painter.setPen(_completionPrimaryText());
  // The time is compared with the clock at each paint, so 今天 and 明天 are as of the last repaint.
  painter.drawText(QRectF(box.left() + 54, box.top() + 10, box.width() - 100, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("下次最早复习：") +
                       nextReviewTitle(_summary.earliestNextReviewTime, QDateTime::currentDateTime()));
  painter.setFont(HomeDesign::sized(font(), 13));
  painter.setPen(_completionSecondaryText());
  painter.drawText(QRectF(box.left() + 54, box.top() + 36, box.width() - 100, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("根据记忆曲线，我们将在最佳时间提醒你"));
  HomeIcon::paint(painter, QRectF(box.right() - 36, box.center().y() - 11, 22, 22), kChevronRight,
                  _completionSecondaryText());
}

void ReviewCompletionPanel::_paintEncouragement(QPainter& painter) const {
  const int boost = masteryBoost(_summary);
  const QRectF ring(kPadding + 10, 432, 104, 104);
  // drawEllipse fills with the current brush, so it has to be cleared for the ring to stay open.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(withAlpha(kAmber, 50), 10));
  painter.drawEllipse(ring);
  if (boost > 0) {
    painter.setPen(QPen(kAmber, 10, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree from three o'clock: 90 * 16 starts at the top, and
    // a negative span runs clockwise. A boost of 6 spans 0.6 * 5760 = 3456, or 216 degrees.
    painter.drawArc(ring, 90 * 16, -int(std::lround(std::clamp(boost / 10.0, 0.0, 1.0) * 360 * 16)));
  }
  painter.setFont(HomeDesign::sized(font(), 28, QFont::Bold));
  painter.setPen(kAmber);
  painter.drawText(QRectF(ring.left(), ring.top() + 22, ring.width(), 36), Qt::AlignCenter,
                   QStringLiteral("+%1").arg(boost));
  painter.setFont(HomeDesign::sized(font(), 12));
  painter.setPen(_completionSecondaryText());
  painter.drawText(QRectF(ring.left(), ring.top() + 58, ring.width(), 18), Qt::AlignCenter, QStringLiteral("掌握感"));
  painter.drawText(QRectF(ring.left() - 10, ring.bottom() + 6, ring.width() + 20, 20), Qt::AlignCenter,
                   QStringLiteral("掌握提升"));
  // Fills what the ring leaves: from 142 + 28 = 170 to the card's inner edge at 672.
  const QRectF box(ring.right() + 28, 428, designWidth - kPadding - ring.right() - 28, 136);
  painter.setPen(Qt::NoPen);
  painter.setBrush(withAlpha(kAmber, HomeDesign::isDark(*this) ? 36 : 22));
  painter.drawRoundedRect(box, 16, 16);
  HomeIcon::paint(painter, QRectF(box.left() + 18, box.top() + 18, 26, 26), kFlame, QColor::fromRgba(0xFFE46C2E));
  painter.setFont(HomeDesign::sized(font(), 18, QFont::Bold));
  painter.setPen(_completionPrimaryText());
  painter.drawText(QRectF(box.left() + 52, box.top() + 16, box.width() - 70, 30), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("太棒了！"));
  painter.setFont(HomeDesign::sized(font(), 14));
  painter.setPen(_completionSecondaryText());
  painter.drawText(QRectF(box.left() + 18, box.top() + 56, box.width() - 36, box.height() - 66),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   QStringLiteral("你又向长期记忆更进一步！继续保持，学习的力量正在累积。"));
}

void ReviewCompletionPanel::_paintActions(QPainter& painter) const {
  for (const auto& button : _actionButtons()) {
    painter.setPen(button.filled ? QPen(Qt::NoPen) : QPen(kGreen, 1.5));
    painter.setBrush(button.filled ? QBrush(kGreen) : QBrush(Qt::NoBrush));
    // Inset by half the 1.5 outline, so the stroke stays inside the box that takes the clicks.
    painter.drawRoundedRect(button.box.adjusted(0.75, 0.75, -0.75, -0.75), 14, 14);
    const QColor ink = button.filled ? QColor(Qt::white) : kGreen;
    const QFont labelFont = HomeDesign::sized(font(), 16, QFont::DemiBold);
    const double labelWidth = QFontMetricsF(labelFont).horizontalAdvance(button.label);
    const double left = button.box.center().x() - (22 + 8 + labelWidth) / 2;
    HomeIcon::paint(painter, QRectF(left, button.box.center().y() - 11, 22, 22), button.glyph, ink);
    painter.setFont(labelFont);
    painter.setPen(ink);
    painter.drawText(QRectF(left + 30, button.box.top(), labelWidth + 4, button.box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, button.label);
  }
}

void ReviewCompletionPanel::_paintDayFigures(QPainter& painter) const {
  const auto figures =
      dayFigures(_summary, _reviewController ? _reviewController->statsSummary.value() : std::nullopt);
  // No padding here: the tiles stand below the card and use the full 700 units, (700 - 24) / 3 or
  // about 225.3 each.
  const double gap = 12, each = (designWidth - 2 * gap) / 3;
  for (size_t i = 0; i < figures.size(); ++i) {
    _paintFigureTile(painter, QRectF(double(i) * (each + gap), kDayTilesTop, each, 120), figures[i], true);
  }
}
