#pragma once

#include "database/models/text_or_picture_info.h"
#include "folira/canvas_text_editor/styled_character_runs.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

class ClipboardDrawObjectPayload;
class ClipboardPayload;
class CommandManager;
class DocumentController;
class DocumentLayerController;
struct PasteCommandGroup;

// Pastes what the clipboard offers at a point of a canvas, in millimetres:
// what the application copied on a canvas or a page, an image, or plain
// text as a new text box. Everything lands in the canvas's writable layer
// as one undo step.
class InfiniteCanvasPasteHelper {
 public:
  // 260 points wide at most, 48 by 28 points at least.
  static constexpr double pastedTextMaximumWidth = 91.72222222222221;
  static constexpr double pastedTextMinimumWidth = 16.93333333333333;
  static constexpr double pastedTextMinimumHeight = 9.877777777777776;
  static constexpr qsizetype pastedTextMaximumLength = 100000;
  static inline const QString textCutMessage = QStringLiteral("文字过长，只粘贴了前 100000 个字");

  // Finds the document, layer and command controllers of the workspace.
  InfiniteCanvasPasteHelper();

  // False when nothing was pasted: no writable layer, nothing to paste, or
  // a command refused.
  QCoro::Task<bool> pasteAtCanvasPositionAsync(QPointF point, QString filePathName);

  static std::shared_ptr<const ClipboardDrawObjectPayload> buildDrawObjectPayload(
      const TextOrPictureInfo& object, std::optional<QByteArray> pictureBytes = std::nullopt);
  static QSizeF _measurePastedTextSize(const StyledCharacterList& characters);

 private:
  struct Target {
    QString filePathName;
    QString studySetId;
    QString layerId;
    QPointF point;
  };

  QCoro::Task<bool> _pastePayloadAsync(std::shared_ptr<const ClipboardPayload> payload, Target target);
  QCoro::Task<bool> _addTextObjectAsync(QString text, Target target);
  static void _reuseSourceGeometry(const ClipboardPayload& payload, const PasteCommandGroup& group);
  void _hint(const QString& message) const;

  std::shared_ptr<DocumentController> _documentController;
  std::shared_ptr<DocumentLayerController> _layerController;
  std::shared_ptr<CommandManager> _commandManager;
};
