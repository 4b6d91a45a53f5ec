/*
 * Builds the tape tool's setting panel as a column of cards, a switch, a style section and a width
 * slider. Controls read the shared TapeSettings through callbacks and follow its observable
 * values, so they show a change wherever it was made. A tap or a released slider writes to the
 * settings first and then calls the source's save function, which show() binds to the tape
 * controller. The static functions below work on the tapes of the shown documents and need no
 * panel, so the visibility switch can go on using them with shared pointers alone.
 */
#include "pages/study/tape_setting_panel.h"

#include "controllers/document_controller.h"
#include "controllers/tape_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/study/document_tool_icon.h"
#include "pages/study/document_view_night_palette.h"
#include "pages/study/study_detail_icon.h"
#include "pages/study/tape_pattern_card.h"
#include "pages/study/tool_bar_helper.h"
#include "pages/study/tool_choice_card.h"
#include "pages/study/tool_palette_slots.h"
#include "pages/study/tool_panel_host.h"
#include "pages/study/tool_setting_card.h"
#include "pages/study/tool_setting_header.h"
#include "pages/study/tool_setting_icon.h"
#include "pages/study/tool_slider_row.h"
#include "pages/study/tool_switch_row.h"
#include "toolkit/async/detach.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QString savingTapeSettings = QStringLiteral("saving the tape settings");

QHBoxLayout* cardRow(QWidget* holder, int spacing) {
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  return row;
}

// The returned function holds its own copy of the icon and takes the colour at paint time, so one
// mark serves whatever colour the card passes in.
std::function<void(QPainter&, const QRectF&, const QColor&)> iconMark(ToolSettingIcon icon) {
  return [icon](QPainter& painter, const QRectF& box, const QColor& color) {
    painter.drawPixmap(box.topLeft(), toolSettingIcon(icon, color).pixmap(ToolChoiceCard::markSize));
  };
}

}  // namespace

// Resolves the layout first, because both the panel's constructor and the host need it. The source
// has to be filled before tapes is moved into the panel: it takes a reference to the controller's
// settings, and its save function keeps a shared pointer to the controller.
void TapeSettingPanel::show(ToolPanelHost& host, QPoint anchor, std::shared_ptr<TapeController> tapes,
                            std::shared_ptr<DocumentController> documents) {
  const ToolPanelLayout layout = host.resolveLayout(anchor, nominalHeight);
  TapeSettingSource source{
      .settings = tapes->settings(),
      .save = [tapes] { tk::detach(tapes->saveSettingsAsync(), savingTapeSettings); },
      .pickerPlacement = PaletteColorPickerPlacement::besidePanel};
  host.show(new TapeSettingPanel(host, layout, std::move(source), std::move(tapes), std::move(documents)), layout);
}

QStringList TapeSettingPanel::collectVisibleTapeDocNames(const DocumentController& documents) {
  QStringList names;
  // Viewports without a document are skipped, and two viewports on one document give one name: A,
  // B, A becomes A, B.
  for (const auto& shown : documents.displayedDocuments())
    if (shown && !names.contains(shown->filePathName)) names << shown->filePathName;
  return names;
}

// Stops at the first tape that is not covered. Without a single tape in the named documents the
// answer is false, so the switch stands off rather than on.
bool TapeSettingPanel::areAllTapesVisible(const TapeController& tapes, const QStringList& filePathNames) {
  bool any = false;
  for (const QString& name : filePathNames) {
    for (const Tape& tape : tapes.getDocumentTapes(name)) {
      if (!tape.isVisual) return false;
      any = true;
    }
  }
  return any;
}

// The pointers are taken by value, so the coroutine's frame keeps both controllers alive across
// the await, even if the panel is closed meanwhile.
QCoro::Task<void> TapeSettingPanel::setAllTapesVisibleAsync(std::shared_ptr<TapeController> tapes,
                                                            std::shared_ptr<DocumentController> documents,
                                                            bool visible) {
  // The names are collected once, before the await. The repaint below thus goes to the same
  // documents whose tapes were changed, even if the viewports show others by then.
  const QStringList names = collectVisibleTapeDocNames(*documents);
  co_await tapes->setAllTageVisualAsync(visible, names);
  // The repaint comes after the await, so the viewers draw the new tape state. One document may
  // have several viewers, and those missing or not ready are passed over.
  for (const QString& name : names)
    for (const auto& viewer : documents->getPdfViewerControllers(name))
      if (viewer && viewer->isReady()) viewer->pdfDrawRefresh();
}

