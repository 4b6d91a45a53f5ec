#include "utils/pdf_ex_paragraph.h"

#include "theme/app_fonts.h"
#include "utils/canvas_night_mode.h"

#include <QGlyphRun>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>
#include <QTextLine>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double defaultFontSize = 16;
constexpr quint32 defaultColor = 0xFF000000;

// The device whose resolution makes one point one unit.
QPaintDevice* referenceDevice() {
  static QImage device = [] {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    const int dotsPerMeter = qRound(72 / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image;
  }();
  return &device;
}

// A layout looks the font of each of its runs up again whenever it shapes or
// draws the run, and each look-up lowercases every family name the font asks
// for, which costs more than the rest of it. Families match regardless of
// case, so names that are lowercase already find the same faces without
// that copy.
QStringList lowercased(QStringList families) {
  for (QString& family : families) family = family.toLower();
  return families;
}

QTextCharFormat formatOf(const TextStyle& style, const QStringList& fallbackFamilies) {
  QTextCharFormat format;
  QFont font;
  if (style.fontFamily) font.setFamilies(lowercased(QStringList{*style.fontFamily} + fallbackFamilies));
  font.setPointSizeF(style.fontSize.value_or(defaultFontSize));
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setStyleStrategy(QFont::PreferAntialias);
  if (style.fontWeight) font.setWeight(QFont::Weight(*style.fontWeight));
  font.setItalic(style.fontStyle == TextStyle::FontStyle::italic);
  const unsigned lines = style.decoration.value_or(TextStyle::noLine);
  font.setUnderline(lines & TextStyle::underline);
  font.setOverline(lines & TextStyle::overline);
  font.setStrikeOut(lines & TextStyle::lineThrough);
  format.setFont(font);
  format.setForeground(QColor::fromRgba(style.color.value_or(defaultColor)));
  // A background that fills nothing would still send every line down the
  // layout's slower drawing path.
  if (style.backgroundColor && qAlpha(*style.backgroundColor) != 0)
    format.setBackground(QColor::fromRgba(*style.backgroundColor));
  return format;
}

// A format costs a font of its own, and a fresh font looks its engine up in
// the font cache again for every run it is used in; an editor lays the same
// few styles out on every key, so formats are made once per style. Per
// thread, as fonts resolve against their thread's font cache.
const QTextCharFormat& cachedFormatOf(const TextStyle& style, const QStringList& fallbackFamilies) {
  struct Entry {
    TextStyle style;
    QStringList fallbackFamilies;
    QTextCharFormat format;
  };
  constexpr std::size_t maxEntries = 64;
  thread_local std::vector<Entry> entries;
  const auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) {
    return entry.style == style && entry.fallbackFamilies == fallbackFamilies;
  });
  if (found != entries.end()) return found->format;
  if (entries.size() == maxEntries) entries.clear();
  return entries.emplace_back(Entry{style, fallbackFamilies, formatOf(style, fallbackFamilies)}).format;
}

// Copied into a string of its final size: an editor lays out thousands of
// characters on a key, and appending them one by one costs as much as
// their formats.
QString textOf(std::span<const StyledCharacter> characters) {
  qsizetype units = 0;
  for (const StyledCharacter& character : characters) units += character.char_.size();
  QString text(units, Qt::Uninitialized);
  QChar* end = text.data();
  for (const StyledCharacter& character : characters)
    end = std::replace_copy(character.char_.cbegin(), character.char_.cend(), end, QChar(u'\n'), QChar(QChar::LineSeparator));
  return text;
}

// The spaces' glyphs of a font: they have no outline and draw nothing, yet
// the raster engine looks each up and blits it like any other, and a
// card's text is a sixth spaces. Per thread, as raw fonts belong to their
// thread's font engines.
const std::vector<quint32>& blankGlyphsOf(const QRawFont& font) {
  constexpr std::size_t maxFonts = 64;
  thread_local std::vector<std::pair<QRawFont, std::vector<quint32>>> fonts;
  const auto found = std::find_if(fonts.begin(), fonts.end(), [&](const auto& known) { return known.first == font; });
  if (found != fonts.end()) return found->second;
  if (fonts.size() == maxFonts) fonts.clear();
  std::vector<quint32> blank;
  for (const quint32 glyph : font.glyphIndexesForString(QStringLiteral(" \u00A0\u3000"))) {
    if (font.boundingRect(glyph).isEmpty() && font.pathForGlyph(glyph).isEmpty()) blank.push_back(glyph);
  }
  return fonts.emplace_back(font, std::move(blank)).second;
}

