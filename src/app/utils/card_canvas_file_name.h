#pragma once

#include <QHash>
#include <QString>

#include <optional>

// The canvas scope of a card content of type canvas:
// "__card_canvas__" + content id + ".canvas".
class CardCanvasFileName {
 public:
  static QString fromContentId(const QString& contentId);
  static bool isCardCanvasFilePathName(const QString& filePathName);
  // The content id of a card canvas name; none for any other name.
  static std::optional<QString> tryParseContentId(const QString& filePathName);
  // The canvas of the mapped content for a card canvas name whose id the
  // map holds; any other name as it is.
  static QString remapIfCardCanvas(const QString& filePathName, const QHash<QString, QString>& contentIds);
};
