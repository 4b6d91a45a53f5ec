#pragma once

#include "toolkit/json/json.h"

#include <QDateTime>
#include <QStringList>

// A titled, coloured group of card contents. Callers change the instance
// they hold and write it back.
struct DocCard {
  QString id;
  QString studysetId;
  // One title line per content, in card order.
  QStringList title;
  QDateTime creationTime = QDateTime::currentDateTime();
  QDateTime lastUpdateTime = QDateTime::currentDateTime();
  quint32 color = 0;
  // Ids of the hyperlinks that lead to this card.
  QStringList linkBy;
  QStringList contentIds;

  tk::Json toMap() const;
  static DocCard fromMap(const tk::Json& map);
  // The title lines that are not blank, joined with ";".
  QString titleText() const;
};
