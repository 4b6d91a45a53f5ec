/*
 * Turns text extractions into pairs of link id and content id and adds or removes each pair in
 * turn at the hyperlink store. Adding and removing share one path, where a flag picks the call and
 * its opposite serves to change pairs back.
 */
#include "pages/command/card_content_link_containers.h"

#include "controllers/hyper_link_controller.h"
#include "base/registered_controller.h"

#include <utility>

namespace {

struct Container {
  QString linkId;
  QString contentId;
};

std::vector<Container> containersOf(const std::vector<DocCardContent>& contents) {
  std::vector<Container> pairs;
  for (const auto& content : contents) {
    if (content.type != EPickType::textExtract) continue;
    for (const QString& linkId : content.includeHyperLinks) pairs.push_back({linkId, content.id});
  }
  return pairs;
}

QCoro::Task<bool> change(HyperLinkController& links, const Container& pair, bool add) {
  return add ? links.addLinkContainerAsync(pair.linkId, pair.contentId)
             : links.removeLinkContainerAsync(pair.linkId, pair.contentId);
}

QCoro::Task<bool> changeAll(std::vector<DocCardContent> contents, bool add) {
  const std::vector<Container> pairs = containersOf(contents);
  // Tested before the store is looked up, so contents without links succeed even while no store is
  // registered.
  if (pairs.empty()) co_return true;
  const auto links = registeredController<HyperLinkController>();
  if (!links) co_return false;
  for (std::size_t index = 0; index < pairs.size(); ++index) {
    if (co_await change(*links, pairs[index], add)) continue;
    // If the third pair is refused, index is 2 and pairs 0 and 1 are changed back; the refused one
    // is left out.
    for (std::size_t done = 0; done < index; ++done) co_await change(*links, pairs[done], !add);
    co_return false;
  }
  co_return true;
}

}  // namespace

namespace card_content_link_containers {

QCoro::Task<bool> addAsync(std::vector<DocCardContent> contents) { return changeAll(std::move(contents), true); }

QCoro::Task<bool> removeAsync(std::vector<DocCardContent> contents) { return changeAll(std::move(contents), false); }

}  // namespace card_content_link_containers
