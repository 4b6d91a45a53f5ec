#pragma once

#include "plugin/recognition_request.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The text candidates of one recognised character, best first.
using RecognitionResult = QStringList;

// The handwriting recogniser behind the plug-in's channel. Not thread-safe:
// the plug-in calls it under its one recognition lock. Failures are raised
// as std::exception.
class RecognizerBackend {
 public:
  virtual ~RecognizerBackend() = default;

  // The names of the installed recognisers, in a stable order.
  virtual QStringList recognizerNames() = 0;
  // The results in writing order, with the named recogniser or, without a
  // name, the default one.
  virtual std::vector<RecognitionResult> recognize(const RecognitionRequest& request,
                                                   const std::optional<QString>& recognizerName) = 0;
  // Readies the named (or the default) recogniser, so that its first
  // recognition does not pay for it. A failure is left to that recognition.
  virtual void prepare(const std::optional<QString>& recognizerName) = 0;
};
