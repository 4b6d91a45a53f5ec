#pragma once

#include "database/models/text_or_picture_info.h"
#include "folira/canvas_text_editor/styled_character_runs.h"

#include <QSizeF>

// Whether in-place editing changed a stored text box: another character or
// style anywhere, or a size that moved by more than layout rounding.
bool isTextBoxEdited(const StyledCharacterList& characters, QSizeF size, const TextOrPictureInfo& record);