QGlyphRun withoutBlankGlyphs(const QGlyphRun& glyphs) {
  const std::vector<quint32>& blank = blankGlyphsOf(glyphs.rawFont());
  const QList<quint32> indexes = glyphs.glyphIndexes();
  const QList<QPointF> positions = glyphs.positions();
  QList<quint32> keptIndexes;
  QList<QPointF> keptPositions;
  keptIndexes.reserve(indexes.size());
  keptPositions.reserve(positions.size());
  for (qsizetype i = 0; i < std::min(indexes.size(), positions.size()); ++i) {
    if (std::find(blank.begin(), blank.end(), indexes[i]) != blank.end()) continue;
    keptIndexes.append(indexes[i]);
    keptPositions.append(positions[i]);
  }
  QGlyphRun kept = glyphs;
  kept.setGlyphIndexes(keptIndexes);
  kept.setPositions(keptPositions);
  return kept;
}

}  // namespace

// Drawing a layout looks up every item's font engine and format again on
// each paint; the glyphs drawn straight give the same pixels on a raster
// device without that. Backgrounds and lines under, over or through the
// text are left to the layout.
struct PdfExParagraph::GlyphRuns {
  struct Run {
    QPen pen;
    QGlyphRun glyphs;
  };
  bool drawable = true;
  std::vector<Run> runs;

  GlyphRuns(const QTextLayout& layout, const QList<QTextLayout::FormatRange>& formats) {
    drawable = std::all_of(formats.begin(), formats.end(), [](const QTextLayout::FormatRange& range) {
      const QFont font = range.format.font();
      return !range.format.hasProperty(QTextFormat::BackgroundBrush) && !font.underline() && !font.overline() &&
             !font.strikeOut();
    });
    if (!drawable) return;
    for (int index = 0; index < layout.lineCount(); ++index) {
      const QTextLine line = layout.lineAt(index);
      const int lineEnd = line.textStart() + line.textLength();
      for (const QTextLayout::FormatRange& range : formats) {
        const int from = std::max(range.start, line.textStart());
        const int to = std::min(range.start + range.length, lineEnd);
        if (from >= to) continue;
        // The pen the layout sets for a run of this format.
        const QPen pen(range.format.foreground(), 0);
        for (const QGlyphRun& glyphs : line.glyphRuns(from, to - from)) append(pen, withoutBlankGlyphs(glyphs));
      }
    }
  }

  // Glyphs of one font and colour in a row are drawn in one call.
  void append(const QPen& pen, const QGlyphRun& glyphs) {
    if (glyphs.glyphIndexes().isEmpty()) return;
    if (!runs.empty() && runs.back().pen == pen && runs.back().glyphs.rawFont() == glyphs.rawFont() &&
        runs.back().glyphs.flags() == glyphs.flags()) {
      QGlyphRun& last = runs.back().glyphs;
      last.setGlyphIndexes(last.glyphIndexes() + glyphs.glyphIndexes());
      last.setPositions(last.positions() + glyphs.positions());
      return;
    }
    runs.push_back({pen, glyphs});
  }

  void draw(QPainter& painter, QPointF topLeft, PenAfter penAfter) const {
    // The layout places its lines from the origin cut down to 1/64 units
    // (towards zero, as Qt's fixed-point conversion does); so do the glyphs,
    // or a baseline that falls on half a pixel rounds to the other row.
    const auto toLayoutUnits = [](double value) { return std::trunc(value * 64) / 64; };
    const QPointF origin(toLayoutUnits(topLeft.x()), toLayoutUnits(topLeft.y()));
    const QPen before = painter.pen();
    for (const Run& run : runs) {
      painter.setPen(run.pen);
      painter.drawGlyphRun(origin, run.glyphs);
    }
    if (penAfter == PenAfter::restored) painter.setPen(before);
  }
};

