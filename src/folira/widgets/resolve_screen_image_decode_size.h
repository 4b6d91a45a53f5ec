#pragma once

#include <QSize>

#include <optional>

// The size to decode a picture at for the screen: its longer side at most
// maxDimension pixels or, when both display sizes are given, as many pixels
// as the display needs (never more than the picture has). Nothing when the
// picture is to be decoded at its own size.
std::optional<QSize> resolveScreenImageDecodeSize(int height, int width,
                                                  std::optional<double> displayPixelWidth = std::nullopt,
                                                  std::optional<double> displayPixelHeight = std::nullopt,
                                                  int maxDimension = 2048);
