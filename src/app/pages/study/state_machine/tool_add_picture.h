#pragma once

#include "pages/study/state_machine/tool_single_draw_object_transform.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

class PdfViewerController;

// The picture page tool: a tap on a page beside any object picks an image
// file, passes it through the image editor and inserts the edited picture
// centred on the tapped point; while that runs further taps are ignored.
// Selecting, moving and resizing objects work as in the base tool.
class ToolAddPicture : public ToolSingleDrawObjectTransform {
 public:
  // A file chosen by the user, or none.
  using Picker = std::function<std::optional<QString>(QWidget* parent)>;
  // The edited file, or none.
  using Editor = std::function<std::optional<QString>(QWidget* parent, const QString& file)>;

  // By default a file dialog and the image editor.
  explicit ToolAddPicture(Picker picker = {}, Editor editor = {});
  // The platform's dialog for one image file; none when cancelled.
  static std::optional<QString> pickImageFileWithDialog(QWidget* parent);

  PageToolKind kind() const override { return PageToolKind::addPicture; }
  void handleEmptyTap(QWidget* context, QPointF globalPoint, PdfViewerController& controller,
                      bool selectionCleared) override;
  QCoro::Task<void> showAddPictureDialog(QPointer<QWidget> context, QPointF globalPoint,
                                         std::shared_ptr<PdfViewerController> controller);
  // The image on the clipboard, stored byte for byte at the point.
  QCoro::Task<bool> pasteClipboardImageAsync(QPointF globalPoint, std::shared_ptr<PdfViewerController> controller);

  bool isPicking() const { return _picking; }

 private:
  struct Place {
    QString filePathName;
    QString layerId;
    PointInPdf point;
  };
  // The active document's writable layer and the page point under the tap.
  std::optional<Place> _placeAt(QPointF globalPoint, PdfViewerController& controller);

  Picker _picker;
  Editor _editor;
  bool _picking = false;
};
