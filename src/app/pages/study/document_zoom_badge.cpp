/*
 * Draws a pill that mirrors the zoom state which the overlay controller keeps for a viewport
 * number. All of that state reaches the buttons through refresh, which also decides whether the
 * badge is visible; controller changes, a new viewport number and the owner's layout pass lead
 * there. Starring and the favourites menu ask the overlay controller to keep the badge up and let
 * the automatic hiding resume when they are done. Either controller may be null.
 */
#include "pages/study/document_zoom_badge.h"

#include "controllers/document_controller.h"
#include "controllers/document_zoom_favorites_controller.h"
#include "controllers/document_zoom_overlay_controller.h"
#include "base/registered_controller.h"
#include "pages/study/study_detail_icon.h"
#include "pages/study/study_detail_notice.h"
#include "toolkit/async/detach.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// Used as the fixed height and the least width of each button, so a button with just an icon is at
// least square.
constexpr int kIconArea = 28;

// Ten corners alternate between radius 9 and radius 4, 36 degrees apart. The first angle is -90
// degrees, which points up because y grows downwards: corner 0 lies at (12, 12.5 - 9) = (12, 3.5).
QIcon starIcon(bool filled) {
  return drawnLineIcon(filled ? QColor(QRgb(0xFFFFC107)) : QColor(Qt::white), 20, [filled](QPainter& p) {
    QPolygonF star;
    for (int point = 0; point < 10; ++point) {
      const double radius = point % 2 == 0 ? 9 : 4;
      const double angle = -M_PI / 2 + point * M_PI / 5;
      star << QPointF(12 + radius * std::cos(angle), 12.5 + radius * std::sin(angle));
    }
    // Filling with the pen's own colour gives outline and body the same shade.
    if (filled) p.setBrush(p.pen().color());
    p.drawPolygon(star);
  });
}

}  // namespace

DocumentZoomBadge::DocumentZoomBadge(QWidget* parent, int viewport)
    : DocumentZoomBadge(parent, viewport,
                        {.overlay = registeredController<DocumentZoomOverlayController>(),
                         .favorites = registeredController<DocumentZoomFavoritesController>(),
                         .applyZoom = [documents = registeredController<DocumentController>(), viewport](double ratio) {
                           if (documents)
                             tk::detach(documents->setActiveDocumentZoomAsync(viewport, ratio),
                                        QStringLiteral("zooming to a favourite"));
                         }}) {}

