/*
 * Finds handwriting models in a directory, opens them through libzinnia and reads a line of
 * strokes with one of them. recognize and prepare both go through openedRecognizer, which lists
 * the directory, picks a model and gets it from opened; that keeps each opened model in _opened
 * under its path, so a prepared model is ready for the next recognition. CharacterSegmentation
 * then splits the line and calls classifyWith for each join it considers.
 */
#include "plugin/zinnia_recognizer_backend.h"

#include "plugin/character_segmentation.h"
#include "plugin/zinnia_functions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

const QString defaultModelDirectory = QStringLiteral("/usr/share/tegaki/models/zinnia");

// Takes the value of the first "name = ..." line, without the blanks around it: "name = Simplified
// Chinese" gives "Simplified Chinese". A file that cannot be read, or has no such line, gives an
// empty name, and models leaves that model out.
QString metaNameOf(const QString& metaPath) {
  QFile meta(metaPath);
  if (!meta.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  static const QRegularExpression nameLine(QStringLiteral("^\\s*name\\s*=\\s*(.*\\S)\\s*$"));
  while (!meta.atEnd()) {
    const auto match = nameLine.match(QString::fromUtf8(meta.readLine()));
    if (match.hasMatch()) return match.captured(1);
  }
  return {};
}

// Expects strokes already scaled into the square box, since the box side is what the library is
// told as width and height. The smart pointers free the character and the result on every way out.
ClassifiedCharacter classifyWith(zinnia_recognizer_t& recognizer, const CharacterStrokes& character) {
  const ZinniaFunctions& library = libzinnia();
  std::unique_ptr<zinnia_character_t, decltype(&zinnia_character_destroy)> written(library.zinnia_character_new(),
                                                                                   library.zinnia_character_destroy);
  library.zinnia_character_set_width(written.get(), CharacterSegmentation::boxSide);
  library.zinnia_character_set_height(written.get(), CharacterSegmentation::boxSide);
  for (std::size_t id = 0; id < character.size(); ++id) {
    for (const RecognitionPoint& point : character[id]) {
      // The stroke's index serves as its id, which keeps the points of one stroke together.
      library.zinnia_character_add(written.get(), id, int(std::lround(point.x)), int(std::lround(point.y)));
    }
  }
  std::unique_ptr<zinnia_result_t, decltype(&zinnia_result_destroy)> result(
      library.zinnia_recognizer_classify(&recognizer, written.get(), ZinniaRecognizerBackend::candidatesPerCharacter),
      library.zinnia_result_destroy);
  ClassifiedCharacter classified;
  // Without candidates the segmentation skips this join and tries others.
  if (!result) return classified;
  for (std::size_t i = 0; i < library.zinnia_result_size(result.get()); ++i) {
    classified.texts << QString::fromUtf8(library.zinnia_result_value(result.get(), i));
  }
  if (!classified.texts.isEmpty()) classified.score = library.zinnia_result_score(result.get(), 0);
  return classified;
}

}  // namespace

void ZinniaRecognizerBackend::RecognizerDeleter::operator()(zinnia_recognizer_t* recognizer) const {
  libzinnia().zinnia_recognizer_destroy(recognizer);
}

// A variable that is set but empty counts as not set.
QString ZinniaRecognizerBackend::modelDirectory() {
  const QString configured = qEnvironmentVariable("VORAZO_GLYPHWELL_MODEL_DIR");
  return configured.isEmpty() ? defaultModelDirectory : configured;
}

ZinniaRecognizerBackend::ZinniaRecognizerBackend(QString directory) : _directory(std::move(directory)) {}

ZinniaRecognizerBackend::~ZinniaRecognizerBackend() = default;

// The directory is read on each call, so models added later are found without a restart. Sorting
// by file name keeps the order stable, and with it the default model. The name of "a.b.model" is
// looked up in "a.b.meta".
std::vector<ZinniaRecognizerBackend::Model> ZinniaRecognizerBackend::models() const {
  std::vector<Model> found;
  const QDir directory(_directory);
  for (const QFileInfo& model : directory.entryInfoList({QStringLiteral("*.model")}, QDir::Files, QDir::Name)) {
    const QString name = metaNameOf(directory.filePath(model.completeBaseName() + QStringLiteral(".meta")));
    if (!name.isEmpty()) found.push_back({name, model.absoluteFilePath()});
  }
  return found;
}

QStringList ZinniaRecognizerBackend::recognizerNames() {
  QStringList names;
  for (const Model& model : models()) names << model.name;
  return names;
}

// The model enters the map only once it is open, so a failed one is freed and tried again on the
// next call. The returned reference is to the object the map entry owns and holds as long as that
// entry stays.
zinnia_recognizer_t& ZinniaRecognizerBackend::opened(const QString& path) {
  auto found = _opened.find(path);
  if (found != _opened.end()) return *found->second;
  Recognizer recognizer(libzinnia().zinnia_recognizer_new());
  if (!libzinnia().zinnia_recognizer_open(recognizer.get(), QFile::encodeName(path).constData())) {
    // The message is put together while the recogniser still exists, since its error text is asked
    // from it.
    throw std::runtime_error("cannot open the handwriting model " + path.toStdString() + ": " +
                             libzinnia().zinnia_recognizer_strerror(recognizer.get()));
  }
  return *_opened.emplace(path, std::move(recognizer)).first->second;
}

zinnia_recognizer_t& ZinniaRecognizerBackend::openedRecognizer(const std::optional<QString>& recognizerName) {
  const std::vector<Model> installed = models();
  if (installed.empty()) throw std::runtime_error("no handwriting model is installed in " + _directory.toStdString());
  auto chosen = std::find_if(installed.begin(), installed.end(),
                             [&](const Model& model) { return recognizerName && model.name == *recognizerName; });
  // No name, or one that is no longer installed, falls back to the first model by file name.
  if (chosen == installed.end()) chosen = installed.begin();
  return opened(chosen->path);
}

// The writing area of the request plays no part: characters are scaled by the height of the line
// itself. The lambda may hold the recogniser by reference because it is only called before this
// returns.
std::vector<RecognitionResult> ZinniaRecognizerBackend::recognize(const RecognitionRequest& request,
                                                                  const std::optional<QString>& recognizerName) {
  zinnia_recognizer_t& recognizer = openedRecognizer(recognizerName);
  return CharacterSegmentation::recognize(
      request.strokes, [&recognizer](const CharacterStrokes& character) { return classifyWith(recognizer, character); });
}

void ZinniaRecognizerBackend::prepare(const std::optional<QString>& recognizerName) { openedRecognizer(recognizerName); }
