#pragma once

#include "controllers/hyper_link_controller.h"
#include "database/models/study_set.h"
#include "database/repos/hyper_link_repos.h"

#include <QHash>

#include <map>
#include <optional>

// The hyperlinks of the open study set, one object per link held both per
// document and by id, written through HyperLinkRepos before memory changes.
class HyperLinkControllerImpl final : public HyperLinkController,
                                      public std::enable_shared_from_this<HyperLinkControllerImpl> {
 public:
  explicit HyperLinkControllerImpl(StudySet studySet);

  // Starts the first load; a failed load is logged.
  void onInit();
  QCoro::Task<> reloadAsync() override;

  std::shared_ptr<HyperLink> getHyperLink(const QString& id) const override { return _linksById.value(id); }
  std::vector<std::shared_ptr<HyperLink>> getHyperLinks(const QString& filePathName) const override;
  QCoro::Task<bool> addNewHyperLinkAsync(HyperLink link) override;
  QCoro::Task<bool> deleteHyperLinkAsync(QString filePathName, QString id) override;
  QCoro::Task<bool> addLinkContainerAsync(QString linkId, QString contentId) override;
  QCoro::Task<bool> removeLinkContainerAsync(QString linkId, QString contentId) override;
  QCoro::Task<bool> chageLinkCardId(std::shared_ptr<HyperLink> link, QString cardId) override;

 private:
  QCoro::Task<void> _loadFromDbAsync();
  QCoro::Task<void> _loadLoggedAsync();
  // Rewrites the row; on failure undo puts the link back as it was.
  QCoro::Task<bool> _rewriteAsync(std::shared_ptr<HyperLink> link, std::function<void(HyperLink&)> undo);
  std::shared_ptr<HyperLink> _inDocument(const QString& filePathName, const QString& id) const;

  StudySet _currentSet;
  HyperLinkRepos _repos;
  std::map<QString, std::vector<std::shared_ptr<HyperLink>>> _linksByDocument;
  QHash<QString, std::shared_ptr<HyperLink>> _linksById;
};
