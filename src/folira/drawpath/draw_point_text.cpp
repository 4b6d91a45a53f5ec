/*
 * Converts stroke points to and from their JSON text. The encode functions share encodeEach() and
 * appendPoint(), so their output has one form whatever the source. Decoding first tries
 * FastPointReader in a single pass; if that declines, decodeGenerally() starts again from the
 * beginning of the text and alone decides whether it is an error. No state outlives a call.
 */
#include "folira/drawpath/draw_point_text.h"

#include "toolkit/json/json_text_cursor.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace {

// Shortest round-trip form, with a fraction for whole numbers (20.0) as
// every real of a map form; JSON has no NaN or infinity, so those are null.
void appendNumber(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308, so
  // the conversion cannot run out of room and its error code needs no check.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  out += text;
  // 20 becomes 20.0, while 0.5 and 1e+20 already read as reals and stay as they are.
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

// A value written as null does not come back as it was: DrawPoint::fromMap reads a null x or y as
// 0 and a null pressure as 0.5.
void appendPoint(std::string& out, double x, double y, double pressure) {
  out += "{\"x\":";
  appendNumber(out, x);
  out += ",\"y\":";
  appendNumber(out, y);
  out += ",\"pressure\":";
  appendNumber(out, pressure);
  out += '}';
}

// Only a reservation. Keys, braces and the separating comma take 24 bytes, which leaves 40 for
// three numbers; longer ones just make the string grow.
constexpr std::size_t kBytesPerPoint = 64;

// The text of count points; appendAt(out, index) writes one of them.
template <typename Append>
std::string encodeEach(std::size_t count, Append appendAt) {
  std::string out;
  out.reserve(2 + count * kBytesPerPoint);
  out += '[';
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    appendAt(out, i);
  }
  out += ']';
  return out;
}

// What a point without "pressure" stands for, as DrawPoint::fromMap reads it.
constexpr double kMissingPressure = 0.5;

// Reads the usual shape of the text; gives nothing as soon as anything
// else turns up (escapes, other keys, nulls, nesting), which the general
// parser then reads or refuses.
class FastPointReader {
 public:
  // Good for one read(): the cursor only moves forward and is not put back when the reader
  // declines.
  explicit FastPointReader(std::string_view text) : _text(text) {}

  std::optional<std::vector<StrokePoint>> read() {
    std::vector<StrokePoint> points;
    skipSpace();
    if (!take('[')) return std::nullopt;
    skipSpace();
    // The empty list is handled apart because the loop demands a point after each comma. A
    // trailing comma, as in [{"x":1},], therefore makes the reader decline.
    if (!take(']')) {
      do {
        skipSpace();
        auto point = readPoint();
        if (!point) return std::nullopt;
        points.push_back(*point);
        skipSpace();
      } while (take(','));
      if (!take(']')) return std::nullopt;
    }
    skipSpace();
    // Anything but space after the closing bracket makes the reader decline, even though all
    // points were read.
    if (!_text.atEnd()) return std::nullopt;
    return points;
  }

 private:
  std::optional<StrokePoint> readPoint() {
    if (!take('{')) return std::nullopt;
    // Set before any key is read, so an object without "pressure", even an empty one, ends up with
    // 0.5.
    StrokePoint point{.pressure = kMissingPressure};
    skipSpace();
    if (take('}')) return point;
    do {
      skipSpace();
      // Points into the point being built, so a key that occurs twice overwrites its earlier
      // value.
      double* field = readKey(point);
      if (!field) return std::nullopt;
      skipSpace();
      if (!take(':')) return std::nullopt;
      skipSpace();
      auto number = readNumber();
      if (!number) return std::nullopt;
      *field = *number;
      skipSpace();
    } while (take(','));
    if (!take('}')) return std::nullopt;
    return point;
  }

  double* readKey(StrokePoint& point) {
    if (!take('"')) return nullptr;
    // Stopping at a backslash makes the next take('"') fail, so a key written with escapes goes to
    // the general parser instead of being compared raw.
    const std::string_view key = _text.takeWhile([](char c) { return c != '"' && c != '\\'; });
    if (!take('"')) return nullptr;
    if (key == "x") return &point.x;
    if (key == "y") return &point.y;
    if (key == "pressure") return &point.pressure;
    return nullptr;
  }

  std::optional<double> readNumber() {
    const auto token = _text.takeNumber();
    if (!token) return std::nullopt;
    double value = 0.0;
    const char* end = token->text.data() + token->text.size();
    const auto result = std::from_chars(token->text.data(), end, value);
    // The whole token must convert. A number outside the range of a double, such as 1e999, is
    // declined here rather than stored as something else.
    if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
    return value;
  }

  bool take(char c) { return _text.take(c); }
  void skipSpace() { _text.skipSpace(); }

  tk::json::TextCursor _text;
};

// Points of any type with x, y and pressure.
template <typename Points>
std::string encodePoints(const Points& points) {
  return encodeEach(points.size(), [&](std::string& out, std::size_t i) {
    appendPoint(out, points[i].x, points[i].y, points[i].pressure);
  });
}

std::vector<StrokePoint> decodeGenerally(std::string_view text) {
  const tk::Json list = tk::json::parse(text);
  // The message quotes at most 80 bytes, since the text may run to megabytes.
  if (!list.is_array()) throw tk::JsonError("points are not a list: " + std::string(text.substr(0, 80)));
  std::vector<StrokePoint> points;
  points.reserve(list.size());
  for (const auto& element : list) {
    const DrawPoint point = DrawPoint::fromMap(element);
    points.push_back({point.x, point.y, point.pressure});
  }
  return points;
}

std::vector<StrokePoint> decodeSamples(std::string_view text) {
  // Declining is not an error: [{"x":1,"pressure":null}] stops the fast reader at the null, and
  // the general path then reads the pressure as 0.5.
  if (auto points = FastPointReader(text).read()) return std::move(*points);
  return decodeGenerally(text);
}

}  // namespace

std::string DrawPointText::encode(std::span<const DrawPoint> points) { return encodePoints(points); }

std::string DrawPointText::encode(const StrokePointList& list) { return encodePoints(list.points()); }

std::string DrawPointText::encodeSamples(std::span<const double> samples) {
  // Counts whole triples only: seven values give two points and the seventh is not written.
  return encodeEach(samples.size() / 3, [&](std::string& out, std::size_t i) {
    appendPoint(out, samples[3 * i], samples[3 * i + 1], samples[3 * i + 2]);
  });
}

std::vector<DrawPoint> DrawPointText::decode(std::string_view text) {
  const std::vector<StrokePoint> samples = decodeSamples(text);
  std::vector<DrawPoint> points;
  points.reserve(samples.size());
  for (const StrokePoint& sample : samples) points.push_back({sample.x, sample.y, sample.pressure});
  return points;
}

std::shared_ptr<StrokePointList> DrawPointText::decodeList(std::string_view text) {
  return StrokePointList::make(decodeSamples(text));
}
