#pragma once

// The main of a benchmark program that writes the database: its own run
// directories, an application around the benchmarks, and the database
// closed before they go.
#include "database/db_helper.h"
#include "private_run_directories.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>

// Benchmarks that paint pass QGuiApplication; they run offscreen unless
// another platform is asked for.
template <typename Application = QCoreApplication>
int runDatabaseBenchmarks(int argc, char** argv) {
  const PrivateRunDirectories directories;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  Application app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  QCoro::waitFor(DBHelper::instance().close());
  return 0;
}
