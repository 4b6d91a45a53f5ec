#pragma once

#include <QtGlobal>

// How many strokes the stroke renderer laid stroke by stroke on the calling
// thread: what a paint costs in work, whatever else loads the machine.
// Copies of backing images count nothing.
qint64 strokesLaidOnThisThread();
void countLaidStrokes(qint64 count);
