#pragma once

// Pictures at and beyond the image decoder's budget, in a folder of their
// own: a 48-megapixel photo (8000 × 6000, one colour, so that the JPEG is
// small) and a picture of 10000 × 8000 pixels, more than the budget holds
// at four bytes a pixel.
#include <QColor>
#include <QImage>
#include <QTemporaryDir>

namespace tk::test {

struct LargePictures {
  static constexpr QSize photoSize{8000, 6000};
  static constexpr QSize beyondBudgetSize{10000, 8000};

  LargePictures() {
    QImage colour(photoSize, QImage::Format_RGB888);
    colour.fill(QColor(40, 120, 200));
    colour.save(photo, "JPEG", 50);
    // One bit a pixel while it is written; its header claims the size.
    QImage huge(beyondBudgetSize, QImage::Format_Mono);
    huge.fill(0);
    huge.save(beyondBudget, "PNG");
  }

  QTemporaryDir folder;
  const QString photo = folder.filePath("photo-48mp.jpg");
  const QString beyondBudget = folder.filePath("beyond-budget.png");
};

}  // namespace tk::test
