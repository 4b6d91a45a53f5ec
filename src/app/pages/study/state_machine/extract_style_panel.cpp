/*
 * Shows a veil over a whole window with a centred panel for recolouring the selected card and
 * restyling its extract. The panel reads card and content afresh through its Source on each
 * rebuild, and each pick runs a command asynchronously and then rebuilds, so the marked choice
 * comes from the stored data and not from the click. A press outside the panel deletes the widget,
 * and that deletion is what completes showAsync.
 */
#include "pages/study/state_machine/extract_style_panel.h"

#include "controllers/auto_extract_style_controller.h"
#include "controllers/pdf_card_controller.h"
#include "pages/command/command_manager.h"
#include "base/registered_controller.h"
#include "pages/study/extract_palette_color_button.h"
#include "pages/study/extract_style_choice_button.h"
#include "pages/study/state_machine/tool_auto_extract_toolbar.h"
#include "pages/study/tool_bar_helper.h"
#include "theme/app_theme.h"
#include "toolkit/async/detach.h"

#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPromise>
#include <QCoroFuture>
#include <QVBoxLayout>

namespace {

constexpr int columns = 4;
constexpr int gridGap = 8;
constexpr int innerMargin = 14;

// The form with alpha keeps translucent colours translucent in the style sheets; the plain name
// would drop it.
QString css(const QColor& color) { return color.name(QColor::HexArgb); }

void clearLayout(QLayout& layout) {
  while (QLayoutItem* item = layout.takeAt(0)) {
    // Deleting a layout item does not delete its widget, so the widget is released separately. It
    // is deferred because a rebuild can be started by one of these very buttons.
    if (QWidget* widget = item->widget()) widget->deleteLater();
    // A nested layout is its own item, so it has to be emptied before the delete below destroys
    // it.
    if (QLayout* inner = item->layout()) clearLayout(*inner);
    delete item;
  }
}

}  // namespace

ExtractStylePanel::Source ExtractStylePanel::_selectedCardSource(ToolAutoExtractToolbar& toolbar) {
  const auto cards = registeredController<PdfCardController>();
  return {.card = [cards]() -> std::shared_ptr<DocCardWithDetail> {
            // A selected card counts only while it also has selected content; otherwise the panel
            // is not opened, or hides itself at the next rebuild.
            return cards && cards->selectedContent() ? cards->selectedCard() : nullptr;
          },
          .content = [cards]() -> std::shared_ptr<DocCardContentEx> {
            return cards ? cards->selectedContent() : nullptr;
          },
          .onColorChosen = [weak = toolbar.weak_from_this()](QRgb color) {
            // The panel can outlive the toolbar. The weak pointer then fails to lock, and only
            // this reordering of the toolbar's colours is skipped.
            if (const auto toolbar = weak.lock()) toolbar->_moveToolbarColorToFront(color);
          }};
}

ExtractStylePanel::ExtractStylePanel(QWidget& window, ToolAutoExtractToolbar& toolbar)
    : ExtractStylePanel(window, _selectedCardSource(toolbar)) {}

ExtractStylePanel::ExtractStylePanel(QWidget& window, Source source)
    : QWidget(&window),
      _source(std::move(source)),
      _commands(registeredController<CommandManager>()),
      _panel(new QWidget(this)),
      _content(new QVBoxLayout(_panel)) {
  setObjectName(QStringLiteral("extractStylePanelVeil"));
  _panel->setObjectName(QStringLiteral("extractStylePanel"));
  _panel->setAttribute(Qt::WA_StyledBackground);
  _panel->setStyleSheet(QStringLiteral("#extractStylePanel { background: %1; border: 1px solid %2; border-radius: 16px; }")
                            .arg(css(ToolBarHelper::toolSettingSurfaceColor(window)),
                                 css(ToolBarHelper::toolSettingBorderColor(window))));
  auto* shadow = new QGraphicsDropShadowEffect(_panel);
  shadow->setBlurRadius(14);
  shadow->setOffset(0, 5);
  shadow->setColor(QColor(0, 0, 0, AppTheme::isDarkAt(window) ? 72 : 22));
  _panel->setGraphicsEffect(shadow);
  _content->setContentsMargins(innerMargin, innerMargin, innerMargin, innerMargin);
  _content->setSpacing(12);
  setGeometry(window.rect());
  rebuild();
  show();
  raise();
}

// A narrow window leaves 16 pixels on each side: where 360 counts as narrow, the panel is 328
// wide.
int ExtractStylePanel::panelWidthFor(int screenWidth) { return screenWidth > narrowScreen ? wideWidth : screenWidth - 32; }

QCoro::Task<void> ExtractStylePanel::showAsync(QWidget& context, ToolAutoExtractToolbar& toolbar) {
  return showAsync(context, _selectedCardSource(toolbar));
}

QCoro::Task<void> ExtractStylePanel::showAsync(QWidget& context, Source source) {
  // With nothing to edit the task completes at once and no panel is created.
  if (!source.card || !source.card()) co_return;
  const QPointer<ExtractStylePanel> panel = new ExtractStylePanel(*context.window(), std::move(source));
  auto closed = std::make_shared<QPromise<void>>();
  closed->start();
  // Tied to destruction rather than to a close action, so the waiting caller resumes however the
  // panel ends, including when its parent window is destroyed. The lambda shares ownership of the
  // promise and keeps it alive until then.
  QObject::connect(panel, &QObject::destroyed, [closed] { closed->finish(); });
  co_await closed->future();
}

