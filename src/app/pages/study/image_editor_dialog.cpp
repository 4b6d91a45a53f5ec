#include "pages/study/image_editor_dialog.h"

#include "pages/study/image_crop_view.h"
#include "pages/study/study_detail_notice.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int edgeStrip = 16;
const QSize minimumButton(80, 48);

QPushButton* textButton(const QString& text, const QString& background, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setMinimumSize(minimumButton);
  button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 6px; "
                                       "font-size: 16px; } QPushButton:disabled { color: #777; }")
                            .arg(background));
  return button;
}

QPushButton* iconButton(const QString& glyph, const QString& tooltip, QWidget* parent) {
  auto* button = textButton(glyph, QStringLiteral("transparent"), parent);
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  return button;
}

}  // namespace

std::optional<QString> ImageEditorDialog::edit(QWidget* parent, const QString& imageFile) {
  ImageEditorSession session;
  if (!session.open(imageFile)) {
    if (parent) StudyDetailNotice::show(*parent, QStringLiteral("提示：该图片无法解析，请更换图片"));
    return std::nullopt;
  }
  ImageEditorDialog dialog(session, parent);
  dialog.setWindowState(Qt::WindowFullScreen);
  const bool confirmed = dialog.exec() == QDialog::Accepted;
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
  _cropView = new ImageCropView(this);
  layout->addWidget(_cropView, 1);

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(16, 8, 16, 0);
  auto* cancel = textButton(QStringLiteral("取消"), QStringLiteral("transparent"), this);
  auto* left = iconButton(QStringLiteral("⟲"), QStringLiteral("向左旋转"), this);
  auto* right = iconButton(QStringLiteral("⟳"), QStringLiteral("向右旋转"), this);
  auto* crop = iconButton(QStringLiteral("⌗"), QStringLiteral("裁剪"), this);
  _undoButton = iconButton(QStringLiteral("↶"), QStringLiteral("撤销"), this);
  auto* confirm = textButton(QStringLiteral("确认"), QStringLiteral("#1E88E5"), this);
  bar->addWidget(cancel);
  bar->addStretch();
  for (QPushButton* button : {left, right, crop, _undoButton}) bar->addWidget(button);
  bar->addStretch();
  bar->addWidget(confirm);
  layout->addLayout(bar);

  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
  connect(left, &QPushButton::clicked, this, [this] { rotate(false); });
  connect(right, &QPushButton::clicked, this, [this] { rotate(true); });
  connect(crop, &QPushButton::clicked, this, [this] { cropToFrame(); });
  connect(_undoButton, &QPushButton::clicked, this, [this] { undo(); });
  _showCurrent();
}

void ImageEditorDialog::rotate(bool clockwise) {
  if (_session.rotate(clockwise)) _showCurrent();
}

void ImageEditorDialog::cropToFrame() {
  if (_session.crop(_cropView->cropRect())) _showCurrent();
}

void ImageEditorDialog::undo() {
  _session.undo();
  _showCurrent();
}

void ImageEditorDialog::_showCurrent() {
  if (const auto file = _session.currentFile()) _cropView->setImage(QImage(*file));
  _undoButton->setEnabled(_session.canUndo());
}
