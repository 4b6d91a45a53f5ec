#pragma once

#include "database/models/draw_path.h"
#include "toolkit/async/detach.h"

#include <QCoroTask>
#include <QString>

#include <optional>

struct BeautifiedHandwritingRecognitionResult {
  // The recognised lines joined with line breaks; empty when nothing was
  // recognised.
  QString text;
  // What the user is told about the recognition, when anything.
  std::optional<QString> message;
};

// Turns handwritten strokes into text through the recognition plug-in. The
// workspace registers one while it is open; it is built with handwriting
// beautification.
class BeautifiedHandwritingRecognitionService {
 public:
  virtual ~BeautifiedHandwritingRecognitionService() = default;

  // Never fails for recognition problems: they give an empty text with a
  // message.
  virtual QCoro::Task<BeautifiedHandwritingRecognitionResult> recognizeAsync(DrawPathList strokes) = 0;
  // Asks for the recogniser's capabilities once, so that the first
  // recognition starts sooner.
  virtual QCoro::Task<void> prewarmAsync() = 0;
  // Forgets the capabilities and closes the recognisers held.
  virtual QCoro::Task<void> closeAsync() = 0;

  // Released by the container with the workspace: the next one asks the
  // recogniser afresh.
  void onClose() { tk::detach(closeAsync(), QStringLiteral("closing the handwriting recognition")); }
};
