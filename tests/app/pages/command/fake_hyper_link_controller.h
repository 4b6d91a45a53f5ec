/*
 * Holds links by id as shared objects, so a test that keeps a pointer sees the edits a command
 * makes. Each write first checks that its target fits, then asks a common gate that either refuses
 * or logs the call, and only then changes the link. The log therefore shows the accepted writes in
 * order.
 */
#pragma once

#include "controllers/hyper_link_controller.h"

#include <QHash>
#include <QSet>
#include <QStringList>

// Hyperlinks in memory. Writes are logged as "name:linkId"; named writes
// can be refused ("name" for all, "name:linkId" for one).
class FakeHyperLinkController : public HyperLinkController {
 public:
  std::shared_ptr<HyperLink> getHyperLink(const QString& id) const override { return links.value(id); }
  std::vector<std::shared_ptr<HyperLink>> getHyperLinks(const QString& filePathName) const override {
    std::vector<std::shared_ptr<HyperLink>> found;
    // QHash has no fixed order, so callers must not count on the order of the result.
    for (const auto& link : links)
      if (link->filePathName == filePathName) found.push_back(link);
    return found;
  }
  QCoro::Task<bool> addNewHyperLinkAsync(HyperLink link) override {
    if (!accept("add", link.id)) co_return false;
    const QString id = link.id;
    // An id that is already present keeps its stored link, yet the add is logged and reports true.
    if (!links.contains(id)) links.insert(id, std::make_shared<HyperLink>(std::move(link)));
    co_return true;
  }
  QCoro::Task<bool> deleteHyperLinkAsync(QString, QString id) override {
    // The order of the conditions matters: an unknown id is not logged, and a refused delete is
    // not carried out.
    co_return links.contains(id) && accept("delete", id) && links.remove(id) > 0;
  }
  QCoro::Task<bool> addLinkContainerAsync(QString linkId, QString contentId) override {
    const auto link = links.value(linkId);
    if (!link || !accept("addContainer", linkId)) co_return false;
    link->containerCardContents << contentId;
    co_return true;
  }
  QCoro::Task<bool> removeLinkContainerAsync(QString linkId, QString contentId) override {
    const auto link = links.value(linkId);
    if (!link || !link->containerCardContents.contains(contentId) || !accept("removeContainer", linkId)) {
      co_return false;
    }
    link->containerCardContents.removeAll(contentId);
    co_return true;
  }
  QCoro::Task<bool> chageLinkCardId(std::shared_ptr<HyperLink> link, QString cardId) override {
    // This compares pointers, not ids: a copy of a stored link is turned down without a log entry.
    if (links.value(link->id) != link || !accept("changeCard", link->id)) co_return false;
    link->linkCardId = std::move(cardId);
    co_return true;
  }
  QCoro::Task<> reloadAsync() override { co_return; }

  // Test setup goes around the gate, so it leaves no log entry, and a link with the same id is
  // replaced.
  std::shared_ptr<HyperLink> addLink(const QString& id, const QString& cardId, QStringList containers = {}) {
    auto link = std::make_shared<HyperLink>();
    link->id = id;
    link->linkCardId = cardId;
    link->containerCardContents = std::move(containers);
    links.insert(id, link);
    return link;
  }

  QHash<QString, std::shared_ptr<HyperLink>> links;
  QStringList calls;
  QSet<QString> refused;

 private:
  // With "delete:l1" in refused only that link is protected, while "delete" blocks the deletion of
  // all links. Refused calls are not logged.
  bool accept(const QString& name, const QString& id) {
    if (refused.contains(name) || refused.contains(name + ":" + id)) return false;
    calls << name + ":" + id;
    return true;
  }
};
