/*
 * Turns strokes into text one written line at a time. recognizeAsync awaits the shared capability
 * query, sorts the strokes and splits them into lines, and sends each line down _lineChain, which
 * overlapping calls share. The texts chosen are joined with line breaks and checked as a whole. A
 * platform error from the query, a missing recogniser or an unusable text gives an empty text with
 * a message, while a line that fails just drops out of the result.
 */
#include "controllers/beautified_handwriting_recognition_service_impl.h"

#include "services/handwriting/beautified_handwriting_recognition_text.h"
#include "services/handwriting/beautified_handwriting_stroke_geometry.h"
#include "services/handwriting/glyphwell_line_request.h"
#include "toolkit/async/error_router.h"
#include "toolkit/async/next_loop_turn.h"
#include "toolkit/channel/platform_exception.h"

#include <QDebug>

namespace {

using Geometry = BeautifiedHandwritingStrokeGeometry;
using Text = BeautifiedHandwritingRecognitionText;

QString describe(const tk::PlatformException& error) {
  return error.code() + QStringLiteral(": ") + error.message().value_or(QString());
}

QString candidatesLine(const GlyphwellLineRequest& request, const std::vector<GlyphwellCandidate>& candidates) {
  QStringList shown;
  for (const auto& c : candidates) {
    shown << QStringLiteral("[word=%1, rank=%2] %3(score=n/a)").arg(c.wordIndex).arg(c.rank).arg(c.recognizedText);
  }
  return QStringLiteral("Windows Ink candidates: strokes=%1, area=%2x%3, count=%4, %5")
      .arg(request.strokes.size())
      .arg(request.writingArea.width(), 0, 'f', 1)
      .arg(request.writingArea.height(), 0, 'f', 1)
      .arg(candidates.size())
      .arg(shown.join(QStringLiteral(" | ")));
}

QString lineSizes(const std::vector<DrawPathList>& lines) {
  QStringList sizes;
  for (const auto& line : lines) sizes << QString::number(line.size());
  return QStringLiteral("[") + sizes.join(QStringLiteral(", ")) + QStringLiteral("]");
}

}  // namespace

QCoro::Task<GlyphwellCapabilities> BeautifiedHandwritingRecognitionServiceImpl::_getWindowsCapabilitiesAsync() {
  const auto self = shared_from_this();
  if (!_capabilities) {
    _capabilities.emplace(Glyphwell::getCapabilities());
    ++_capabilityQueries;
  }
  // The wait runs on a local copy, because closeAsync may empty _capabilities while this is
  // suspended.
  const tk::SharedTask<GlyphwellCapabilities> capabilities = *_capabilities;
  // The number tells this query from a later one: if query 1 fails after closeAsync and a new
  // caller has started query 2, the numbers differ and the newer task stays in place.
  const quint64 query = _capabilityQueries;
  try {
    co_return co_await capabilities;
  } catch (...) {
    // A failed query is forgotten, so that the next use asks again instead
    // of reporting one passing failure for the whole session.
    if (query == _capabilityQueries) _capabilities.reset();
    throw;
  }
}

QCoro::Task<void> BeautifiedHandwritingRecognitionServiceImpl::prewarmAsync() {
  const auto self = shared_from_this();
  co_await _getWindowsCapabilitiesAsync();
}

QCoro::Task<void> BeautifiedHandwritingRecognitionServiceImpl::closeAsync() {
  _capabilities.reset();
  co_return;
}

QCoro::Task<BeautifiedHandwritingRecognitionResult> BeautifiedHandwritingRecognitionServiceImpl::recognizeAsync(
    DrawPathList strokes) {
  const auto self = shared_from_this();
  if (strokes.empty()) co_return {};
  GlyphwellCapabilities capabilities;
  try {
    capabilities = co_await _getWindowsCapabilitiesAsync();
  } catch (const tk::PlatformException& error) {
    qWarning().noquote() << QStringLiteral("Windows Ink Analyzer 能力检查失败: ") + describe(error);
    co_return {.text = {}, .message = initFailedMessage};
  }
  if (!capabilities.supported) co_return {.text = {}, .message = capabilities.unavailableReason.value_or(notInstalledMessage)};
  // Gives the event loop a turn before the sorting and splitting, which run without a pause.
  co_await tk::NextLoopTurn();
  const std::vector<DrawPathList> lines = Geometry::_splitPathsIntoLines(Geometry::_sortPathsForRecognition(strokes));
  qInfo().noquote() << QStringLiteral("Windows Ink input: strokes=%1, groups=%2").arg(strokes.size()).arg(lineSizes(lines));
  QStringList texts;
  for (const DrawPathList& line : lines) {
    // Awaiting the lines one by one keeps the texts in line order; a line without text leaves no
    // blank row.
    const QString text = co_await _recognizeWindowsLineAsync(Geometry::_sortLinePathsBySpatialCharacterClusters(line));
    if (!text.isEmpty()) texts << text;
  }
  const QString joined = texts.join(QLatin1Char('\n')).trimmed();
  if (!Text::_isUsableRecognitionText(joined)) co_return {.text = {}, .message = unusableMessage};
  // The count is of the groups found, not of the texts: two groups of which one gave text still
  // get linesKeptMessage.
  co_return {.text = joined, .message = lines.size() <= 1 ? oneLineMessage : linesKeptMessage};
}

QCoro::Task<QString> BeautifiedHandwritingRecognitionServiceImpl::_recognizeWindowsLineAsync(DrawPathList line) {
  const auto self = shared_from_this();
  // One line is recognised at a time, but the lines of two overlapping calls may alternate on the
  // chain. The lambda holds its own copy of the line until its turn comes.
  co_return co_await _lineChain.run([this, line]() { return _recognizeWindowsLineInternalAsync(line); });
}

QCoro::Task<QString> BeautifiedHandwritingRecognitionServiceImpl::_recognizeWindowsLineInternalAsync(DrawPathList line) {
  const auto self = shared_from_this();
  const GlyphwellLineRequest request = GlyphwellLineRequest::fromLine(line);
  if (request.strokes.empty()) co_return QString();
  std::vector<GlyphwellCandidate> candidates;
  try {
    candidates =
        co_await Glyphwell::recognize(request.strokes, request.writingArea.width(), request.writingArea.height());
  } catch (const tk::PlatformException& error) {
    qWarning().noquote() << QStringLiteral("Windows Ink Analyzer 识别失败: ") + describe(error);
    co_return QString();
  } catch (...) {
    // Any other failure also counts as a line without text, so that the remaining lines are still
    // tried.
    qWarning().noquote() << QStringLiteral("Windows Ink Analyzer 识别失败: ") +
                                tk::ErrorRouter::describe(std::current_exception());
    co_return QString();
  }
  qInfo().noquote() << candidatesLine(request, candidates);
  if (candidates.empty()) co_return QString();
  QStringList texts;
  for (const auto& c : candidates) texts << c.recognizedText;
  // The comma check, which also gets the strokes, takes precedence. After it the first meaningful
  // or punctuation text wins in the order received; rank is only logged.
  if (auto comma = Text::_selectCommaCandidateFromTexts(texts, line)) co_return *comma;
  for (const QString& text : texts) {
    if (Text::_isMeaningfulRecognitionText(text) || Text::_isSupportedPunctuationText(text)) co_return text.trimmed();
  }
  // No text passed, so the first is used after comma correction; front() is valid because an empty
  // list has returned above.
  co_return Text::_normalizeCommaMisrecognition(texts.front().trimmed(), line);
}
