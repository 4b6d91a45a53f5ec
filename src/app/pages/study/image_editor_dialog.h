#pragma once

#include "pages/study/image_editor_session.h"

#include <QCoroTask>
#include <QDialog>

#include <optional>

class ImageCropView;
class QProgressBar;
class QPushButton;
class QStackedLayout;

// The full-screen editor every picked image passes before it is used:
// rotate left or right, crop, undo, then confirm or cancel. It works on a
// normalised copy; the file it returns lies in the editor's temporary folder
// and is deleted by the caller with ImageEditorSession::deleteTemporaryFile.
class ImageEditorDialog : public QDialog {
 public:
  // The edited file, or none when cancelled or the image cannot be read
  // (the user is told so over parent).
  static std::optional<QString> edit(QWidget* parent, const QString& imageFile);

  ImageEditorDialog(ImageEditorSession& session, QWidget* parent = nullptr);

  // Shows a progress bar while the session makes its normalised copy, then
  // the copy; an image that cannot be read is reported over the parent and
  // closes the editor.
  QCoro::Task<bool> loadAsync(QString imageFile);
  // True until the current file is shown: while a step is made or its
  // image decoded. The buttons wait meanwhile.
  bool isLoading() const;
  ImageCropView& cropView() const { return *_cropView; }
  // The edits show the progress bar while the session makes their file and
  // then the new image. An edit that fails leaves the image it had.
  QCoro::Task<bool> rotateAsync(bool clockwise);
  QCoro::Task<bool> cropToFrameAsync();
  QCoro::Task<bool> undoAsync();

 private:
  QCoro::Task<bool> _applyAsync(QCoro::Task<bool> edit);
  // Decodes the current file on a worker thread and shows it, unless
  // another file became current meanwhile.
  QCoro::Task<bool> _showCurrentAsync();
  void _updateControls();

  ImageEditorSession& _session;
  // The file the crop view shows.
  std::optional<QString> _shown;
  QStackedLayout* _stage = nullptr;
  QProgressBar* _progress = nullptr;
  ImageCropView* _cropView = nullptr;
  QList<QPushButton*> _editButtons;
  QPushButton* _undoButton = nullptr;
  QPushButton* _confirmButton = nullptr;
};
