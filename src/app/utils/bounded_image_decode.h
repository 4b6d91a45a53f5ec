#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// Decoding images that come from outside (the clipboard, picked photos,
// files of the study set): the header is probed first, and the decoder may
// not allocate more than the limit, so that a small file that claims a huge
// picture is refused. The limit holds a photo of 8000 × 6000 pixels at full
// size.
namespace bounded_image_decode {

inline constexpr int allocationLimitMegabytes = 256;
inline constexpr int maximumSide = 32768;

// The picture's size from its header; none when the bytes hold no picture
// or claim one beyond the limits.
std::optional<QSize> probeSize(const QByteArray& bytes);
// A null image when the bytes hold none within the limits.
QImage decode(const QByteArray& bytes);
// The file's picture, turned upright by its EXIF orientation when asked;
// a null image when the file holds none within the limits. Touches nothing
// but the file, so it may run on any thread.
QImage decodeFile(const QString& path, bool upright);
// Whether the file's header claims a picture beyond the limits: what tells
// a picture that is too large from one that cannot be read.
bool exceedsLimits(const QString& path);

}  // namespace bounded_image_decode
