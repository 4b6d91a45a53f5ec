/*
 * Runs a modal full-screen editor over one session of image files. A button click starts a
 * coroutine: rotation and crop go through _applyAsync, which waits for the session's new file,
 * while undo drops a file, and both paths end in _showCurrentAsync, which decodes the current file
 * for the crop view. Readiness is not stored but derived by comparing _shown with the session's
 * current file, and _updateControls applies it to the pages and buttons. The coroutines can
 * outlive the dialog, so after a wait they check a QPointer before they touch a member.
 */
#include "pages/study/image_editor_dialog.h"

#include "pages/study/image_crop_view.h"
#include "pages/study/study_detail_notice.h"
#include "toolkit/async/detach.h"
#include "utils/bounded_image_decode.h"

#include <QCoroFuture>

#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

constexpr int edgeStrip = 16;
const QSize minimumButton(80, 48);

// The disabled rule changes just the text colour, so a confirm button that is waiting keeps its
// blue fill.
QPushButton* textButton(const QString& text, const QString& background, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setMinimumSize(minimumButton);
  button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 6px; "
                                       "font-size: 16px; } QPushButton:disabled { color: #777; }")
                            .arg(background));
  return button;
}

// A glyph says nothing to a screen reader, so the tooltip text doubles as the accessible name.
QPushButton* iconButton(const QString& glyph, const QString& tooltip, QWidget* parent) {
  auto* button = textButton(glyph, QStringLiteral("transparent"), parent);
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  return button;
}

}  // namespace

std::optional<QString> ImageEditorDialog::edit(QWidget* parent, const QString& imageFile) {
  // Declared before the dialog, which keeps a reference to it, so that it is destroyed after the
  // dialog.
  ImageEditorSession session;
  ImageEditorDialog dialog(session, parent);
  // Without a window manager the state alone leaves it a small window.
  dialog.setGeometry((parent ? parent->screen() : dialog.screen())->geometry());
  dialog.setWindowState(Qt::WindowFullScreen);
  // Loading starts once the dialog's loop runs, so that its end can close
  // the dialog.
  QTimer::singleShot(0, &dialog, [&dialog, imageFile] {
    // With the dialog as the timer's context the call is dropped if the dialog goes first, so the
    // captured reference is valid whenever this runs.
    tk::detach(dialog.loadAsync(imageFile), QStringLiteral("opening the image editor"));
  });
  const bool confirmed = dialog.exec() == QDialog::Accepted;
  // The result has to be read before close, which empties the history and would leave no current
  // file to return.
  const auto result = confirmed ? session.currentFile() : std::nullopt;
  session.close(confirmed);
  return result;
}

ImageEditorDialog::ImageEditorDialog(ImageEditorSession& session, QWidget* parent)
    : QDialog(parent), _session(session) {
  setObjectName(QStringLiteral("imageEditor"));
  setStyleSheet(QStringLiteral("#imageEditor { background: black; }"));
  setAutoFillBackground(true);
  QPalette shade = palette();
  shade.setColor(QPalette::Window, Qt::black);
  setPalette(shade);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, edgeStrip, 0, edgeStrip);
  _stage = new QStackedLayout;
  _progress = new QProgressBar(this);
  // An empty range makes Qt draw a busy indicator instead of a percentage.
  _progress->setRange(0, 0);
  _progress->setTextVisible(false);
  _progress->setFixedHeight(4);
  _progress->setStyleSheet(QStringLiteral("QProgressBar { background: #333; border: none; } "
                                          "QProgressBar::chunk { background: white; }"));
  auto* waiting = new QWidget(this);
  auto* centred = new QHBoxLayout(waiting);
  centred->setContentsMargins(0, 0, 0, 0);
  centred->addStretch();
  // Adding the bar to this layout moves it from the dialog to the waiting page. _updateControls
  // finds that page through the bar's parent, so the bar must stay a direct child of it.
  centred->addWidget(_progress, 0, Qt::AlignVCenter);
  centred->addStretch();
  _progress->setFixedWidth(160);
  _cropView = new ImageCropView(this);
  _stage->addWidget(waiting);
  _stage->addWidget(_cropView);
  layout->addLayout(_stage, 1);

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(16, 8, 16, 0);
  auto* cancel = textButton(QStringLiteral("取消"), QStringLiteral("transparent"), this);
  auto* left = iconButton(QStringLiteral("⟲"), QStringLiteral("向左旋转"), this);
  auto* right = iconButton(QStringLiteral("⟳"), QStringLiteral("向右旋转"), this);
  auto* crop = iconButton(QStringLiteral("✂"), QStringLiteral("裁剪"), this);
  _undoButton = iconButton(QStringLiteral("↶"), QStringLiteral("撤销"), this);
  _confirmButton = textButton(QStringLiteral("确认"), QStringLiteral("#1E88E5"), this);
  // These three follow readiness alone. Undo is kept out because it also needs a step to take
  // back.
  _editButtons = {left, right, crop};
  bar->addWidget(cancel);
  bar->addStretch();
  for (QPushButton* button : {left, right, crop, _undoButton}) bar->addWidget(button);
  bar->addStretch();
  bar->addWidget(_confirmButton);
  layout->addLayout(bar);

  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(_confirmButton, &QPushButton::clicked, this, &QDialog::accept);
  const QString editing = QStringLiteral("editing the picture");
  connect(left, &QPushButton::clicked, this, [this, editing] { tk::detach(rotateAsync(false), editing); });
  connect(right, &QPushButton::clicked, this, [this, editing] { tk::detach(rotateAsync(true), editing); });
  connect(crop, &QPushButton::clicked, this, [this, editing] { tk::detach(cropToFrameAsync(), editing); });
  connect(_undoButton, &QPushButton::clicked, this, [this, editing] { tk::detach(undoAsync(), editing); });
  // There is no current file yet, so this starts on the progress page with editing and confirming
  // disabled. Cancel is never disabled, which leaves a way out of a slow load.
  _updateControls();
}

