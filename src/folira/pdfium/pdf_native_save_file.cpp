/*
 * Reads a PDF held in memory, far enough to fetch objects by number and to find pages, their
 * contents and their resources. The constructor goes from the last startxref to the
 * cross-reference table and trailer, which fills the offset map; the other methods depend on that
 * map and parse objects afresh on each request. Structure it cannot follow raises PdfException,
 * while some missing optional entries yield empty results.
 */
#include "folira/pdfium/pdf_native_save_file.h"

#include "folira/pdfium/pdf_exception.h"
#include "folira/pdfium/pdf_native_save_parser.h"

namespace {

// Far deeper than any page tree a writer makes; a tree deeper than this
// loops.
constexpr int kDepthLimit = 64;
// Pages inherit their resources through no more parents than this.
constexpr int kInheritanceLimit = 64;

[[noreturn]] void fail(const QString& what) { throw PdfException(QStringLiteral("PDF 结构无法读取：") + what); }

}  // namespace

PdfNativeSaveFile::PdfNativeSaveFile(QByteArray bytes) : _bytes(std::move(bytes)) {
  // The search runs from the end because the last startxref is the one that counts; the same word
  // may occur earlier in the file.
  const qsizetype marker = _bytes.lastIndexOf("startxref");
  if (marker < 0) fail(QStringLiteral("没有 startxref"));
  PdfNativeSaveParser parser(_bytes, marker);
  parser.expect("startxref");
  _crossReferenceOffset = parser.integer();
  readCrossReference();
}

void PdfNativeSaveFile::readCrossReference() {
  if (_crossReferenceOffset < 0 || _crossReferenceOffset >= _bytes.size())
    fail(QStringLiteral("交叉引用位置无效"));
  PdfNativeSaveParser parser(_bytes, _crossReferenceOffset);
  // A cross-reference stream begins with an object header instead of this keyword, so files using
  // one are refused here.
  if (!parser.accept("xref")) fail(QStringLiteral("交叉引用不是表"));
  while (!parser.accept("trailer")) {
    // Each section gives its first object number and a count: a first of 5 and a count of 3
    // describe objects 5, 6 and 7.
    const qint64 first = parser.integer();
    const qint64 count = parser.integer();
    for (qint64 index = 0; index < count; ++index) {
      const qint64 position = parser.integer();
      // The generation is read only to get past it; object() takes it from the object's own
      // header. Free entries are not stored, so asking for such an object fails as missing.
      parser.integer();
      // Entries of a later section were read first and win.
      if (parser.accept("n"))
        _offsets.insert(int(first + index), position);
      else
        parser.expect("f");
    }
  }
  _trailer = parser.value();
  // PDFium writes a whole file in one section; an earlier one would hold
  // objects this reader does not know.
  if (_trailer.find("Prev")) fail(QStringLiteral("文件含有增量更新"));
}

// Size is by definition one more than the highest object number, so the count includes object 0. A
// missing entry gives 0.
int PdfNativeSaveFile::objectCount() const {
  const PdfNativeSaveValue* size = _trailer.find("Size");
  return size ? size->text.toInt() : 0;
}

PdfNativeSaveFile::Object PdfNativeSaveFile::object(int number) const {
  const auto found = _offsets.constFind(number);
  if (found == _offsets.constEnd()) fail(QStringLiteral("对象 %1 不存在").arg(number));
  PdfNativeSaveParser parser(_bytes, *found);
  // Catches an offset that leads to some other object before its contents are taken for the
  // requested one.
  if (parser.integer() != number) fail(QStringLiteral("对象 %1 的位置有误").arg(number));
  Object object{.generation = int(parser.integer())};
  parser.expect("obj");
  object.value = parser.value();
  if (!parser.accept("stream")) return object;
  object.isStream = true;
  const qsizetype start = parser.streamDataStart();
  const PdfNativeSaveValue* lengthEntry = object.value.find("Length");
  // Length may itself be a reference, in which case resolved() calls back into object() for it. A
  // missing entry becomes -1 and fails the check below.
  const qint64 length = lengthEntry ? resolved(*lengthEntry).text.toLongLong() : -1;
  if (length < 0 || start + length > _bytes.size()) fail(QStringLiteral("对象 %1 的流长度有误").arg(number));
  object.streamData = QByteArrayView(_bytes).sliced(start, length);
  return object;
}

// Follows a single reference; if the object found holds a reference in turn, that one is returned
// as it is.
PdfNativeSaveValue PdfNativeSaveFile::resolved(const PdfNativeSaveValue& value) const {
  return value.isReference() ? object(value.number).value : value;
}

// Gives the object numbers of the pages in document order. The tree's root must be a reference
// because collectPages records nodes by their object number.
std::vector<int> PdfNativeSaveFile::pageNumbers() const {
  const PdfNativeSaveValue* root = _trailer.find("Root");
  if (!root) fail(QStringLiteral("没有 Root"));
  const PdfNativeSaveValue* pages = resolved(*root).find("Pages");
  if (!pages || !pages->isReference()) fail(QStringLiteral("没有页面树"));
  std::vector<int> numbers;
  collectPages(*pages, numbers, 0);
  return numbers;
}

void PdfNativeSaveFile::collectPages(const PdfNativeSaveValue& node, std::vector<int>& pages,
                                     int depth) const {
  if (depth > kDepthLimit) fail(QStringLiteral("页面树过深"));
  // Kept as a local copy because kids points into it.
  const PdfNativeSaveValue dictionary = resolved(node);
  const PdfNativeSaveValue* kids = dictionary.find("Kids");
  // A node without Kids counts as a page, whatever its Type says.
  if (!kids) {
    pages.push_back(node.number);
    return;
  }
  for (const PdfNativeSaveValue& kid : resolved(*kids).items)
    if (kid.isReference()) collectPages(kid, pages, depth + 1);
}

// Contents may be an array, a reference to one stream, or a reference to an array; all three come
// back as a list of entries. A page without Contents gives an empty list.
std::vector<PdfNativeSaveValue> PdfNativeSaveFile::contentStreams(const PdfNativeSaveValue& page) const {
  const PdfNativeSaveValue* contents = page.find("Contents");
  if (!contents) return {};
  if (contents->isArray()) return contents->items;
  if (!contents->isReference()) return {};
  const Object found = object(contents->number);
  if (found.isStream) return {*contents};
  return found.value.items;
}

// The nearest dictionary on the way up is returned whole, without merging in those of higher
// nodes. The page is taken by value because the loop replaces it with its parent. A chain that
// ends or loops without Resources gives an empty dictionary, not an error.
PdfNativeSaveValue PdfNativeSaveFile::resourcesOf(PdfNativeSaveValue page) const {
  for (int depth = 0; depth < kInheritanceLimit; ++depth) {
    if (const PdfNativeSaveValue* resources = page.find("Resources")) return resolved(*resources);
    const PdfNativeSaveValue* parent = page.find("Parent");
    if (!parent || !parent->isReference()) break;
    page = object(parent->number).value;
  }
  return PdfNativeSaveValue::dictionary();
}
