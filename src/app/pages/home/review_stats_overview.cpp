/*
 * Paints the review figures as three cards by hand, without child widgets. showSummary() and
 * setCompactPage() change the state, then refit the height and ask for a repaint. _placementFor()
 * turns a width into card rectangles, and both heightForWidth() and paintEvent() use it, so the
 * reserved height and the painted cards agree. While there is no summary and a load runs, a
 * timer-driven spinner replaces the cards. The card painters read their figures through
 * _shownSummary().
 */
#include "pages/home/review_stats_overview.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "pages/home/home_design.h"
#include "pages/home/home_icon.h"

namespace {

constexpr int kGap = 12;
constexpr int kPadding = 16;
constexpr int kTitleHeight = 22;
constexpr int kTodayHeight = 156;
// The sum of what _paintDebt() stacks: 16 padding, 22 title, 8 gap, three rows of 36 and 16
// padding. Change them together.
constexpr int kDebtHeight = 170;
// Matches _paintMetrics(): 16 + 22 + 12 + 52 for the tiles + 16 = 118.
constexpr int kMetricHeight = 118;
constexpr int kWarningHeight = 44;
constexpr int kLoadingHeight = 170;
constexpr char32_t kEventAvailable = 0xe614, kFolderOpen = 0xe2c8, kLayers = 0xe53b;
const QColor kGreen = QColor::fromRgba(0xFF22A982);
const QColor kOrange = QColor::fromRgba(0xFFF08A24);
const QColor kRed = QColor::fromRgba(0xFFE5484D);
const QColor kAmber = QColor::fromRgba(0xFFD08B1E);

}  // namespace

ReviewStatsOverview::ReviewStatsOverview(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // 12 degrees every 40 ms make a full turn in 30 ticks, or 1.2 seconds.
  _spinner.setInterval(40);
  connect(&_spinner, &QTimer::timeout, this, [this] {
    _spinnerAngle = (_spinnerAngle + 12) % 360;
    update();
  });
}

void ReviewStatsOverview::showSummary(const std::optional<ReviewStatsSummary>& summary, bool loading) {
  if (summary) _summary = summary;
  _loading = loading;
  // Has to come after both assignments, since isLoadingPanel() reads them. The timer runs only
  // while the spinner is what gets painted.
  if (isLoadingPanel()) {
    _spinner.start();
  } else {
    _spinner.stop();
  }
  // The spinner panel and the cards differ in height, and a summary can add or drop the warning
  // strip.
  _fitHeight();
  update();
}

void ReviewStatsOverview::setCompactPage(bool compact) {
  // The page calls this on each of its resizes, so an unchanged mode must cost nothing.
  if (_compactPage == compact) return;
  _compactPage = compact;
  _fitHeight();
  update();
}

void ReviewStatsOverview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Setting the height can cause another resize. That ends by itself, because the same width and
  // state give the same height again.
  _fitHeight();
}

// The height follows the width the layout gave.
void ReviewStatsOverview::_fitHeight() { setFixedHeight(heightForWidth(std::max(1, width()))); }

// Repeats the branch conditions of _placementFor(), so the two must be changed together.
ReviewStatsOverview::Arrangement ReviewStatsOverview::arrangement() const {
  if (_compactPage) return Arrangement::twoAndOne;
  return width() >= singleRowFrom ? Arrangement::oneRow : Arrangement::stacked;
}

QString ReviewStatsOverview::percentText(double ratio) {
  return QString::number(std::lround(ratio * 100)) + QLatin1Char('%');
}

// With neither a summary nor a load running, the cards are still painted, from _empty.
const ReviewStatsSummary& ReviewStatsOverview::_shownSummary() const { return _summary ? *_summary : _empty; }

