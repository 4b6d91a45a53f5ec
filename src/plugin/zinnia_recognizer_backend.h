#pragma once

#include "plugin/recognizer_backend.h"

#include <QString>

#include <map>
#include <memory>

struct zinnia_recognizer_t;

// Recognises with zinnia and the handwriting models of one directory: each
// "<name>.model" beside a "<name>.meta" whose "name = …" line names the
// recogniser. An opened model stays open for the next recognition.
class ZinniaRecognizerBackend : public RecognizerBackend {
 public:
  static constexpr int candidatesPerCharacter = 10;

  // VORAZO_GLYPHWELL_MODEL_DIR when set, else the tegaki models' directory.
  static QString modelDirectory();

  explicit ZinniaRecognizerBackend(QString directory);
  ~ZinniaRecognizerBackend() override;

  QStringList recognizerNames() override;
  std::vector<RecognitionResult> recognize(const RecognitionRequest& request,
                                           const std::optional<QString>& recognizerName) override;
  void prepare(const std::optional<QString>& recognizerName) override;

 private:
  struct Model {
    QString name;
    QString path;
  };
  struct RecognizerDeleter {
    void operator()(zinnia_recognizer_t* recognizer) const;
  };
  using Recognizer = std::unique_ptr<zinnia_recognizer_t, RecognizerDeleter>;

  std::vector<Model> models() const;
  zinnia_recognizer_t& opened(const QString& path);
  // The named recogniser's model, else the first installed one.
  zinnia_recognizer_t& openedRecognizer(const std::optional<QString>& recognizerName);

  QString _directory;
  std::map<QString, Recognizer> _opened;
};
