#pragma once

#include <QString>

// The canvas scope of a card content of type canvas:
// "__card_canvas__" + content id + ".canvas".
class CardCanvasFileName {
 public:
  static QString fromContentId(const QString& contentId);
  static bool isCardCanvasFilePathName(const QString& filePathName);
};