QCoro::Task<bool> ImageEditorDialog::loadAsync(QString imageFile) {
  const QPointer<ImageEditorDialog> self(this);
  _updateControls();
  const bool opened = co_await _session.openAsync(imageFile);
  // The dialog may have been closed and destroyed during the wait; nothing of it, the session
  // reference included, may be used then.
  if (!self) co_return false;
  if (!opened) {
    const QString refusal = bounded_image_decode::exceedsLimits(imageFile) ? QStringLiteral("提示：该图片过大，请更换图片")
                                                                           : QStringLiteral("提示：该图片无法解析，请更换图片");
    // The notice goes over the parent because this dialog is about to close; without a parent the
    // refusal is silent. The reject ends exec, so edit returns none.
    if (QWidget* host = parentWidget()) StudyDetailNotice::show(*host, refusal);
    reject();
    co_return false;
  }
  co_return co_await _showCurrentAsync();
}

bool ImageEditorDialog::isLoading() const {
  // The three tests cover different waits. The session's busy flag covers a running edit;
  // openAsync does not set that flag, so the missing current file covers the first load; and the
  // last test covers decoding, for example when a rotation has made B current while _shown is
  // still A.
  return _session.isBusy() || !_session.currentFile() || _shown != _session.currentFile();
}

QCoro::Task<bool> ImageEditorDialog::rotateAsync(bool clockwise) {
  if (isLoading()) co_return false;
  co_return co_await _applyAsync(_session.rotateAsync(clockwise));
}

QCoro::Task<bool> ImageEditorDialog::cropToFrameAsync() {
  if (isLoading()) co_return false;
  // The guard above ensures that the view shows the current file, so the frame read here belongs
  // to the picture that gets cropped.
  co_return co_await _applyAsync(_session.cropAsync(_cropView->cropRect()));
}

QCoro::Task<bool> ImageEditorDialog::undoAsync() {
  if (isLoading() || !_session.canUndo()) co_return false;
  // The step's file is deleted at once, and the current file falls back to the one before it. That
  // differs from _shown, so the controls wait until the older picture is decoded.
  _session.undo();
  co_return co_await _showCurrentAsync();
}

QCoro::Task<bool> ImageEditorDialog::_applyAsync(QCoro::Task<bool> edit) {
  const QPointer<ImageEditorDialog> self(this);
  // QCoro tasks run eagerly up to their first wait, so the edit passed in has already marked the
  // session busy and this call switches to the progress page.
  _updateControls();
  const bool applied = co_await std::move(edit);
  if (!self) co_return false;
  if (!applied) {
    // An edit that cannot read the picture leaves it as it is.
    _updateControls();
    co_return false;
  }
  co_return co_await _showCurrentAsync();
}

QCoro::Task<bool> ImageEditorDialog::_showCurrentAsync() {
  const QPointer<ImageEditorDialog> self(this);
  _updateControls();
  const auto file = _session.currentFile();
  if (!file) co_return false;
  // The worker gets its own copy of the path and touches neither the dialog nor the session.
  QImage image = co_await QtConcurrent::run([path = *file] { return bounded_image_decode::decodeFile(path, false); });
  // If another file became current during the decode, this image is stale: it is dropped and
  // _shown stays as it was.
  if (!self || _session.currentFile() != file) co_return false;
  _cropView->setImage(std::move(image));
  // Must be set before the controls are updated, since isLoading compares it with the current
  // file.
  _shown = file;
  _updateControls();
  co_return true;
}

void ImageEditorDialog::_updateControls() {
  const bool ready = !isLoading();
  _stage->setCurrentWidget(ready ? static_cast<QWidget*>(_cropView) : _progress->parentWidget());
  for (QPushButton* button : std::as_const(_editButtons)) button->setEnabled(ready);
  _confirmButton->setEnabled(ready);
  // With just the normalised copy in the history undo stays off; after one rotation there are two
  // files and it comes on.
  _undoButton->setEnabled(ready && _session.canUndo());
}
