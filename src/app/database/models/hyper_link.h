#pragma once

#include "database/models/hyper_link_rect_info.h"
#include "database/models/hyper_link_type.h"

#include <QDateTime>
#include <QStringList>

#include <vector>

// A passage of a document's text that leads to a study card.
struct HyperLink {
  QString id;
  QString studysetId;
  QString filePathName;
  HyperLinkType hyperLinkType = HyperLinkType::inDocument;
  // The passage's rectangles, in the order the selection gave them.
  std::vector<HyperLinkRectInfo> pos;
  QString text;
  QString linkCardId;
  QDateTime creationTime;
  // Ids of the card contents whose extracted text holds the link.
  QStringList containerCardContents;

  tk::Json toMap() const;
  static HyperLink fromMap(const tk::Json& map);
  // An equal record with lists of its own, so that changing the copy's lists
  // (and restoring them after a failed write) never changes this record.
  HyperLink copyWith() const { return *this; }
};
