/*
 * Builds the panel that picks the default display styles for text and rectangle extracts. Each
 * StyleRow is bound to one observable default of the controller and to the setter that changes it.
 * A tap goes to the controller, and the selection comes back through the observable, so the tiles
 * also follow changes made elsewhere.
 */
#include "pages/study/auto_extract_setting_panel.h"

#include "controllers/auto_extract_style_controller.h"
#include "pages/study/document_tool_icon.h"
#include "pages/study/extract_style_choice_button.h"
#include "pages/study/tool_panel_host.h"
#include "pages/study/tool_setting_card.h"
#include "pages/study/tool_setting_header.h"
#include "toolkit/async/detach.h"
#include "toolkit/rx/observe.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using Setter = QCoro::Task<void> (AutoExtractStyleController::*)(EExtractDisplayStyle);

// The label above the three tiles of one kind of extract; the tile of the
// current default shows selected.
class StyleRow : public QWidget {
 public:
  // The setter is a member pointer so that one class serves both rows; current and setter must
  // belong to the same default, or taps would change one style while the tiles show the other.
  StyleRow(QWidget* parent, const QString& label, std::shared_ptr<AutoExtractStyleController> styles,
           tk::Rx<EExtractDisplayStyle>& current, Setter setter, ExtractStylePreviewKind kind)
      : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(ToolSettingCard::sectionLabel(label, this));
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    column->addLayout(tiles);
    for (const EExtractDisplayStyle style :
         {EExtractDisplayStyle::borderFill, EExtractDisplayStyle::fill, EExtractDisplayStyle::border}) {
      auto* tile = new ExtractStyleChoiceButton(
          this, {.style = style,
                 .color = QColor::fromRgba(AutoExtractSettingPanel::previewColor),
                 .kind = kind,
                 .selected = current.value() == style,
                 .onTap =
                     [styles, setter, style] {
                       // The lambda holds its own shared pointer, so the controller is still there
                       // when the tile is tapped. The save runs detached, and the tap does not
                       // wait for it.
                       tk::detach(((*styles).*setter)(style), QStringLiteral("saving the extract styles"));
                     },
                 .showLabel = true,
                 .compact = true});
      // Each tile compares the new default with its own style, so a single change deselects the
      // old tile and selects the new one. The tap handler therefore leaves the selection alone.
      tk::observe(tile, current, [tile, style](EExtractDisplayStyle now) { tile->setSelectedStyle(now == style); });
      tiles->addWidget(tile, 1);
    }
  }
};

}  // namespace

void AutoExtractSettingPanel::show(ToolPanelHost& host, QPoint anchor, std::shared_ptr<AutoExtractStyleController> styles) {
  // The layout is resolved from the nominal height, not from the built panel's measured size.
  host.show(new AutoExtractSettingPanel(std::move(styles)), host.resolveLayout(anchor, nominalHeight));
}

AutoExtractSettingPanel::AutoExtractSettingPanel(std::shared_ptr<AutoExtractStyleController> styles, QWidget* parent)
    : QWidget(parent), _styles(std::move(styles)) {
  setObjectName(QStringLiteral("auto_extract_setting_panel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(buildToolSettingHeader(
      documentToolIcon(DocumentTool::autoExtract, toolSettingHeaderIconColor, std::nullopt), QStringLiteral("智能摘录"), this));
  // The parameter has been moved from by now, so the rows must be given the member _styles.
  column->addWidget(new StyleRow(this, QStringLiteral("文本摘录样式"), _styles, _styles->defaultTextStyle,
                                 &AutoExtractStyleController::setCurrentDefaultTextStyleAsync, ExtractStylePreviewKind::text));
  column->addWidget(new StyleRow(this, QStringLiteral("框选摘录样式"), _styles, _styles->defaultRectStyle,
                                 &AutoExtractStyleController::setCurrentDefaultRectStyleAsync, ExtractStylePreviewKind::rect));
}