ReviewStatsOverview::Placement ReviewStatsOverview::_placementFor(int width) const {
  Placement placement;
  int bottom = 0;
  if (_compactPage) {
    // A width of 400 gives halves of 194 with the second at 206. The second card is anchored to
    // the right edge, so the spare pixel of an odd width widens the gap.
    const int half = (width - kGap) / 2;
    const int rowHeight = std::max(kTodayHeight, kDebtHeight);
    placement.today = QRect(0, 0, half, rowHeight);
    placement.debt = QRect(width - half, 0, half, rowHeight);
    placement.metric = QRect(0, rowHeight + kGap, width, kMetricHeight);
    // QRect::bottom() is the last row inside the box, hence the + 1: the metric card starts at
    // 182, is 118 high and ends at 300.
    bottom = placement.metric.bottom() + 1;
  } else if (width >= singleRowFrom) {
    // Rounding is taken up by the last gap: at 800 the cards are 258 wide and start at 0, 270 and
    // 542, which leaves gaps of 12 and 14.
    const int third = (width - 2 * kGap) / 3;
    const int rowHeight = std::max({kTodayHeight, kDebtHeight, kMetricHeight});
    placement.today = QRect(0, 0, third, rowHeight);
    placement.debt = QRect(third + kGap, 0, third, rowHeight);
    placement.metric = QRect(width - third, 0, third, rowHeight);
    bottom = rowHeight;
  } else {
    // Stacked, the cards start at 0, 168 and 350, and the last one ends at 468.
    placement.today = QRect(0, 0, width, kTodayHeight);
    placement.debt = QRect(0, kTodayHeight + kGap, width, kDebtHeight);
    placement.metric = QRect(0, placement.debt.bottom() + 1 + kGap, width, kMetricHeight);
    bottom = placement.metric.bottom() + 1;
  }
  // Without a warning the rectangle stays null, which heightForWidth() and paintEvent() use as the
  // sign that there is no strip.
  if (_shownSummary().hasSyncWarning) placement.warning = QRect(0, bottom + kGap, width, kWarningHeight);
  return placement;
}

int ReviewStatsOverview::heightForWidth(int width) const {
  if (isLoadingPanel()) return kLoadingHeight;
  const Placement placement = _placementFor(width);
  // The lowest box sets the height: a single row is 170 high, or 170 + 12 + 44 = 226 with the
  // warning.
  return (placement.warning.isNull() ? placement.metric : placement.warning).bottom() + 1;
}

void ReviewStatsOverview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (isLoadingPanel()) {
    _paintSpinner(painter);
    return;
  }
  const Placement placement = _placementFor(width());
  _paintToday(painter, placement.today);
  _paintDebt(painter, placement.debt);
  _paintMetrics(painter, placement.metric);
  if (!placement.warning.isNull()) _paintWarning(painter, placement.warning);
}

void ReviewStatsOverview::_paintSpinner(QPainter& painter) const {
  const QRectF ring(width() / 2.0 - 14, height() / 2.0 - 14, 28, 28);
  painter.setPen(QPen(kGreen, 3, Qt::SolidLine, Qt::RoundCap));
  // Qt counts arcs in sixteenths of a degree, counter-clockwise. The negated start makes the ring
  // turn clockwise, and the span of 270 degrees leaves a quarter open.
  painter.drawArc(ring, -_spinnerAngle * 16, 270 * 16);
}

void ReviewStatsOverview::_paintFrame(QPainter& painter, const QRect& box, char32_t glyph, const QColor& colour,
                                      const QString& title) const {
  painter.setPen(QPen(HomeDesign::border(*this), 1));
  painter.setBrush(HomeDesign::surface(*this));
  // The inset of half a pixel puts the one-pixel outline on whole pixels inside the box, so its
  // outer half is not cut off at the widget's edge.
  painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  HomeIcon::paint(painter, QRectF(box.left() + kPadding, box.top() + kPadding + 2, 18, 18), glyph, colour);
  const QFont titleFont = HomeDesign::sized(font(), 14, QFont::Bold);
  painter.setFont(titleFont);
  painter.setPen(HomeDesign::primaryText(*this));
  // The title starts 24 pixels after the padding: 18 for the icon and 6 between them.
  const QRect titleBox(box.left() + kPadding + 24, box.top() + kPadding, box.width() - 2 * kPadding - 24,
                       kTitleHeight);
  painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, titleBox.width()));
}

