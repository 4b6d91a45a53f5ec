#pragma once

// Page texts made of words laid out in box coordinates of a 600 x 800
// point page shown at scale 1 (y down), for text overlay tests.
#include "folira/pdfium/pdf_page_text.h"
#include "folira/pdfium/pdf_page_text_fragment.h"

#include "folira/widgets/support/counting_pdf_page.h"

#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

namespace text_test {

constexpr double pageHeight = 800;

class FakeFragment : public PdfPageTextFragment {
 public:
  FakeFragment(std::weak_ptr<PdfPageText> text, int index, std::vector<PdfRect> chars)
      : _text(std::move(text)), _index(index), _chars(std::move(chars)) {}
  std::shared_ptr<PdfPageText> pageText() const override { return _text.lock(); }
  int index() const override { return _index; }
  int length() const override { return static_cast<int>(_chars.size()); }
  PdfRect bounds() const override {
    return {_chars.front().left, _chars.front().top, _chars.back().right, _chars.front().bottom};
  }
  const std::vector<PdfRect>& charRects() const override { return _chars; }

 private:
  std::weak_ptr<PdfPageText> _text;
  int _index;
  std::vector<PdfRect> _chars;
};

// A word whose characters are `charWidth` wide, its top-left corner at
// (x, y) in box coordinates.
struct Word {
  QString text;
  double x;
  double y;
  double height = 10;
  double charWidth = 10;
};

class FakePageText : public PdfPageText {
 public:
  // Words are joined by one space in the full text, each word a fragment.
  static std::shared_ptr<FakePageText> make(const std::vector<Word>& words, int pageNumber = 1) {
    auto text = std::make_shared<FakePageText>();
    text->_pageNumber = pageNumber;
    for (const Word& word : words) {
      if (!text->_fullText.isEmpty()) text->_fullText += ' ';
      std::vector<PdfRect> chars;
      for (int i = 0; i < word.text.size(); ++i)
        chars.push_back({word.x + i * word.charWidth, pageHeight - word.y, word.x + (i + 1) * word.charWidth,
                         pageHeight - word.y - word.height});
      text->_fragments.push_back(std::make_shared<FakeFragment>(text, text->_fullText.size(), std::move(chars)));
      text->_fullText += word.text;
    }
    return text;
  }
  int pageNumber() const override { return _pageNumber; }
  QString fullText() const override { return _fullText; }
  const std::vector<std::shared_ptr<PdfPageTextFragment>>& fragments() const override { return _fragments; }

 private:
  int _pageNumber = 1;
  QString _fullText;
  std::vector<std::shared_ptr<PdfPageTextFragment>> _fragments;
};

// A page whose text is given: 600 x 800 points, or turned by a rotation
// (then displayed 800 x 600).
class TextPage : public CountingPdfPage {
 public:
  explicit TextPage(std::shared_ptr<PdfPageText> text, PdfPageRotation turn = PdfPageRotation::none)
      : CountingPdfPage(1, int(turn) % 2 ? 800 : 600, int(turn) % 2 ? 600 : 800), text(std::move(text)), turn(turn) {}
  std::shared_ptr<PdfPageText> text;
  PdfPageRotation turn;
  PdfPageRotation rotation() const override { return turn; }
  // A copy: returning the member itself would move it away.
  QCoro::Task<std::shared_ptr<PdfPageText>> loadText() override { co_return std::shared_ptr<PdfPageText>(text); }
};

}  // namespace text_test
