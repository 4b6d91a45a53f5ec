/*
 * Draws the sync state of a study set as an icon with an optional label, either as its own widget
 * or through static functions that need no widget. sizeOf, paint and toolTipOf take the setting as
 * an argument, so other painters can draw the same badge. The widget itself reads its setting from
 * the controller in _refresh, first on construction and then at each settings revision, and paints
 * from that stored copy.
 */
#include "pages/widgets/sync_status_badge.h"

#include "controllers/sync_controller.h"
#include "base/registered_controller.h"
#include "pages/widgets/icon_glyph.h"
#include "toolkit/async/detach.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

struct StatusLook {
  const char* label;
  QRgb colour;
  char32_t icon;
};

// The status value is the index into the table, so the entries must stay in the enum's order. A
// new status needs its entry here, or the lookup picks the wrong look or reads past the end.
const StatusLook& lookOf(StudySetSyncStatus status) {
  static const StatusLook looks[] = {
      {"本机", 0xFF8A93A3, 0xe1b1},    {"已同步", 0xFF2FA66A, 0xe2bf}, {"同步中", 0xFF2F80ED, 0xe627},
      {"待同步", 0xFFF59E0B, 0xe2c3},  {"有更新", 0xFF00A8B5, 0xe2c0}, {"同步失败", 0xFFE5484D, 0xe2c1},
      {"已暂停", 0xFF4B5563, 0xe036},  {"已关闭", 0xFF60738A, 0xe16f}, {"删除待同步", 0xFF7C6F8E, 0xe16c},
  };
  return looks[std::size_t(status)];
}

constexpr int kHeight = 19;
constexpr int kPadding = 6;
constexpr int kIcon = 11;
constexpr int kGap = 3;

QFont labelFont() {
  QFont font;
  font.setPixelSize(9);
  font.setBold(true);
  return font;
}

bool showsLabel(SyncStatusBadge::Style style) { return style != SyncStatusBadge::Style::compact; }

}  // namespace

SyncStatusBadge::SyncStatusBadge(const StudySet& studySet, QWidget* parent)
    : QWidget(parent), _studySet(studySet), _sync(registeredController<SyncController>()) {
  setObjectName(QStringLiteral("sync_status_badge"));
  if (!_sync) {
    hide();
    return;
  }
  // _refresh uses _sync unchecked, which holds because it is called only after the early return
  // above.
  _settings = _sync->settingsRevision.subscribe([this](qint64) { _refresh(); });
  _refresh();
}

QString SyncStatusBadge::_syncStatusLabel(StudySetSyncStatus status, const StudySet& studySet) {
  // A local-only set with no owner, or with the guest owner, reads as guest; a guest set in
  // another status keeps that status's label.
  const bool guest = studySet.ownerAccountId.isEmpty() || studySet.ownerAccountId == StudySet::guestOwnerId;
  if (guest && status == StudySetSyncStatus::localOnly) return QStringLiteral("游客");
  return QString::fromUtf8(lookOf(status).label);
}

// An error of spaces alone counts as no reason, so the cursor stays an arrow and a click does
// nothing.
bool SyncStatusBadge::_canShowFailureDetail(const SyncStudySetSetting& setting) {
  return setting.lastSyncStatus == StudySetSyncStatus::failed && !setting.lastSyncError.value_or(QString()).trimmed().isEmpty();
}

QString SyncStatusBadge::toolTipOf(const SyncStudySetSetting& setting, const StudySet& studySet) {
  const QString label = _syncStatusLabel(setting.lastSyncStatus, studySet);
  const QString error = setting.lastSyncError.value_or(QString());
  return error.isEmpty() ? label : label + QStringLiteral("：") + error;
}

QSize SyncStatusBadge::sizeOf(const SyncStudySetSetting& setting, const StudySet& studySet, Style style) {
  if (!showsLabel(style)) return {kHeight, kHeight};
  // A label 27 pixels wide gives 6 + 11 + 3 + 27 + 6 = 53. The font measured here must be the one
  // paint uses, or the text no longer fits.
  const int label = QFontMetrics(labelFont()).horizontalAdvance(_syncStatusLabel(setting.lastSyncStatus, studySet));
  return {kPadding + kIcon + kGap + label + kPadding, kHeight};
}

void SyncStatusBadge::paint(QPainter& painter, QPoint topLeft, const SyncStudySetSetting& setting,
                            const StudySet& studySet, Style style) {
  const StatusLook& look = lookOf(setting.lastSyncStatus);
  const QRectF box(topLeft, sizeOf(setting, studySet, style));
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath pill;
  // Half a pixel in on each side keeps the one-pixel outline of the top bar style inside the box.
  pill.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kHeight / 2.0, kHeight / 2.0);
  QColor fill = QColor::fromRgba(look.colour);
  if (style == Style::topBar) {
    painter.fillPath(pill.translated(0, 1), QColor(0, 0, 0, 24));
    painter.setPen(QPen(QColor(255, 255, 255, 95), 1));
  } else {
    // 115 of 255 is about 45% cover, so the background shows through.
    fill.setAlpha(115);
    painter.setPen(Qt::NoPen);
  }
  painter.setBrush(fill);
  painter.drawPath(pill);
  // The compact box is 19 wide, so its 11-pixel icon starts 4 pixels in.
  const double iconLeft = showsLabel(style) ? box.left() + kPadding : box.center().x() - kIcon / 2.0;
  painter.setPen(Qt::white);
  painter.setFont(IconGlyph::font(kIcon));
  painter.drawText(QRectF(iconLeft, box.center().y() - kIcon / 2.0, kIcon, kIcon), Qt::AlignCenter,
                   IconGlyph::text(look.icon));
  if (showsLabel(style)) {
    painter.setFont(labelFont());
    painter.drawText(QRectF(iconLeft + kIcon + kGap, box.top(), box.right() - iconLeft - kIcon - kGap, box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, _syncStatusLabel(setting.lastSyncStatus, studySet));
  }
  painter.restore();
}

void SyncStatusBadge::showFailureDetail(SyncController& sync, QWidget& context, const SyncStudySetSetting& setting) {
  if (!_canShowFailureDetail(setting)) return;
  tk::detach(sync.showSyncFailureDetailDialogAsync(context, setting.lastSyncError.value_or(QString()),
                                                   setting.lastSyncErrorCode, setting.lastSyncErrorDetail),
             QStringLiteral("showing why a sync failed"));
}

void SyncStatusBadge::_refresh() {
  _setting = _sync->settingOf(_studySet.id);
  setFixedSize(sizeOf(_setting, _studySet, Style::topBar));
  setToolTip(toolTipOf(_setting, _studySet));
  setCursor(_canShowFailureDetail(_setting) ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void SyncStatusBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, QPoint(0, 0), _setting, _studySet, Style::topBar);
}

void SyncStatusBadge::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && _sync) showFailureDetail(*_sync, *this, _setting);
}
