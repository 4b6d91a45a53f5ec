#pragma once

#include <QString>

#include <vector>

// Writes out the characters of a page text as a reader reads them across
// its lines. The page text keeps PDFium's characters at the indices the
// stored selections point to: its lines run on without a separator (a CR LF
// stands only after a sentence end), and U+FFFE stands where PDFium found a
// hyphen breaking a word at a line end. Written out, a line end becomes the
// separator between the words on either side, none where a space stands
// there already; a marked hyphen is dropped and joins the halves of its
// word. Every unit written keeps the index of the character it came from.
class PdfLineJoiner {
 public:
  // The source of a separator, which stands for no character.
  static constexpr int noSource = -1;
  // PDFium's mark of a hyphen that breaks a word at a line end.
  static constexpr char16_t hyphenMark = u'\uFFFE';

  struct Written {
    QString text;
    // One page text index (or noSource) per unit of text.
    std::vector<int> sources;
  };

  // With `joinsIdeographs` a line end next to a Chinese or Japanese
  // character gets no separator either: those words run on from line to
  // line without spaces.
  PdfLineJoiner(QChar separator, bool joinsIdeographs);

  // Whether the fragment starting at `index` of a page text starts a line:
  // two runs of non-space characters are separate fragments only across a
  // line change.
  static bool startsLine(const QString& fullText, int index);

  void reserve(qsizetype units);
  // A line ends before the next character added.
  void endLine();
  // The page text's character at `index`; CR and LF end a line.
  void add(QChar unit, int index);

  const Written& written() const { return _written; }
  Written take() && { return std::move(_written); }

 private:
  bool _separates(QChar next) const;

  Written _written;
  QChar _separator;
  bool _joinsIdeographs;
  bool _lineEnded = false;
  bool _hyphenated = false;
};
