#pragma once

#include "controllers/beautified_handwriting_recognition_service.h"
#include "services/handwriting/glyphwell.h"
#include "toolkit/async/serial_queue.h"
#include "toolkit/async/shared_task.h"

#include <memory>
#include <optional>

// Recognises strokes line by line through the recognition channel: one
// capability query per service (asked again after a failure), every line
// of every caller on one chain, the best candidate of each line with its
// commas corrected. Runs on the UI event loop; must be owned by a
// shared_ptr.
class BeautifiedHandwritingRecognitionServiceImpl final
    : public BeautifiedHandwritingRecognitionService,
      public std::enable_shared_from_this<BeautifiedHandwritingRecognitionServiceImpl> {
 public:
  static inline const QString initFailedMessage = QStringLiteral("手写识别初始化失败，请检查手写识别模型是否已安装。");
  static inline const QString notInstalledMessage = QStringLiteral("未找到可用的手写识别模型。");
  static inline const QString unusableMessage = QStringLiteral("未能识别出文字，请手动输入识别文本。");
  static inline const QString oneLineMessage = QStringLiteral("识别完成，可继续调整样式。");
  static inline const QString linesKeptMessage = QStringLiteral("识别完成，已按原始行结构保留换行。");

  QCoro::Task<BeautifiedHandwritingRecognitionResult> recognizeAsync(DrawPathList strokes) override;
  QCoro::Task<void> prewarmAsync() override;
  QCoro::Task<void> closeAsync() override;

 private:
  QCoro::Task<GlyphwellCapabilities> _getWindowsCapabilitiesAsync();
  QCoro::Task<QString> _recognizeWindowsLineAsync(DrawPathList line);
  QCoro::Task<QString> _recognizeWindowsLineInternalAsync(DrawPathList line);

  std::optional<tk::SharedTask<GlyphwellCapabilities>> _capabilities;
  // Counts the queries made, so that only the failed one is forgotten.
  quint64 _capabilityQueries = 0;
  tk::SerialQueue _lineChain;
};
