/*
 * Places each link's text in the extract, then sweeps the ranges from left to right to cut the
 * text into spans. When a link's text occurs several times, resolveDuplicatedLinkMatchIndex turns
 * an occurrence into a distance along the line rectangles, and linesUpTo and overlaps tell whether
 * the lines up to there reach the link.
 */
#include "pages/study/state_machine/hyper_link_text_spans.h"

#include <algorithm>

namespace {

struct Range {
  int start;
  int end;
  std::shared_ptr<HyperLink> link;
};

// The search resumes one character after each hit, so overlapping occurrences count too: "aa" in
// "aaa" gives 0 and 1.
std::vector<int> occurrencesOf(const QString& text, const QString& part) {
  std::vector<int> starts;
  for (qsizetype at = text.indexOf(part); at >= 0; at = text.indexOf(part, at + 1)) starts.push_back(int(at));
  return starts;
}

struct PageRect {
  qint64 pageNumber;
  QRectF rect;
};

// The line rectangles from the text's start up to distance along them.
std::vector<PageRect> linesUpTo(const DocCardContent& content, double distance) {
  std::vector<PageRect> taken;
  double walked = 0;
  for (const TextExtractData& extract : content.textExtractData) {
    for (const QRectF& line : extract.bounds) {
      if (walked + line.width() <= distance) {
        taken.push_back({extract.pageNumber, line});
        walked += line.width();
        continue;
      }
      const double part = distance - walked;
      if (part > 0) taken.push_back({extract.pageNumber, QRectF(line.left(), line.top(), part, line.height())});
      return taken;
    }
  }
  return taken;
}

bool overlaps(const HyperLink& link, const std::vector<PageRect>& lines) {
  for (const HyperLinkRectInfo& info : link.pos)
    for (const PageRect& line : lines) {
      const QRectF common = info.rect.intersected(line.rect);
      if (info.pageNumber == line.pageNumber && common.width() > 0 && common.height() > 0) return true;
    }
  return false;
}

}  // namespace

std::size_t HyperLinkTextSpans::resolveDuplicatedLinkMatchIndex(const DocCardContent& content,
                                                                const std::vector<int>& starts, int length,
                                                                const HyperLink& link) {
  double total = 0;
  for (const TextExtractData& extract : content.textExtractData)
    for (const QRectF& line : extract.bounds) total += line.width();
  const double textLength = std::max<qsizetype>(content.pickText.size(), 1);
  // The first occurrence whose middle reaches the link wins. In 40 characters over a total width
  // of 600, one of length 4 at 10 has its middle at 12, so 180 is walked. The last is returned
  // untested; starts must not be empty.
  for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
    const double middle = (starts[i] + starts[i] + length) / 2.0;
    if (overlaps(link, linesUpTo(content, middle / textLength * total))) return i;
  }
  return starts.size() - 1;
}

std::vector<HyperLinkTextSpans::Span> HyperLinkTextSpans::spansOf(const DocCardContent& content,
                                                                  const LinkLookup& linkOf) {
  const QString& text = content.pickText;
  std::vector<Range> ranges;
  for (const QString& id : content.includeHyperLinks) {
    const auto link = linkOf(id);
    if (!link || link->text.isEmpty()) continue;
    const std::vector<int> starts = occurrencesOf(text, link->text);
    if (starts.empty()) continue;
    const int length = int(link->text.size());
    const int start = starts[starts.size() == 1 ? 0 : resolveDuplicatedLinkMatchIndex(content, starts, length, *link)];
    ranges.push_back({start, start + length, link});
  }
  // With equal starts the shorter range comes first, so the longer one still gets the rest.
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.start != b.start ? a.start < b.start : a.end < b.end; });
  std::vector<Span> spans;
  int cursor = 0;
  // cursor never moves back, so no text is emitted twice: [2, 6) and [4, 9) give the second link
  // only 6 to 9.
  for (const Range& range : ranges) {
    if (cursor < range.start) {
      spans.push_back({text.mid(cursor, range.start - cursor), nullptr});
      cursor = range.start;
    }
    if (cursor < range.end && range.end <= text.size()) {
      spans.push_back({text.mid(cursor, range.end - cursor), range.link});
      cursor = range.end;
    }
  }
  if (cursor < text.size()) spans.push_back({text.mid(cursor), nullptr});
  return spans;
}
