#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

struct StudySet;

// The study-set package writer. A new one serves each export, made with the
// package passphrase by the Maker that the import and export subsystem
// registers in the dependency container; while none is registered, no set
// can be exported.
class ExportManager {
 public:
  using Progress = std::function<void(double fraction, QString stage)>;
  struct Maker {
    std::function<std::unique_ptr<ExportManager>(const QString& packagePassphrase)> make;
  };

  virtual ~ExportManager() = default;
  // Writes the set's package at outputPath and answers that file. Progress
  // runs from 0.05 to 1.0. isCancelled is asked before starting, after the
  // documents are copied, after encrypting and after the package file is
  // written; true raises ExportCancelledException, so a cancel seen at the
  // last checkpoint leaves a complete file behind. Its work folder goes in
  // every case; other failures are raised.
  virtual QCoro::Task<QString> exportProject(Progress onProgress, QString outputPath, StudySet studySet,
                                             std::function<bool()> isCancelled) = 0;
};
