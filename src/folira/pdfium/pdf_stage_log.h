#pragma once

#include <QString>

#include <utility>

void writePdfStageLine(const QString& line);

// The engine's "stage=" diagnostic lines belong to a debug-only log: release
// builds never even build the text.
template <typename MakeLine>
void pdfStageLog(MakeLine&& makeLine) {
#ifdef NDEBUG
  (void)makeLine;
#else
  writePdfStageLine(std::forward<MakeLine>(makeLine)());
#endif
}

// Resident memory of the process in bytes, for the dispose lines.
qint64 residentMemoryBytes();
