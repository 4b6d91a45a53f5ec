#pragma once

#include "utils/clipboard/clipboard_payload.h"
#include "utils/clipboard/system_clipboard_image_data.h"

#include <QCoroTask>

#include <memory>
#include <optional>

// The application's own clipboard of copied objects beside the system's: a
// paste recreates the objects themselves, unless something new has landed
// on the system clipboard since the copy, which then wins. Kept in memory
// only. Images go through the runner's "vorazo/clipboard", text through the
// toolkit's clipboard. Texts are compared trimmed.
class Clipboard {
 public:
  using Payload = std::shared_ptr<const ClipboardPayload>;

  static Payload objectPayload();
  static std::optional<QString> knownSystemText();
  static std::optional<QString> knownSystemImageSignature();

  // The payload counts at once, before anything is awaited; then the system
  // clipboard's text and image as they stand after the copy are remembered,
  // and last an equal payload whose strokes carry their points' texts takes
  // its place (unless another was set meanwhile).
  static QCoro::Task<> setObjectPayloadAsync(Payload payload,
                                             std::optional<QByteArray> knownSystemImageBytes = std::nullopt,
                                             std::optional<QString> knownSystemText = std::nullopt);
  // What to paste from the system clipboard; null when the remembered
  // objects are to be pasted, or when there is nothing.
  static QCoro::Task<Payload> readPreferredSystemPayloadAsync();
  static QCoro::Task<std::optional<SystemClipboardImageData>> readSystemImageAsync();
  // Something to paste: the application's own copy, or the system
  // clipboard's text or image.
  static QCoro::Task<bool> hasPasteContentAsync();
  static QCoro::Task<std::optional<QString>> readSystemTextAsync();
  static QCoro::Task<> writeSystemImageAsync(QByteArray bytes);
  static QCoro::Task<> writeSystemTextAsync(QString text);

  // Lower-case hexadecimal SHA-1 of the bytes.
  static QString _calcBytesSignature(const QByteArray& bytes);

  // Forgets the copy, as a new process would.
  static void resetForTesting();

 private:
  static QCoro::Task<std::optional<SystemClipboardImageData>> _safeReadSystemImageAsync();
  static QCoro::Task<std::optional<QString>> _safeReadSystemTextAsync();
  static QCoro::Task<SystemClipboardImageData> _resolveSystemImageSnapshotAfterObjectCopyAsync(QByteArray written);
  static Payload _buildSystemPayload(const std::optional<SystemClipboardImageData>& image,
                                     const std::optional<QString>& text);
};
