/*
 * Shows a toolbar button while the active document is an infinite canvas and lets the user pick
 * its background from a popup menu. Revisions of the document and canvas controllers, and palette
 * changes, lead to refresh, which sets visibility and icon. A click builds a new menu from the
 * stored configuration, and a chosen entry goes through choose to the canvas controller, which
 * updates the style asynchronously.
 */
#include "pages/study/canvas_background_button.h"

#include "controllers/document_controller.h"
#include "controllers/infinite_canvas_controller.h"
#include "base/registered_controller.h"
#include "pages/study/document_tool_icon.h"
#include "pages/study/document_view_night_palette.h"
#include "pages/study/study_detail_notice.h"
#include "theme/app_theme.h"
#include "toolkit/async/detach.h"

#include <QEvent>
#include <QMenu>
#include <QPainter>

namespace {

struct Choice {
  InfiniteCanvasBackgroundStyle style;
  QString label;
};

// The order here is the order in the menu. The list is built once, on the first call.
const std::vector<Choice>& choices() {
  static const std::vector<Choice> all{{InfiniteCanvasBackgroundStyle::lightDot, QStringLiteral("浅点阵")},
                                       {InfiniteCanvasBackgroundStyle::pureWhite, QStringLiteral("纯白")},
                                       {InfiniteCanvasBackgroundStyle::squareGrid, QStringLiteral("方格")}};
  return all;
}

QColor accentOf(const QWidget& widget) {
  return AppTheme::isDarkAt(widget) ? QColor(QRgb(0xFFAFC4FF)) : QColor(QRgb(0xFF5264B8));
}

// The 34 x 34 swatch of a background.
QIcon swatch(InfiniteCanvasBackgroundStyle style, const DocumentViewNightPalette& palette, QColor accent) {
  // Twice the pixels with a device pixel ratio of 2: the drawing below stays in 34 x 34 units and
  // is sharp on dense screens.
  QPixmap pixmap(QSize(34, 34) * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(palette.divider);
  p.setBrush(palette.surface);
  // The half-unit inset keeps the one-unit outline wholly inside the pixmap.
  p.drawRoundedRect(QRectF(0.5, 0.5, 33, 33), 7, 7);
  if (style == InfiniteCanvasBackgroundStyle::lightDot) {
    // accent is a copy, so its alpha can change without touching the caller's colour. Pure white
    // takes neither branch and stays a plain tile.
    accent.setAlphaF(0.65);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    for (int row = 0; row < 3; ++row) {
      // Centres at 10, 17 and 24 put the middle dot at 17, the centre of the tile.
      for (int column = 0; column < 3; ++column) p.drawEllipse(QPointF(10 + column * 7, 10 + row * 7), 1.25, 1.25);
    }
  } else if (style == InfiniteCanvasBackgroundStyle::squareGrid) {
    accent.setAlphaF(0.5);
    p.setPen(QPen(accent, 1));
    for (double at : {6.0, 13.33, 20.67, 28.0}) {
      p.drawLine(QPointF(at, 6), QPointF(at, 28));
      p.drawLine(QPointF(6, at), QPointF(28, at));
    }
  }
  // The painter must let go of the pixmap before the icon takes it.
  p.end();
  return QIcon(pixmap);
}

// Empty when there is no document controller, no active document or one of another type, so
// callers need a single check.
std::optional<StudyDocument> activeCanvas() {
  const auto documents = registeredController<DocumentController>();
  const auto active = documents ? documents->activatedDocument() : std::nullopt;
  if (!active || active->type != DocumentType::infiniteCanvas) return std::nullopt;
  return active;
}

}  // namespace

CanvasBackgroundButton::CanvasBackgroundButton(QWidget* parent) : QToolButton(parent) {
  setObjectName(QStringLiteral("canvas_background_button"));
  setToolTip(QStringLiteral("底纹"));
  setFixedSize(44, 40);
  setIconSize(QSize(20, 20));
  setAutoRaise(true);
  connect(this, &QToolButton::clicked, this, [this] {
    if (QMenu* menu = buildMenu()) menu->popup(mapToGlobal(QPoint(0, height() + 8)));
  });
  // A controller not registered by now is not subscribed to later; the button then lacks that
  // source of refreshes.
  if (const auto documents = registeredController<DocumentController>()) {
    _subscriptions.push_back(documents->stateRevision.subscribe([this](qint64) { refresh(); }));
  }
  if (const auto canvas = registeredController<InfiniteCanvasController>()) {
    _subscriptions.push_back(canvas->configRevision.subscribe([this](qint64) { refresh(); }));
  }
  // Sets the first visibility and icon, without waiting for a revision.
  refresh();
}

void CanvasBackgroundButton::refresh() {
  setVisible(activeCanvas().has_value());
  setIcon(documentToolbarIcon(DocumentToolbarIcon::grid, DocumentViewNightPalette::of(*this).iconColor, 20));
}

// Built anew on each call, so the check mark follows the stored style. Also null, after a notice
// to the user, when the canvas controller is missing.
QMenu* CanvasBackgroundButton::buildMenu() {
  const auto canvas = activeCanvas();
  if (!canvas) return nullptr;
  const auto controller = registeredController<InfiniteCanvasController>();
  if (!controller) {
    if (QWidget* host = window()) StudyDetailNotice::show(*host, QStringLiteral("画布暂不可用"));
    return nullptr;
  }
  const auto config = controller->getConfig(canvas->filePathName);
  // A canvas without a stored configuration shows the light dots as checked.
  const auto current = config ? config->backgroundStyle : InfiniteCanvasBackgroundStyle::lightDot;
  const DocumentViewNightPalette& palette = DocumentViewNightPalette::of(*this);
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("canvas_background_menu"));
  // The menu deletes itself when closed, so a caller must not keep the pointer beyond that; one
  // that is never shown goes with the button, its parent.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  AppTheme::followTheme(*menu);
  menu->setFixedWidth(208);
  // A disabled entry serves as the heading.
  menu->addAction(QStringLiteral("画布底纹"))->setEnabled(false);
  for (const Choice& choice : choices()) {
    QAction* entry = menu->addAction(swatch(choice.style, palette, accentOf(*this)), choice.label);
    entry->setCheckable(true);
    entry->setChecked(choice.style == current);
    connect(entry, &QAction::triggered, this, [this, style = choice.style] { choose(style); });
  }
  return menu;
}

void CanvasBackgroundButton::choose(InfiniteCanvasBackgroundStyle style) {
  // Looked up again at the time of the choice: the style goes to the canvas active now, and
  // nothing happens if there is none.
  const auto canvas = activeCanvas();
  const auto controller = registeredController<InfiniteCanvasController>();
  if (!canvas || !controller) return;
  tk::detach(controller->updateBackgroundStyleAsync(canvas->filePathName, style),
             QStringLiteral("changing the canvas background"));
}

void CanvasBackgroundButton::changeEvent(QEvent* event) {
  // The icon is drawn in a palette colour and has to be made again for the new one.
  if (event->type() == QEvent::PaletteChange) refresh();
  QToolButton::changeEvent(event);
}
