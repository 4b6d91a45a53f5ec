#pragma once

// The main of a benchmark program that paints: its own run directories (a
// scene stores its data folder in the settings), a GUI application, on the
// offscreen platform unless another is asked for, around the benchmarks.
#include "private_run_directories.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

// Widget benchmarks pass QApplication.
template <typename Application = QGuiApplication>
int runGuiBenchmarks(int argc, char** argv) {
  const PrivateRunDirectories directories;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  Application app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
