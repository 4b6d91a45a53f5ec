#include "pages/study/pdf_view_stroke_infos.h"

#include "utils/draw_path_info_of.h"

bool PdfViewStrokeInfos::Entry::holds(const std::shared_ptr<DrawPath>& stroke) const {
  return address == stroke.get() && !record.expired() && points == stroke->pointList().get() &&
         lastUpdateTime == stroke->lastUpdateTime;
}

std::vector<std::shared_ptr<DrawPathInfo>> PdfViewStrokeInfos::infosOf(int pageNumber, const DrawPathList& strokes) {
  std::vector<Entry>& before = _pages[pageNumber];
  std::vector<Entry> now;
  now.reserve(strokes.size());
  std::vector<std::shared_ptr<DrawPathInfo>> infos;
  infos.reserve(strokes.size());
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    const std::shared_ptr<DrawPath>& stroke = strokes[i];
    if (i < before.size() && before[i].holds(stroke)) {
      now.push_back(std::move(before[i]));
    } else {
      now.push_back({stroke, stroke.get(), stroke->pointList().get(), stroke->lastUpdateTime,
                     std::make_shared<DrawPathInfo>(drawPathInfoOf(*stroke))});
    }
    infos.push_back(now.back().info);
  }
  before = std::move(now);
  return infos;
}
