#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

// Decoding images that come from outside (the clipboard, files of the study
// set): the header is probed first, and the decoder may not allocate more
// than the limit, so that a small file that claims a huge picture is refused.
namespace bounded_image_decode {

inline constexpr int allocationLimitMegabytes = 256;
inline constexpr int maximumSide = 32768;

// The picture's size from its header; none when the bytes hold no picture
// or claim one beyond the limits.
std::optional<QSize> probeSize(const QByteArray& bytes);
// A null image when the bytes hold none within the limits.
QImage decode(const QByteArray& bytes);

}  // namespace bounded_image_decode
