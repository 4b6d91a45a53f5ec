/*
 * Keeps one running total per thread, so counting needs no locking.
 */
#include "folira/drawpath/laid_stroke_count.h"

namespace {

thread_local qint64 laidStrokes = 0;

}  // namespace

qint64 strokesLaidOnThisThread() { return laidStrokes; }

void countLaidStrokes(qint64 count) { laidStrokes += count; }
