/*
 * Shows the current page and page count of a PDF viewer controller, and moves to another page by
 * two buttons or a typed number. The controller holds the page; the widget keeps no copy and reads
 * it again in refresh, which the registered listener calls. Page changes pass through _goToPage,
 * whose call is detached, so the display follows from a later refresh rather than from the click.
 * The widget is hidden while there is no controller or it isn't ready.
 */
#include "pages/study/document_page_navigation.h"

#include "pages/study/document_tool_icon.h"
#include "pages/study/document_view_night_palette.h"
#include "toolkit/async/detach.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

// A frameless line edit keeps two pixels either side of its text, and the
// caret after the last digit needs one more.
constexpr int lineEditTextMargins = 5;

// The fixed size makes both buttons as high as the page field; the icon is set later by
// _refreshIcons, as it depends on the palette.
QToolButton* chevronButton(QWidget* parent, const QString& name, const QString& tooltip) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setToolTip(tooltip);
  button->setAutoRaise(true);
  button->setFixedSize(32, 40);
  button->setIconSize(QSize(25, 25));
  return button;
}

}  // namespace

// The listener is a shared pointer so that the very same object can be handed to addListener and
// later to removeListener. It captures the widget, which is why it has to be removed before the
// widget goes.
DocumentPageNavigation::DocumentPageNavigation(QWidget* parent)
    : QWidget(parent),
      _listener(std::make_shared<const std::function<void()>>([this] { refresh(); })),
      _previous(chevronButton(this, QStringLiteral("page_previous"), QStringLiteral("上一页"))),
      _field(new QLineEdit(this)),
      _count(new QLabel(this)),
      _next(chevronButton(this, QStringLiteral("page_next"), QStringLiteral("下一页"))) {
  setObjectName(QStringLiteral("document_page_navigation"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  _field->setObjectName(QStringLiteral("page_field"));
  _field->setFixedSize(minimumFieldWidth, 40);
  _field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  _field->setFrame(false);
  // Zero is allowed while typing and raised to 1 by submit. Enter on an empty field doesn't reach
  // submit, because the validator doesn't accept it as complete.
  _field->setValidator(new QIntValidator(0, 999999, _field));
  for (QWidget* widget : std::initializer_list<QWidget*>{_previous, _field, _count, _next}) row->addWidget(widget);
  // No range check is needed here: refresh disables this button on the first page and the other on
  // the last.
  connect(_previous, &QToolButton::clicked, this, [this] { _goToPage(_currentPage() - 1); });
  connect(_next, &QToolButton::clicked, this, [this] { _goToPage(_currentPage() + 1); });
  connect(_field, &QLineEdit::returnPressed, this, [this] { submit(); });
  _refreshIcons();
  // Stays hidden until a refresh finds a ready controller.
  hide();
}

DocumentPageNavigation::~DocumentPageNavigation() {
  if (_controller) _controller->removeListener(_listener);
}

void DocumentPageNavigation::setController(std::shared_ptr<PdfViewerController> controller) {
  // Setting the same controller again doesn't register the listener twice, but still refreshes. A
  // null controller detaches from the old one and hides the widget.
  if (_controller != controller) {
    if (_controller) _controller->removeListener(_listener);
    _controller = std::move(controller);
    if (_controller) _controller->addListener(_listener);
  }
  refresh();
}

// Needs a controller, so callers check for one first. Counts as page 1 while the controller
// reports no page number.
int DocumentPageNavigation::_currentPage() const { return _controller->pageNumber().value_or(1); }

void DocumentPageNavigation::refresh() {
  const bool ready = _controller && _controller->isReady();
  setVisible(ready);
  if (!ready) return;
  const int page = _currentPage();
  const int count = _controller->pageCount();
  // On page 1 of 10 only the next button works, on page 10 only the previous one; with a single
  // page both are disabled.
  _previous->setEnabled(page >= 2);
  _next->setEnabled(page < count);
  _fitFieldTo(count);
  // Setting the text moves the caret to the end, so a field that already shows the page is left
  // alone.
  if (_field->text() != QString::number(page)) _field->setText(QString::number(page));
  _count->setText(QStringLiteral(" / %1").arg(count));
}

// As wide as the largest page number in the field's bold face, so that no
// digit of it scrolls out of sight: the line edit scrolls its text once
// the text and the widest overhang of the face's glyphs need more room.
void DocumentPageNavigation::_fitFieldTo(int pageCount) {
  // Applies the style sheet's font first; otherwise the metrics could be those of the default face
  // and the field too narrow.
  _field->ensurePolished();
  const QFontMetrics metrics = _field->fontMetrics();
  const int digits = int(QString::number(std::max(pageCount, 1)).size());
  // A negative bearing means that a glyph reaches outside its advance width; only that excess is
  // added.
  const int overhang = std::max(0, -metrics.minLeftBearing()) + std::max(0, -metrics.minRightBearing());
  // Zeros stand in for the digits. With 120 pages, zeros 11 pixels wide and an overhang of 1, this
  // gives 3 * 11 + 1 = 34, and the margins bring it to 39.
  const int text = metrics.horizontalAdvance(QString(digits, QLatin1Char('0'))) + overhang;
  _field->setFixedWidth(std::max(minimumFieldWidth, text + lineEditTextMargins));
}

void DocumentPageNavigation::submit() {
  if (!_controller || !_controller->isReady()) return;
  bool parsed = false;
  const int typed = _field->text().trimmed().toInt(&parsed);
  const int count = _controller->pageCount();
  // A count below 1 must stop here, because clamp is undefined when its upper limit is below its
  // lower one.
  if (!parsed || count < 1) return;
  // In a document of 12 pages, 0 goes to page 1 and 99 to page 12.
  const int page = std::clamp(typed, 1, count);
  // Typing the current page starts no navigation, but the refresh below still tidies the field,
  // turning 007 into 7.
  if (page != _currentPage()) _goToPage(page);
  // A clamped number shows the page it went to.
  QTimer::singleShot(0, this, [this] { refresh(); });
}

// Checks readiness again, since the buttons call it directly without passing through submit. The
// result isn't awaited.
void DocumentPageNavigation::_goToPage(int page) {
  if (!_controller || !_controller->isReady()) return;
  tk::detach(_controller->goToPage(page, std::nullopt, 0), QStringLiteral("going to a page"));
}

// Run at construction and at each palette change, as the colours are written into the style sheet
// and the icons and don't follow the palette by themselves.
void DocumentPageNavigation::_refreshIcons() {
  const DocumentViewNightPalette& palette = DocumentViewNightPalette::of(*this);
  const QString text = QStringLiteral("font-size: 14pt; font-weight: bold; background: transparent; color: %1;")
                           .arg(palette.titleColor.name());
  // Field and count share one style so that they read as a single text. Its size and weight are
  // also what _fitFieldTo measures.
  _field->setStyleSheet(text);
  _count->setStyleSheet(text);
  const QColor color = palette.iconColor;
  _previous->setIcon(documentToolbarIcon(DocumentToolbarIcon::previousPage, color));
  _next->setIcon(documentToolbarIcon(DocumentToolbarIcon::nextPage, color));
}

void DocumentPageNavigation::changeEvent(QEvent* event) {
  // Only the colours are renewed; page and count don't depend on the palette. The base class still
  // receives the event afterwards.
  if (event->type() == QEvent::PaletteChange) _refreshIcons();
  QWidget::changeEvent(event);
}