PdfExParagraph::PdfExParagraph(std::span<const StyledCharacter> characters, double width, bool invertCanvasColors,
                               const QStringList& fallbackFamilies, std::optional<double> lineHeight)
    : _layout(textOf(characters), cachedFormatOf({}, {}).font(), referenceDevice()) {
  // Before the first layout, which resolves the fonts.
  AppFonts::ensureTextFontsRegistered();
  // One format per run of equal style: a format per character costs a font
  // each and makes the layout merge them again.
  int start = 0;
  for (auto run = characters.begin(); run != characters.end();) {
    const auto end = std::find_if(run, characters.end(), [&](const StyledCharacter& c) { return !(c.style == run->style); });
    int length = 0;
    for (auto character = run; character != end; ++character) length += static_cast<int>(character->char_.size());
    _formats.append(
        {start, length, cachedFormatOf(CanvasNightMode::invertTextStyle(run->style, invertCanvasColors), fallbackFamilies)});
    start += length;
    run = end;
  }
  _layout.setFormats(_formats);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  _layout.setTextOption(option);
  _layout.setCacheEnabled(true);
  _layout.beginLayout();
  double y = 0;
  for (QTextLine line = _layout.createLine(); line.isValid(); line = _layout.createLine()) {
    line.setLineWidth(std::max(width, 1.0));
    if (!lineHeight) {
      line.setPosition(QPointF(0, y));
      y += line.height();
      continue;
    }
    const double box = *lineHeight * _largestFontSize(line);
    const double glyphs = line.ascent() + line.descent();
    const double above = glyphs > 0 ? (box - line.height()) * line.ascent() / glyphs : 0;
    line.setPosition(QPointF(0, y + above));
    y += box;
  }
  _layout.endLayout();
  _height = y;
}

double PdfExParagraph::_largestFontSize(const QTextLine& line) const {
  const int start = line.textStart();
  const int end = start + line.textLength();
  double largest = 0;
  for (const QTextLayout::FormatRange& range : _formats)
    if (range.start < end && range.start + range.length > start)
      largest = std::max(largest, range.format.font().pointSizeF());
  return largest > 0 ? largest : defaultFontSize;
}

double PdfExParagraph::naturalWidth() const {
  double widest = 0;
  for (int i = 0; i < _layout.lineCount(); ++i) widest = std::max(widest, _layout.lineAt(i).naturalTextWidth());
  return widest;
}

PdfExParagraph::~PdfExParagraph() = default;

void PdfExParagraph::gatherGlyphRuns() const {
  std::call_once(_glyphRunsGathered, [this] { _glyphRuns = std::make_unique<const GlyphRuns>(_layout, _formats); });
}

void PdfExParagraph::paint(QPainter& painter, QPointF topLeft, const QRectF& clip, PenAfter pen) const {
  gatherGlyphRuns();
  const bool raster = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster;
  if (!clip.isEmpty() || !raster || !_glyphRuns->drawable) {
    _layout.draw(&painter, topLeft, {}, clip);
    return;
  }
  _glyphRuns->draw(painter, topLeft, pen);
}

QRectF PdfExParagraph::cursorRect(int position) const {
  const int lineCount = _layout.lineCount();
  if (lineCount == 0) return {};
  QTextLine line = _layout.lineForTextPosition(position);
  if (!line.isValid()) line = _layout.lineAt(lineCount - 1);
  const double x = line.cursorToX(position);
  return {x, line.y(), 0, line.height()};
}

int PdfExParagraph::positionAt(QPointF point) const {
  for (int index = 0; index < _layout.lineCount(); ++index) {
    const QTextLine line = _layout.lineAt(index);
    if (point.y() < line.y() + line.height() || index == _layout.lineCount() - 1)
      return line.xToCursor(point.x(), QTextLine::CursorBetweenCharacters);
  }
  return 0;
}
