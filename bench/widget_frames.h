#pragma once

// Frames of a widget painted into an image, as the screen would get them,
// and the frame times of scrolling through a scroll area.
#include "frame_times.h"

#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

inline void paintFrame(QWidget& widget, QImage& frame) {
  QPainter painter(&frame);
  widget.render(&painter);
}

// Each iteration scrolls 40 px further, starting over at the end, and paints
// the viewport once.
inline FrameTimes scrollFrameTimes(benchmark::State& state, QAbstractScrollArea& area) {
  QWidget* viewport = area.viewport();
  QImage frame(viewport->size(), QImage::Format_ARGB32_Premultiplied);
  QScrollBar* bar = area.verticalScrollBar();
  paintFrame(*viewport, frame);
  FrameTimes times;
  int position = 0;
  for (auto _ : state) {
    position = position + 40 > bar->maximum() ? 0 : position + 40;
    times.time(state, [&] {
      bar->setValue(position);
      paintFrame(*viewport, frame);
    });
  }
  return times;
}
