#pragma once

#include "database/models/hyper_link.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <vector>

// The hyperlinks of the open study set, by id and per document. Each write
// goes to the row first and memory is put back when it fails. Registered
// only while a study set is open.
class HyperLinkController {
 public:
  virtual ~HyperLinkController() = default;

  // The controller's own loaded link, or null.
  virtual std::shared_ptr<HyperLink> getHyperLink(const QString& id) const = 0;
  // The document's links in load order, later additions last; readers must
  // not change them.
  virtual std::vector<std::shared_ptr<HyperLink>> getHyperLinks(const QString& filePathName) const = 0;
  // True without writing when the document holds that link already.
  virtual QCoro::Task<bool> addNewHyperLinkAsync(HyperLink link) = 0;
  virtual QCoro::Task<bool> deleteHyperLinkAsync(QString filePathName, QString id) = 0;
  // Keep a link's containing card contents in step with the contents that
  // include it.
  virtual QCoro::Task<bool> addLinkContainerAsync(QString linkId, QString contentId) = 0;
  virtual QCoro::Task<bool> removeLinkContainerAsync(QString linkId, QString contentId) = 0;
  // Only for the controller's own object of the link.
  virtual QCoro::Task<bool> chageLinkCardId(std::shared_ptr<HyperLink> link, QString cardId) = 0;
  // Drops the loaded links and loads them again.
  virtual QCoro::Task<> reloadAsync() = 0;
};