void ReviewStatsOverview::_paintToday(QPainter& painter, const QRect& box) const {
  const ReviewStatsSummary& summary = _shownSummary();
  _paintFrame(painter, box, kEventAvailable, kGreen, QStringLiteral("今日复习成果"));
  const int inner = box.width() - 2 * kPadding;
  const QRect countLine(box.left() + kPadding, box.top() + kPadding + kTitleHeight + 10, inner, 44);
  const QFont label = HomeDesign::sized(font(), 13);
  const QFont big = HomeDesign::sized(font(), 32, QFont::Bold);
  const QString count = QString::number(summary.todayReviewCount);
  int x = countLine.left();
  // Draws one piece of the line at x and moves x past it, so the order of the calls is the order
  // on screen. Pieces of different font sizes share the line's bottom edge.
  const auto part = [&](const QString& text, const QFont& partFont, const QColor& colour) {
    painter.setFont(partFont);
    painter.setPen(colour);
    const int advance = QFontMetrics(partFont).horizontalAdvance(text);
    painter.drawText(QRect(x, countLine.top(), advance + 2, countLine.height()), Qt::AlignLeft | Qt::AlignBottom,
                     text);
    x += advance + 6;
  };
  part(QStringLiteral("今日"), label, HomeDesign::secondaryText(*this));
  part(count, big, kGreen);
  part(QStringLiteral("张"), label, HomeDesign::secondaryText(*this));
  const struct {
    QString label;
    ReviewDifficulty difficulty;
    QColor colour;
  } pills[] = {{QStringLiteral("较难"), ReviewDifficulty::hard, kRed},
               {QStringLiteral("一般"), ReviewDifficulty::normal, kAmber},
               {QStringLiteral("容易"), ReviewDifficulty::easy, kGreen}};
  // Two gaps of 8 separate the three pills: an inner width of 162 gives (162 - 16) / 3 = 48 for
  // each.
  const int pillWidth = (inner - 2 * 8) / 3;
  const int pillTop = countLine.bottom() + 12;
  painter.setFont(HomeDesign::sized(font(), 12, QFont::DemiBold));
  for (int i = 0; i < 3; ++i) {
    const QRectF pill(box.left() + kPadding + i * (pillWidth + 8), pillTop, pillWidth, 32);
    QColor tint = pills[i].colour;
    tint.setAlpha(HomeDesign::isDark(*this) ? 46 : 28);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(pill, 10, 10);
    painter.setPen(pills[i].colour);
    // A difficulty without an entry in the counts is shown as 0.
    painter.drawText(pill, Qt::AlignCenter,
                     pills[i].label + QLatin1Char(' ') +
                         QString::number(summary.todayDifficultyCounts.value(pills[i].difficulty, 0)));
  }
}

void ReviewStatsOverview::_paintDebt(QPainter& painter, const QRect& box) const {
  const ReviewStatsSummary& summary = _shownSummary();
  _paintFrame(painter, box, kFolderOpen, kOrange, QStringLiteral("复习负债"));
  const struct {
    QString label;
    qint64 value;
    QColor colour;
  } lines[] = {{QStringLiteral("待复习"), summary.dueCount, HomeDesign::primaryText(*this)},
               {QStringLiteral("逾期"), summary.overdueCount, kRed},
               {QStringLiteral("未来7天"), summary.upcomingWeekCount, HomeDesign::primaryText(*this)}};
  int top = box.top() + kPadding + kTitleHeight + 8;
  for (int i = 0; i < 3; ++i) {
    const QRect line(box.left() + kPadding, top, box.width() - 2 * kPadding, 36);
    // The separator covers the first pixel of its own row, so it adds nothing to the height that
    // kDebtHeight allows for.
    if (i > 0) painter.fillRect(QRect(line.left(), line.top(), line.width(), 1), HomeDesign::border(*this));
    painter.setFont(HomeDesign::sized(font(), 13));
    painter.setPen(HomeDesign::secondaryText(*this));
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, lines[i].label);
    painter.setFont(HomeDesign::sized(font(), 20, QFont::Bold));
    painter.setPen(lines[i].colour);
    painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, QString::number(lines[i].value));
    top += 36;
  }
}

