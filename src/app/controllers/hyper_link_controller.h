#pragma once

#include "database/models/hyper_link.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// The hyperlinks of the open study set, by id and per document.
class HyperLinkController {
 public:
  virtual ~HyperLinkController() = default;

  virtual std::optional<HyperLink> getHyperLink(const QString& linkId) const = 0;
  // True without writing when the document already holds a link of that id.
  virtual QCoro::Task<bool> addNewHyperLinkAsync(HyperLink link) = 0;
  // False when the document holds no such link or the deletion fails.
  virtual QCoro::Task<bool> deleteHyperLinkAsync(QString filePathName, QString linkId) = 0;
  virtual QCoro::Task<bool> addLinkContainerAsync(QString linkId, QString contentId) = 0;
  // False when the link does not list the content.
  virtual QCoro::Task<bool> removeLinkContainerAsync(QString linkId, QString contentId) = 0;
  virtual QCoro::Task<void> reloadAsync() = 0;
};
