#pragma once

#include "controllers/draw_object_controller.h"
#include "database/models/study_set.h"
#include "database/repos/text_or_picture_info_repos.h"
#include "toolkit/async/shared_task.h"
#include "utils/spatial_index.h"

#include <QHash>
#include <QRectF>

#include <map>
#include <memory>
#include <optional>

// The text boxes and pictures of the open study set, in memory by canvas
// scope, written through TextOrPictureInfoRepos.
class DrawObjectControllerImpl final : public DrawObjectController,
                                       public std::enable_shared_from_this<DrawObjectControllerImpl> {
 public:
  explicit DrawObjectControllerImpl(StudySet studySet,
                                    std::shared_ptr<TextOrPictureInfoRepos> repos =
                                        std::make_shared<TextOrPictureInfoRepos>());

  // Starts the first load.
  void onInit();
  // A failed read is raised; memory keeps what it had.
  QCoro::Task<void> loadDataAsync();
  QCoro::Task<void> ensureLoadedAsync();
  // New wrappers for everything; the hidden set is emptied.
  QCoro::Task<void> reloadAsync() override;

  std::optional<TextOrPictureInfo> getDrawInfo(const QString& filePathName, const QString& id) const override;
  std::shared_ptr<TextOrPictureEx> getDrawInfoEx(const QString& filePathName, const QString& id) const;
  TextOrPictureExList getDocumentDrawInfo(const QString& filePathName) const override;
  TextOrPictureExList getPageDrawInfo(const QString& filePathName, qint64 pageNumber) const override;
  TextOrPictureExList queryCanvasObjects(const QString& filePathName, const QRectF& rect) override;

  void replaceUnVisible(TextOrPictureExList objects) override;

  QCoro::Task<bool> addDrawInfoAsync(TextOrPictureInfo object) override;
  QCoro::Task<bool> deleteDrawInfoAsync(QString filePathName, QString id) override;
  QCoro::Task<bool> updateTransformAsync(QString id, QString filePathName, qint64 pageNumber,
                                         EPositionType positionType, double height, double offsetX, double offsetY,
                                         double radian, double width) override;
  QCoro::Task<bool> updateTextAsync(StyledCharacterList chars, QString filePathName, QString id, double height,
                                    double width) override;
  QCoro::Task<bool> updateLockedAsync(QString id, QString filePathName, bool isLocked) override;
  // All rows in one transaction or none; wrappers missing from memory are
  // passed over after the write.
  QCoro::Task<bool> updateDrawObjectsAsync(std::vector<TextOrPictureInfo> records) override;

  const StudySet& currentSet() const { return _currentSet; }

 private:
  QCoro::Task<bool> _writeAsync(TextOrPictureInfo record);
  void _notifyDrawObjectStateChanged();

  StudySet _currentSet;
  std::shared_ptr<TextOrPictureInfoRepos> _repos;
  std::map<QString, TextOrPictureExList> _drawInfoMap;
  std::optional<tk::SharedTask<void>> _loadFuture;
  std::map<QString, SpatialIndex<std::shared_ptr<TextOrPictureEx>>> _canvasSpatialIndexes;
  TextOrPictureExList _unVisibleList;
};
