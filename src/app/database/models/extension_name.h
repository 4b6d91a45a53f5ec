#pragma once

#include "toolkit/json/json.h"

#include <QRectF>

// The stored form of a rectangle: {"top", "left", "width", "height"}.
namespace ExtensionName {

tk::Json toMap(const QRectF& rect);
// Any numbers; raises tk::JsonError when one is missing or no number.
QRectF fromMap(const tk::Json& map);

}  // namespace ExtensionName
