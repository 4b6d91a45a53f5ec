/*
 * Applies the tape panel's choices to the settings object and stores them through
 * saveSettingsAsync. Mode, category and pattern are saved only when the settings setter answers
 * true; the other asynchronous calls save every time. setCurrentTapeWidth changes memory alone, so
 * a width set by it needs a later save to outlive the run.
 */
#include "controllers/tape_controller.h"

// Nothing is touched after the save, so these need not keep the controller
// alive.

QCoro::Task<void> TapeController::setCurrentDrawModeAsync(TapeDrawMode mode) {
  if (settings().setDrawMode(mode)) co_await saveSettingsAsync();
}

QCoro::Task<void> TapeController::setCurrentStyleCategoryAsync(TapeStyleCategory category) {
  if (settings().setStyleCategory(category)) co_await saveSettingsAsync();
}

QCoro::Task<void> TapeController::setCurrentPatternStyleAsync(ETextureStyle style) {
  if (settings().setPatternStyle(style)) co_await saveSettingsAsync();
}

void TapeController::setCurrentTapeWidth(double millimetres) { settings().setTapeWidth(millimetres); }

QCoro::Task<void> TapeController::setCurrentTapeWidthAsync(double millimetres) {
  settings().setTapeWidth(millimetres);
  co_await saveSettingsAsync();
}

QCoro::Task<void> TapeController::selectPaletteSlotAsync(int index) {
  settings().selectPaletteSlot(index);
  co_await saveSettingsAsync();
}

QCoro::Task<void> TapeController::replacePaletteSlotColorAsync(int index, QRgb color) {
  settings().replacePaletteSlotColor(index, color);
  co_await saveSettingsAsync();
}