// Members are set before the body runs, which the build methods rely on: they read _source,
// _accent, _iconColor and the two controllers while the column is filled. The order of the add
// calls is the order on screen.
TapeSettingPanel::TapeSettingPanel(ToolPanelHost& host, ToolPanelLayout layout, TapeSettingSource source,
                                   std::shared_ptr<TapeController> tapes, std::shared_ptr<DocumentController> documents,
                                   QWidget* parent)
    : QWidget(parent),
      _source(std::move(source)),
      _tapes(std::move(tapes)),
      _documents(std::move(documents)),
      _accent(ToolBarHelper::toolSettingAccentColor(host.context())),
      _iconColor(DocumentViewNightPalette::of(host.context()).iconColor) {
  setObjectName(QStringLiteral("tape_setting_panel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const auto add = [column](QWidget* widget, int gapBelow) {
    column->addWidget(widget);
    column->addSpacing(gapBelow);
  };
  add(buildToolSettingHeader(documentToolIcon(DocumentTool::tage, toolSettingHeaderIconColor, std::nullopt),
                             QStringLiteral("胶带"), this),
      12);
  add(ToolSettingCard::sectionLabel(QStringLiteral("绘制模式"), this), 6);
  add(_buildTapeDrawModeCards(), 8);
  // The tile uses both controllers without checking them, so it is built only when both are there.
  if (_tapes && _documents) add(_buildTapeVisibilityTile(), 12);
  add(ToolSettingCard::sectionLabel(QStringLiteral("样式选择"), this), 6);
  add(_buildTapeCategoryCards(), 12);
  add(_buildTapeStyleSection(host, layout), 12);
  column->addWidget(_buildTapeWidthRow());
}

QWidget* TapeSettingPanel::_buildTapeDrawModeCards() {
  auto* cards = new QWidget(this);
  QHBoxLayout* row = cardRow(cards, 8);
  // The callbacks capture this reference, which binds them to the settings object itself and not
  // to a local of this method. The settings therefore have to outlive the cards.
  TapeSettings& settings = _source.settings;
  const auto card = [&](TapeDrawMode mode, const QString& label, ToolSettingIcon icon) {
    auto* choice = new ToolChoiceCard(
        {.label = label,
         .isCurrent = [&settings, mode] { return settings.currentDrawMode.value() == mode; },
         .onTap =
             [&settings, save = _source.save, mode] {
               // Saves only when the setter returns true, so a tap for which it returns false
               // costs no save.
               if (settings.setDrawMode(mode)) save();
             },
         .mark = iconMark(icon)},
        cards);
    choice->follow(settings.currentDrawMode);
    row->addWidget(choice, 1);
  };
  card(TapeDrawMode::line, QStringLiteral("直线绘制"), ToolSettingIcon::line);
  card(TapeDrawMode::rect, QStringLiteral("矩形绘制"), ToolSettingIcon::square);
  return cards;
}

// Expects _tapes and _documents to be set. The callbacks copy the shared pointers instead of
// capturing the panel, so a switch still under way does not depend on the panel.
QWidget* TapeSettingPanel::_buildTapeVisibilityTile() {
  const auto tapes = _tapes;
  const auto documents = _documents;
  auto* tile = new ToolSwitchRow(
      {.icon = studyDetailIcon(StudyDetailIcon::eye, _iconColor),
       .label = QStringLiteral("显示全部胶带"),
       .value = [tapes, documents] { return areAllTapesVisible(*tapes, collectVisibleTapeDocNames(*documents)); },
       .onToggled =
           [tapes, documents](bool visible) {
             tk::detach(setAllTapesVisibleAsync(tapes, documents, visible), QStringLiteral("switching all tapes"));
           }},
      this);
  tile->setObjectName(QStringLiteral("tape_visibility"));
  // The value depends on two things, the state of the tapes and the documents on show, so the tile
  // follows a revision of each. With one missing, the switch could keep an outdated position.
  tile->follow(tapes->tapeStateRevision).follow(documents->stateRevision);
  return tile;
}

QWidget* TapeSettingPanel::_buildTapeCategoryCards() {
  auto* cards = new QWidget(this);
  QHBoxLayout* row = cardRow(cards, 8);
  TapeSettings& settings = _source.settings;
  const std::pair<TapeStyleCategory, QString> categories[] = {{TapeStyleCategory::solid, QStringLiteral("纯色")},
                                                              {TapeStyleCategory::striped, QStringLiteral("间条")},
                                                              {TapeStyleCategory::pattern, QStringLiteral("图案")}};
  for (const auto& [choiceCategory, label] : categories) {
    // A plain copy for the lambdas to capture, since some compilers refuse to capture a structured
    // binding.
    const TapeStyleCategory category = choiceCategory;
    auto* choice = new ToolChoiceCard(
        {.label = label,
         .isCurrent = [&settings, category] { return settings.currentStyleCategory.value() == category; },
         .onTap =
             [&settings, save = _source.save, category] {
               if (settings.setStyleCategory(category)) save();
             }},
        cards);
    choice->follow(settings.currentStyleCategory);
    row->addWidget(choice, 1);
  }
  return cards;
}

// Both pages are built up front and stay in the stack, so a change of category only switches the
// page. Solid and striped share the colour page, and pattern has its own.
QWidget* TapeSettingPanel::_buildTapeStyleSection(ToolPanelHost& host, ToolPanelLayout layout) {
  auto* section = new QStackedWidget(this);
  section->setObjectName(QStringLiteral("tape_style_section"));
  QWidget* colors = _buildTapeColorSection(host, layout);
  QWidget* patterns = _buildTapePatternSection();
  section->addWidget(colors);
  section->addWidget(patterns);
  TapeSettings& settings = _source.settings;
  const auto showCategory = [section, colors, patterns](TapeStyleCategory category) {
    section->setCurrentWidget(category == TapeStyleCategory::pattern ? patterns : colors);
  };
  // Chooses the page for the category set now, while the observer on the next line takes care of
  // later changes.
  showCategory(settings.currentStyleCategory.value());
  tk::observe(section, settings.currentStyleCategory, showCategory);
  return section;
}

// The palette slots read their colours and the selected index from the settings. Selecting or
// replacing a slot saves without a condition, unlike the cards, whose setters decide whether a
// save follows.
QWidget* TapeSettingPanel::_buildTapeColorSection(ToolPanelHost& host, ToolPanelLayout layout) {
  auto* section = new QWidget(this);
  section->setObjectName(QStringLiteral("tape_color_section"));
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(ToolSettingCard::sectionLabel(QStringLiteral("颜色"), section));
  TapeSettings& settings = _source.settings;
  const auto save = _source.save;
  auto* slots = new ToolPaletteSlots(
      {.colors = [&settings] { return settings.paletteColors.value(); },
       .selected = [&settings] { return settings.selectedPaletteIndex.value(); },
       .selectedBorder = QColor::fromRgba(selectedSlotBorder),
       .onSelect =
           [&settings, save](int index) {
             settings.selectPaletteSlot(index);
             save();
           },
       .onReplace =
           [&settings, save](int index, QRgb color) {
             settings.replacePaletteSlotColor(index, color);
             save();
           }},
      section);
  const bool besideSlot = _source.pickerPlacement == PaletteColorPickerPlacement::besideSlot;
  // The picker runs long after this method has returned. It therefore copies layout, slots and
  // besideSlot, but refers to the host and the settings, which must still exist when a colour is
  // picked. Both branches have to return the same type, as the lambda's return type is deduced.
  slots->setColorPicker([&host, layout, slots, &settings, besideSlot](QColor color) {
    if (!besideSlot) return host.showPaletteColorPickerAsync(color, layout);
    // The slot's centre is turned into window coordinates at the moment of picking, so a panel
    // that has moved or another selected slot is taken into account. With a centre of (100, 200)
    // and a radius of 10, the rectangle would start at (90, 190) and measure 20 x 20.
    const QPoint center = slots->mapTo(slots->window(), slots->slotCenter(settings.selectedPaletteIndex.value()));
    const double radius = ToolPaletteSlots::slotDiameter / 2.0;
    return host.showPaletteColorPickerBesideAsync(
        color, QRectF(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius));
  });
  slots->follow(settings.paletteColors).follow(settings.selectedPaletteIndex);
  column->addWidget(new ToolSettingCard(slots, section));
  return section;
}

// Builds one TapePatternCard per texture style. The cards have no buttons group or checked state:
// which one is current comes from the settings alone.
QWidget* TapeSettingPanel::_buildTapePatternSection() {
  auto* section = new QWidget(this);
  section->setObjectName(QStringLiteral("tape_pattern_section"));
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(ToolSettingCard::sectionLabel(QStringLiteral("图案样式"), section));
  auto* cards = new QWidget(section);
  QHBoxLayout* row = cardRow(cards, 6);
  TapeSettings& settings = _source.settings;
  for (const ETextureStyle style : {ETextureStyle::type1, ETextureStyle::type2, ETextureStyle::type3}) {
    auto* card = new TapePatternCard(
        style, _accent, [&settings, style] { return settings.currentPatternStyle.value() == style; }, cards);
    connect(card, &QAbstractButton::clicked, card, [&settings, save = _source.save, style] {
      if (settings.setPatternStyle(style)) save();
    });
    // The card asks its isCurrent callback while painting, so a repaint is enough and the new
    // style itself is not needed. All three cards repaint, which clears the old accent frame as
    // well as drawing the new one.
    tk::observe(card, settings.currentPatternStyle, [card](ETextureStyle) { card->update(); });
    row->addWidget(card, 1);
  }
  column->addWidget(cards);
  return section;
}

// The range from 1 to 12 in 110 divisions gives steps of 11 / 110 = 0.1, which matches the single
// decimal in the value text. Changing the range means changing the divisions too, or the text
// would round away the difference between steps.
QWidget* TapeSettingPanel::_buildTapeWidthRow() {
  TapeSettings& settings = _source.settings;
  auto* row = new ToolSliderRow(
      {.label = QStringLiteral("粗细"),
       .onChanged = [&settings](double width) { settings.setTapeWidth(width); },
       .value = [&settings] { return settings.currentTapeWidth.value(); },
       .valueText = [&settings] { return QString::number(settings.currentTapeWidth.value(), 'f', 1) + "mm"; },
       .maximum = 12,
       .minimum = 1,
       .divisions = 110,
       .onChangeEnd =
           [&settings, save = _source.save](double width) {
             // Sets the final width before saving, so the stored value is the one at release even
             // if the last onChanged reported another.
             settings.setTapeWidth(width);
             save();
           }},
      this);
  row->follow(settings.currentTapeWidth);
  return row;
}
