/*
 * Turns a page's strokes into draw objects, taking over those of the last call for strokes that
 * still match at the same index, and hands back the same list when all of them match.
 */
#include "pages/study/pdf_view_stroke_infos.h"

#include "utils/draw_path_info_of.h"

#include <algorithm>

bool PdfViewStrokeInfos::Entry::holds(const std::shared_ptr<DrawPath>& stroke) const {
  // The weak pointer is checked as well because a new record can be given the address of a freed
  // one, so an equal address alone proves nothing.
  return address == stroke.get() && !record.expired() && points == stroke->pointList().get() &&
         lastUpdateTime == stroke->lastUpdateTime;
}

PdfViewStrokeInfos::Infos PdfViewStrokeInfos::unchanged(int pageNumber, const DrawPathList& strokes) const {
  const auto found = _pages.find(pageNumber);
  if (found == _pages.end() || !found->second.infos) return nullptr;
  const auto held = [](const Entry& entry, const std::shared_ptr<DrawPath>& stroke) { return entry.holds(stroke); };
  return std::ranges::equal(found->second.entries, strokes, held) ? found->second.infos : nullptr;
}

PdfViewStrokeInfos::Infos PdfViewStrokeInfos::infosOf(int pageNumber, const DrawPathList& strokes) {
  if (Infos same = unchanged(pageNumber, strokes)) return same;
  Page& page = _pages[pageNumber];
  std::vector<Entry> now;
  now.reserve(strokes.size());
  auto infos = std::make_shared<std::vector<DrawPathInfo>>();
  infos->reserve(strokes.size());
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    const std::shared_ptr<DrawPath>& stroke = strokes[i];
    if (i < page.entries.size() && page.entries[i].holds(stroke)) {
      now.push_back(std::move(page.entries[i]));
      // The old list stays in page.infos until the loop is done, and it is as long as the entries,
      // so the index fits both.
      infos->push_back((*page.infos)[i]);
    } else {
      now.push_back({stroke, stroke.get(), stroke->pointList().get(), stroke->lastUpdateTime});
      infos->push_back(drawPathInfoOf(*stroke));
    }
  }
  page.entries = std::move(now);
  page.infos = std::move(infos);
  return page.infos;
}
