#pragma once

#include "database/models/doc_card_content.h"
#include "database/models/hyper_link.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

// Cuts an extract's text into plain pieces and the pieces its links cover.
// A link whose text occurs more than once marks the occurrence that lies
// at the link's rectangles on the page (measured along the extract's line
// rectangles), else the last one; overlapping links are trimmed to what
// an earlier one left uncovered.
class HyperLinkTextSpans {
 public:
  struct Span {
    QString text;
    // Null for plain text.
    std::shared_ptr<HyperLink> link;
  };
  using LinkLookup = std::function<std::shared_ptr<HyperLink>(const QString& id)>;

  static std::vector<Span> spansOf(const DocCardContent& content, const LinkLookup& linkOf);
  // The index into starts of the occurrence the link marks.
  static std::size_t resolveDuplicatedLinkMatchIndex(const DocCardContent& content, const std::vector<int>& starts,
                                                     int length, const HyperLink& link);
};
