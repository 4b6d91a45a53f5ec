/*
 * Builds the setting panels by wiring each one to a shared CardCanvasToolState. The callbacks
 * passed in change a value in that state and then save it, so a panel needs no knowledge of where
 * its settings are kept. The brush and tape panels also get the fixed card layout, while the
 * eraser and lasso panels take only the host's context.
 */
#include "pages/study/card_edit/card_canvas_tool_panels.h"

#include "controllers/card_canvas_tool_state.h"
#include "pages/study/brush_setting_panel.h"
#include "pages/study/eraser_setting_panel.h"
#include "pages/study/lasso_setting_panel.h"
#include "pages/study/tape_setting_panel.h"
#include "pages/study/tool_panel_host.h"

namespace {

// The returned function holds the shared pointer, so the state lives at least as long as any panel
// callback that keeps a copy.
std::function<void()> saverOf(const std::shared_ptr<CardCanvasToolState>& state) {
  return [state] { state->saveSettingsAsync(); };
}

// The layout the panel itself is shown at; the body only needs its width.
ToolPanelLayout cardPanelLayout() { return {.width = 300}; }

}  // namespace

QWidget* buildCardBrushSettingPanel(ToolPanelHost& host, std::shared_ptr<CardCanvasToolState> state,
                                    DrawToolType drawTool) {
  PathSetting& setting = state->getPathSettingByTool(drawTool);
  const auto save = saverOf(state);
  // The slot callbacks hold the setting by reference; their copy of save keeps the state that owns
  // it alive. Each one changes the setting first and saves second, so that the saved settings
  // include the change.
  BrushSettingSource source{.setting = setting,
                            .persist = save,
                            .selectSlot =
                                [&setting, save](int slot) {
                                  setting.selectPaletteIndex(slot);
                                  save();
                                },
                            .replaceSlot =
                                [&setting, save](int slot, QRgb color) {
                                  setting.replacePaletteColor(slot, color);
                                  save();
                                },
                            .pickerPlacement = PaletteColorPickerPlacement::besideSlot};
  return new BrushSettingPanel(host, std::move(source), drawTool, cardPanelLayout());
}

QWidget* buildCardEraserSettingPanel(ToolPanelHost& host, std::shared_ptr<CardCanvasToolState> state) {
  const auto save = saverOf(state);
  return new EraserSettingPanel(host.context(), {.setting = state->eraserSetting,
                                                 .autoSwitchToEraser = state->autoSwitchToEraser,
                                                 .setAutoSwitchToEraser =
                                                     [state, save](bool on) {
                                                       state->autoSwitchToEraser.set(on);
                                                       save();
                                                     },
                                                 .save = save});
}

QWidget* buildCardLassoSettingPanel(ToolPanelHost& host, std::shared_ptr<CardCanvasToolState> state) {
  const auto save = saverOf(state);
  // Pairs an observable flag with a setter that writes it and then saves. The flag is taken by
  // reference, so the panel works on the state's own value and not on a copy.
  const auto flag = [save](tk::Rx<bool>& value) {
    return LassoSettingSource::Flag{value, [&value, save](bool on) {
                                      value.set(on);
                                      save();
                                    }};
  };
  // The flags live in the state, which the editor keeps while its panel is open.
  return new LassoSettingPanel(host.context(), {flag(state->lassoSelectText), flag(state->lassoSelectPicture),
                                                flag(state->lassoSelectHandwriting), flag(state->lassoSelectTape)});
}

QWidget* buildCardTapeSettingPanel(ToolPanelHost& host, std::shared_ptr<CardCanvasToolState> state) {
  return new TapeSettingPanel(host, cardPanelLayout(),
                              {.settings = state->tape,
                               .save = saverOf(state),
                               .pickerPlacement = PaletteColorPickerPlacement::besideSlot});
}
