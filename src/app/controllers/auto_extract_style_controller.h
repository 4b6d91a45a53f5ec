#pragma once

#include "database/models/doc_card_content.h"
#include "database/models/e_pick_type.h"
#include "folira/widgets/e_extract_display_style.h"
#include "toolkit/rx/rx.h"

#include <QCoroTask>
#include <QRgb>

#include <array>

// The colours extracts are marked in, first the one new extracts take.
inline constexpr std::array<QRgb, 16> kExtractPaletteColors = {
    0xFFEF9A9A, 0xFFFFF59D, 0xFF90CAF9, 0xFFA5D6A7, 0xFFFFFF00, 0xFF00FF00, 0xFF20A8E0, 0xFFF81610,
    0xFFF8991C, 0xFF0C8743, 0xFF1849B5, 0xFFD81A17, 0xFFFFFFFF, 0xFFD4D4D4, 0xFFB9B9B9, 0xFFBA95DC};

// A content's stored style; a rectangle extract stored before styles
// existed shows only its outline, any other content fill and underline.
inline EExtractDisplayStyle resolveExtractDisplayStyle(const DocCardContent& content) {
  return content.extractDisplayStyle.value_or(content.type == EPickType::rectangleExtract
                                                  ? EExtractDisplayStyle::border
                                                  : EExtractDisplayStyle::borderFill);
}

// The display styles new text extracts and rectangle extracts take, stored
// as the module setting "autoExtractSettings". Registered with the
// workspace; callers outside it test the registration first.
class AutoExtractStyleController {
 public:
  virtual ~AutoExtractStyleController() = default;

  // Each sets and saves both defaults when the style differs from the
  // current one; an equal style changes and saves nothing. A failed save
  // is logged and the new value kept.
  virtual QCoro::Task<void> setCurrentDefaultTextStyleAsync(EExtractDisplayStyle style) = 0;
  virtual QCoro::Task<void> setCurrentDefaultRectStyleAsync(EExtractDisplayStyle style) = 0;

  // The style a new content of that type stores.
  EExtractDisplayStyle defaultStyleForPickType(EPickType type) const {
    return type == EPickType::rectangleExtract ? defaultRectStyle.value() : defaultTextStyle.value();
  }

  tk::Rx<EExtractDisplayStyle> defaultTextStyle{EExtractDisplayStyle::borderFill};
  tk::Rx<EExtractDisplayStyle> defaultRectStyle{EExtractDisplayStyle::borderFill};
};
