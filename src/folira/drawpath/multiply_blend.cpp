#include "folira/drawpath/multiply_blend.h"

namespace {

// The engine's rounding division by 255.
inline quint32 div255(quint32 x) { return (x + (x >> 8) + 0x80) >> 8; }

inline quint32 channel(quint32 pixel, int shift) { return (pixel >> shift) & 0xff; }

// The engine's formula for a colour channel.
inline quint32 multiplied(quint32 d, quint32 s, quint32 da, quint32 sa) {
  return div255(s * d + s * (255 - da) + d * (255 - sa));
}

void multiplyRun(quint32* target, const quint32* source, int count) {
  for (int i = 0; i < count; ++i) {
    const quint32 d = target[i];
    const quint32 s = source[i];
    const quint32 da = d >> 24;
    const quint32 sa = s >> 24;
    const quint32 a = 255 - div255((255 - sa) * (255 - da));
    const quint32 r = multiplied(channel(d, 16), channel(s, 16), da, sa);
    const quint32 g = multiplied(channel(d, 8), channel(s, 8), da, sa);
    const quint32 b = multiplied(channel(d, 0), channel(s, 0), da, sa);
    target[i] = (a << 24) | (r << 16) | (g << 8) | b;
  }
}

}  // namespace

// A transparent pixel leaves the one under it as it is, and a layer of
// markers is transparent nearly everywhere: runs of them are only read.
void multiplyPixels(quint32* target, const quint32* source, int count) {
  constexpr int run = 16;
  int first = 0;
  for (; first + run <= count; first += run) {
    quint32 inked = 0;
    for (int i = first; i < first + run; ++i) inked |= source[i];
    if (inked) multiplyRun(target + first, source + first, run);
  }
  multiplyRun(target + first, source + first, count - first);
}
