#pragma once

#include <QCoroTask>
#include <QImage>
#include <QWidget>

#include <optional>

// An image file that may be rewritten under the same path: the owner raises
// the version whenever the content changes. The picture fills the width
// with its shape kept, in rounded corners. While a new version of the same
// file loads, the old picture stays; a load that a newer source overtook is
// dropped. A missing or empty file shows "图片丢失！".
class VersionedFileImage : public QWidget {
 public:
  VersionedFileImage(QString path, qint64 version, QWidget* parent = nullptr);

  void setSource(QString path, qint64 version);
  bool isLoading() const { return _loading; }
  bool hasPicture() const { return !_image.isNull(); }
  // What the view shows now: nothing while loading without a picture.
  QString placeholderText() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void show(const std::optional<QByteArray>& bytes);
  void _refreshImageBytes();
  QCoro::Task<void> _loadAsync(QString path, qint64 version);
  QString _cacheKey() const;

  QString _path;
  qint64 _version;
  QImage _image;
  bool _loading = false;
};
