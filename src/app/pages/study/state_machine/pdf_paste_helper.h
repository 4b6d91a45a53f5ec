#pragma once

#include "database/models/study_set.h"
#include "folira/canvas_text_editor/styled_character_runs.h"

#include <QCoroTask>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <memory>

class ClipboardPayload;
class CommandManager;
class DocumentController;
class DocumentLayerController;
class PdfViewerController;

// Pastes what the clipboard offers at a point of a PDF page: what the
// application itself copied, an image, or plain text as a new text box.
// Everything pasted becomes new items on the page under the point, in the
// document's current layer, added as one undo step.
class PdfPasteHelper {
 public:
  static constexpr double pastedTextMaximumWidth = 200;
  static constexpr double pastedTextMinimumWidth = 48;
  static constexpr double pastedTextMinimumHeight = 28;

  // Finds the document, layer and command controllers of the workspace.
  PdfPasteHelper();

  // True when the application's own copy or the system clipboard's text or
  // image can be pasted.
  QCoro::Task<bool> hasPasteContentAsync() const;
  // False when nothing was pasted: the document is not open, the point is
  // on no page, the layer takes no edits or the clipboard has nothing.
  QCoro::Task<bool> pasteAtGlobalPositionAsync(QPointF global, QString filePathName, PdfViewerController& controller);

  // The box a pasted text gets: its lines wrapped at the maximum width.
  static QSizeF measurePastedTextSize(const StyledCharacterList& characters);

 private:
  // Where a paste lands, taken before anything is awaited.
  struct Target {
    QString filePathName;
    StudySet studySet;
    QString layerId;
    int pageNumber;
    // The point in the page's own units.
    QPointF point;
    // The point on the viewer's document plane, and that plane to the page's units.
    QPointF document;
    QTransform documentToPage;
  };

  QCoro::Task<bool> _pasteObjectPayloadAsync(std::shared_ptr<const ClipboardPayload> payload, Target target);
  QCoro::Task<bool> _addTextObjectAsync(QString text, Target target);

  std::shared_ptr<DocumentController> _documentController;
  std::shared_ptr<DocumentLayerController> _layerController;
  std::shared_ptr<CommandManager> _commandManager;
};