void ExtractStylePanel::rebuild() {
  clearLayout(*_content);
  const auto card = _source.card ? _source.card() : nullptr;
  const auto content = card && _source.content ? _source.content() : nullptr;
  _place();
  // The card may have vanished since the panel opened. Only the inner panel hides; the veil stays,
  // and the next press anywhere on it closes everything.
  if (!card) {
    _panel->hide();
    return;
  }
  _panel->show();
  // The extract's own colour is preferred as the marked one, and the card's is used when there is
  // no content.
  const QRgb current = content ? content->content.color : card->card.color;
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(gridGap);
  grid->setVerticalSpacing(gridGap);
  // Colours fill the grid row by row: index 5 lands in row 1, column 1, and its button is given
  // the number 6.
  for (int i = 0; i < int(kExtractPaletteColors.size()); ++i) {
    const QRgb color = kExtractPaletteColors[std::size_t(i)];
    QPointer<ExtractStylePanel> self(this);
    grid->addWidget(new ExtractPaletteColorButton(_panel, QColor::fromRgba(color), i + 1, color == current,
                                                  [self, color] {
                                                    if (self) tk::detach(self->_pickColorAsync(color), QStringLiteral("recolouring a card"));
                                                  }),
                    i / columns, i % columns);
  }
  _content->addLayout(grid);
  // The style choices act on an extract's content, so a card without one gets the colour grid
  // alone.
  if (content) _addStyleRow(*content, current);
  // Placed again because the new rows change the height, and with it the centred position.
  _place();
}

void ExtractStylePanel::_addStyleRow(const DocCardContentEx& content, QRgb current) {
  auto* row = new QWidget(_panel);
  row->setObjectName(QStringLiteral("extractStyleRow"));
  row->setAttribute(Qt::WA_StyledBackground);
  const QColor rowColor = palette().color(QPalette::AlternateBase);
  row->setStyleSheet(QStringLiteral("#extractStyleRow { background: %1; border: 1px solid %2; border-radius: 12px; }")
                         .arg(css(rowColor), css(ToolBarHelper::toolSettingBorderColor(*this))));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(8, 6, 8, 6);
  line->setSpacing(6);
  auto* label = new QLabel(QStringLiteral("样式"), row);
  label->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 500; color: %1; margin: 0 6px;")
                           .arg(css(palette().color(QPalette::WindowText))));
  line->addWidget(label);
  // Resolved from the content rather than read from a field here, so exactly the choice equal to
  // the resolved style is marked.
  const EExtractDisplayStyle style = resolveExtractDisplayStyle(content.content);
  for (const EExtractDisplayStyle choice :
       {EExtractDisplayStyle::borderFill, EExtractDisplayStyle::fill, EExtractDisplayStyle::border}) {
    QPointer<ExtractStylePanel> self(this);
    // All three choices get the same stretch and share the row's remaining width evenly.
    line->addWidget(new ExtractStyleChoiceButton(
                        row, {.style = choice,
                              .color = QColor::fromRgba(current),
                              .kind = ExtractStylePreviewKind::rect,
                              .selected = choice == style,
                              .onTap =
                                  [self, choice] {
                                    if (self) tk::detach(self->_pickStyleAsync(int(choice)), QStringLiteral("restyling an extract"));
                                  },
                              .showLabel = false,
                              .compact = false}),
                    1);
  }
  _content->addWidget(row);
}

QCoro::Task<void> ExtractStylePanel::_pickColorAsync(QRgb color) {
  // The panel may be deleted while the command runs. Members are used only before the await, or
  // after this pointer has been tested.
  const QPointer<ExtractStylePanel> self(this);
  const auto card = _source.card ? _source.card() : nullptr;
  if (!card || !_commands) co_return;
  // Runs before the command is awaited, so the toolbar's colour order changes without waiting for
  // the card to be stored.
  if (_source.onColorChosen) _source.onColorChosen(color);
  // The local card pointer keeps the card alive across the wait, even if the selection changes
  // meanwhile.
  co_await _commands->commadUpdateCardColorAsync(card->card.id, color);
  if (self) rebuild();
}

QCoro::Task<void> ExtractStylePanel::_pickStyleAsync(int style) {
  const QPointer<ExtractStylePanel> self(this);
  const auto content = _source.content ? _source.content() : nullptr;
  // Without content or a command manager the pick is dropped silently and the row keeps its
  // marking.
  if (!content || !_commands) co_return;
  co_await _commands->commandUpdateContentExtractStyleAsync(content->content.id, EExtractDisplayStyle(style));
  if (self) rebuild();
}

void ExtractStylePanel::_place() {
  const int width = panelWidthFor(this->width());
  // The width is fixed before the height is read from the size hint, so the height is asked for
  // with the final width in force.
  _panel->setFixedWidth(width);
  _panel->adjustSize();
  const QSize size(width, _panel->sizeHint().height());
  _panel->setGeometry(QRect(QPoint((this->width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

void ExtractStylePanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0, 0, 0, veilAlpha));
}

void ExtractStylePanel::mousePressEvent(QMouseEvent* event) {
  // Presses on the panel's free area are swallowed and do not close it. A hidden panel counts as
  // outside everywhere, which leaves a way to close the bare veil. Deletion is deferred, as this
  // runs in the widget's own event handler.
  if (!_panel->isVisible() || !_panel->geometry().contains(event->position().toPoint())) deleteLater();
}

// The panel is centred by explicit geometry and not by a layout, so each change of the veil's size
// has to place it again.
void ExtractStylePanel::resizeEvent(QResizeEvent*) { _place(); }
