#pragma once

#include "folira/widgets/e_extract_display_style.h"
#include "toolkit/rx/rx.h"

#include <QCoroTask>

// The display styles new text extracts and rectangle extracts take, stored
// as the module setting "autoExtractSettings". Registered only once the
// extraction tool is there; callers test the registration first.
class AutoExtractStyleController {
 public:
  virtual ~AutoExtractStyleController() = default;

  // Each sets and saves both defaults when the style differs from the
  // current one; an equal style changes and saves nothing. A failed save
  // is logged and the new value kept.
  virtual QCoro::Task<void> setCurrentDefaultTextStyleAsync(EExtractDisplayStyle style) = 0;
  virtual QCoro::Task<void> setCurrentDefaultRectStyleAsync(EExtractDisplayStyle style) = 0;

  tk::Rx<EExtractDisplayStyle> defaultTextStyle{EExtractDisplayStyle::borderFill};
  tk::Rx<EExtractDisplayStyle> defaultRectStyle{EExtractDisplayStyle::borderFill};
};