DocumentZoomBadge::DocumentZoomBadge(QWidget* parent, int viewport, Sources sources)
    : QWidget(parent),
      _viewport(viewport),
      _overlay(std::move(sources.overlay)),
      _favorites(std::move(sources.favorites)),
      _applyZoom(std::move(sources.applyZoom)),
      _topOffset(sources.topOffset) {
  setObjectName(QStringLiteral("document_zoom_badge"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(0);
  _star = _button(QStringLiteral("zoom_badge_star"));
  _percent = _button(QStringLiteral("zoom_badge_percent"));
  _percent->setFixedWidth(64);
  _percent->setStyleSheet(QStringLiteral("QToolButton { color: white; font-weight: bold; border: none; }"));
  _arrow = _button(QStringLiteral("zoom_badge_favorites"));
  _arrow->setIcon(studyDetailIcon(StudyDetailIcon::arrowDown, Qt::white, 18));
  _lock = _button(QStringLiteral("zoom_badge_lock"));
  for (QToolButton* button : {_star, _percent, _arrow, _lock}) row->addWidget(button);
  connect(_star, &QToolButton::clicked, this, [this] { _toggleFavorite(); });
  connect(_percent, &QToolButton::clicked, this, [this] { _showFavorites(); });
  connect(_arrow, &QToolButton::clicked, this, [this] { _showFavorites(); });
  connect(_lock, &QToolButton::clicked, this, [this] {
    if (_overlay) _overlay->toggleLock(_viewport);
  });
  // The subscriptions are kept in a member because their callbacks use this badge. They come after
  // the buttons, which refresh writes to.
  if (_overlay) _subscriptions.push_back(_overlay->revision.subscribe([this](qint64) { refresh(); }));
  if (_favorites) _subscriptions.push_back(_favorites->favorites.subscribe([this](const QList<double>&) { refresh(); }));
  refresh();
}

QToolButton* DocumentZoomBadge::_button(const QString& name) {
  auto* button = new QToolButton(this);
  button->setObjectName(name);
  button->setAutoRaise(true);
  button->setFixedHeight(kIconArea);
  button->setMinimumWidth(kIconArea);
  button->setIconSize(QSize(20, 20));
  return button;
}

void DocumentZoomBadge::setViewport(int viewport) {
  _viewport = viewport;
  refresh();
}

QString DocumentZoomBadge::percentText(double realSizeRatio) {
  // Rounds first and then limits: 1.256 gives 126%, 0.001 rounds to 0 and becomes 1%, and 100
  // gives 9999% instead of 10000%.
  return QStringLiteral("%1%").arg(std::clamp<long>(std::lround(realSizeRatio * 100), 1, 9999));
}

// Without an overlay controller, without a state for this viewport or with a state marked
// invisible, the badge hides and its buttons keep their old contents.
void DocumentZoomBadge::refresh() {
  const auto state = _overlay ? _overlay->stateOf(_viewport) : std::nullopt;
  if (!state || !state->visible) {
    hide();
    return;
  }
  _star->setIcon(starIcon(_favorites && _favorites->contains(state->realSizeRatio)));
  _percent->setText(percentText(state->realSizeRatio));
  _lock->setIcon(studyDetailIcon(state->locked ? StudyDetailIcon::lock : StudyDetailIcon::unlock, Qt::white, 18));
  _lock->setToolTip(state->locked ? QStringLiteral("解锁缩放") : QStringLiteral("锁定缩放"));
  // The size must be settled before _place, which centres the badge by its width.
  adjustSize();
  _place();
  show();
  raise();
}

void DocumentZoomBadge::_place() {
  if (!parentWidget()) return;
  // With a parent 800 wide and a badge 200 wide, x is (800 - 200) / 2 = 300.
  move((parentWidget()->width() - width()) / 2, _topOffset);
}

void DocumentZoomBadge::_toggleFavorite() {
  const auto state = _overlay ? _overlay->stateOf(_viewport) : std::nullopt;
  if (!state || !_favorites) return;
  // Keeps the badge up while the favourite is being stored; the coroutine below resumes the hiding
  // afterwards.
  _overlay->keepVisible(_viewport);
  const auto overlay = _overlay;
  const int viewport = _viewport;
  // Everything is passed as a parameter, not captured: parameters are copied into the coroutine,
  // while captures would vanish with this temporary lambda at the first wait. The copied viewport
  // number also makes sure that hiding resumes for the viewport it was stopped for.
  tk::detach([](auto favorites, auto overlay, int viewport, double ratio) -> QCoro::Task<void> {
    co_await favorites->toggle(ratio);
    overlay->resumeAutoHide(viewport);
  }(_favorites, overlay, viewport, state->realSizeRatio),
             QStringLiteral("starring a zoom"));
}

// Also returns null, but without a notice, when a controller is missing. A returned menu must be
// shown, because the hold on the badge ends when the menu hides.
QMenu* DocumentZoomBadge::buildFavoritesMenu() {
  if (!_favorites || !_overlay) return nullptr;
  if (_favorites->favorites.value().isEmpty()) {
    _overlay->resumeAutoHide(_viewport);
    if (QWidget* host = window()) StudyDetailNotice::show(*host, QStringLiteral("暂无收藏的缩放比例"), 4000);
    return nullptr;
  }
  _overlay->holdVisible(_viewport);
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("zoom_favorites_menu"));
  // The menu deletes itself on closing, so callers must not keep the pointer.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setStyleSheet(QStringLiteral("QMenu { background: rgba(0,0,0,178); color: white; font-weight: bold; }"));
  const int viewport = _viewport;
  for (const double favorite : _favorites->favorites.value()) {
    QAction* entry = menu->addAction(QStringLiteral("%1%").arg(std::lround(favorite * 100)));
    // The label is rounded but the exact ratio is applied: a favourite of 1.256 reads 126% and is
    // passed on as 1.256.
    connect(entry, &QAction::triggered, this, [apply = _applyZoom, favorite] {
      if (apply) apply(favorite);
    });
  }
  menu->addSeparator();
  QMenu* removal = menu->addMenu(QStringLiteral("删除收藏"));
  for (const double favorite : _favorites->favorites.value()) {
    // Removal likewise uses the exact stored value, since two favourites may round to the same
    // label.
    connect(removal->addAction(QStringLiteral("%1%").arg(std::lround(favorite * 100))), &QAction::triggered, this,
            [favorites = _favorites, favorite] { tk::detach(favorites->remove(favorite), QStringLiteral("removing a favourite")); });
  }
  connect(menu, &QMenu::aboutToHide, this, [overlay = _overlay, viewport] { overlay->resumeAutoHide(viewport); });
  return menu;
}

void DocumentZoomBadge::_showFavorites() {
  // popup returns at once, unlike exec, and the menu opens at the badge's lower left corner.
  if (QMenu* menu = buildFavoritesMenu()) menu->popup(mapToGlobal(QPoint(0, height())));
}

void DocumentZoomBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 160));
  // A radius of half the height makes both ends full half circles.
  painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
}
