#pragma once

#include <QColor>
#include <QString>

#include <optional>

// One button of an extraction bar: a colour swatch when it has a colour,
// whatever its name, else a text or icon button of its name.
struct ToolbarCommand {
  QString name;
  std::optional<QRgb> color;

  bool operator==(const ToolbarCommand&) const = default;
};