void ReviewStatsOverview::_paintMetrics(QPainter& painter, const QRect& box) const {
  const ReviewStatsSummary& summary = _shownSummary();
  _paintFrame(painter, box, kLayers, kGreen, QStringLiteral("统计概览"));
  const QString tiles[][2] = {{QStringLiteral("复习卡"), QString::number(summary.totalCardCount)},
                              {QStringLiteral("复习组"), QString::number(summary.totalGroupCount)},
                              {QStringLiteral("复习学习集"), QString::number(summary.totalStudySetCount)},
                              {QStringLiteral("掌握度"), percentText(summary.masteryRatio)}};
  const int inner = box.width() - 2 * kPadding;
  // Four tiles and three gaps of 6: an inner width of 368 gives tiles of 87, and the two pixels
  // lost to rounding stay free at the right.
  const int tileWidth = (inner - 3 * 6) / 4;
  const int top = box.top() + kPadding + kTitleHeight + 12;
  for (int i = 0; i < 4; ++i) {
    const QRectF tile(box.left() + kPadding + i * (tileWidth + 6), top, tileWidth, 52);
    painter.setPen(Qt::NoPen);
    painter.setBrush(HomeDesign::tintSurface(*this, QColor::fromRgba(0xFFF3F8F6)));
    painter.drawRoundedRect(tile, 10, 10);
    const QFont label = HomeDesign::sized(font(), 11);
    painter.setFont(label);
    painter.setPen(HomeDesign::secondaryText(*this));
    // Of the tile's 52 pixels the label takes 6 to 26 and the figure below 24 to 48. The label is
    // elided to the tile's width less the 2 pixels on either side.
    painter.drawText(tile.adjusted(2, 6, -2, -26), Qt::AlignCenter,
                     QFontMetrics(label).elidedText(tiles[i][0], Qt::ElideRight, int(tile.width()) - 4));
    painter.setFont(HomeDesign::sized(font(), 17, QFont::Bold));
    painter.setPen(HomeDesign::primaryText(*this));
    painter.drawText(tile.adjusted(2, 24, -2, -4), Qt::AlignCenter, tiles[i][1]);
  }
}

void ReviewStatsOverview::_paintWarning(QPainter& painter, const QRect& box) const {
  QColor fill = kAmber;
  fill.setAlpha(HomeDesign::isDark(*this) ? 40 : 30);
  painter.setPen(QPen(QColor(kAmber.red(), kAmber.green(), kAmber.blue(), 110), 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  HomeIcon::paint(painter, QRectF(box.left() + 14, box.center().y() - 9, 18, 18), HomeIcon::cloudSync, kAmber);
  painter.setFont(HomeDesign::sized(font(), 13));
  painter.setPen(HomeDesign::isDark(*this) ? QColor::fromRgba(0xFFF2C77A) : QColor::fromRgba(0xFF9A5B00));
  // The text starts at 42: the icon's offset of 14, its 18 pixels and a gap of 10.
  const QRect text = box.adjusted(42, 0, -14, 0);
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(painter.font())
                       .elidedText(QStringLiteral("部分复习记录待同步，统计可能暂未包含其他设备最新复习。"),
                                   Qt::ElideRight, text.width()));
}
