/*
 * Holds the last copied objects in process-wide state, together with the text and image signature
 * the system clipboard had after that copy. setObjectPayloadAsync records them, and
 * readPreferredSystemPayloadAsync compares them with a fresh reading to tell whether something
 * newer has landed. An image meant for the system clipboard has to be written before
 * setObjectPayloadAsync, or the application's own image would later look new. The state can change
 * while a coroutine waits.
 */
#include "utils/clipboard/clipboard.h"

#include "toolkit/channel/method_channel.h"
#include "toolkit/channel/platform_exception.h"
#include "utils/app_engine.h"
#include "utils/clipboard/clipboard_encoded_strokes.h"
#include "utils/clipboard/clipboard_image_payload.h"
#include "utils/clipboard/clipboard_text_payload.h"

#include <QClipboard>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDebug>
#include <QGuiApplication>

#include <chrono>

namespace {

struct State {
  Clipboard::Payload objectPayload;
  std::optional<QString> knownSystemText;
  std::optional<QString> knownSystemImageSignature;
};

// Created on first use, so it does not depend on the order in which globals are initialised.
State& state() {
  static State current;
  return current;
}

// The delay follows each failed read, the last one too, so an image that never appears costs about
// 3 * 40 = 120 ms on top of the reads.
constexpr int kSnapshotAttempts = 3;
constexpr std::chrono::milliseconds kSnapshotRetryDelay{40};

tk::MethodChannel clipboardChannel() {
  return tk::MethodChannel(QStringLiteral("vorazo/clipboard"), AppEngine::instance().messenger());
}

std::optional<QString> nonEmptyTrimmed(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

}  // namespace

Clipboard::Payload Clipboard::objectPayload() { return state().objectPayload; }

std::optional<QString> Clipboard::knownSystemText() { return state().knownSystemText; }

std::optional<QString> Clipboard::knownSystemImageSignature() { return state().knownSystemImageSignature; }

void Clipboard::resetForTesting() { state() = State(); }

QString Clipboard::_calcBytesSignature(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// An answer that is not a byte array, or an empty one, counts as no image. A PlatformException
// from the channel reaches the caller; _safeReadSystemImageAsync is the variant that absorbs it.
QCoro::Task<std::optional<SystemClipboardImageData>> Clipboard::readSystemImageAsync() {
  const tk::ChannelValue answer = co_await clipboardChannel().invokeMethod(QStringLiteral("readImage"));
  const QByteArray* bytes = answer.getIf<QByteArray>();
  if (bytes == nullptr || bytes->isEmpty()) co_return std::nullopt;
  co_return SystemClipboardImageData{*bytes};
}

QCoro::Task<bool> Clipboard::hasPasteContentAsync() {
  if (co_await readPreferredSystemPayloadAsync()) co_return true;
  // A null preferred payload can also mean that the application's own copy wins, so that copy is
  // checked separately.
  if (objectPayload()) co_return true;
  const auto text = co_await readSystemTextAsync();
  if (text && !text->trimmed().isEmpty()) co_return true;
  co_return (co_await readSystemImageAsync()).has_value();
}

QCoro::Task<std::optional<QString>> Clipboard::readSystemTextAsync() {
  co_return nonEmptyTrimmed(QGuiApplication::clipboard()->text());
}

QCoro::Task<> Clipboard::writeSystemImageAsync(QByteArray bytes) {
  // The runner answers whether the image landed; what the clipboard holds
  // afterwards is read back where it matters.
  co_await clipboardChannel().invokeMethod(QStringLiteral("writeImage"),
                                           tk::ChannelMap{{"bytes", bytes}, {"preferredExtension", ".png"}});
}

QCoro::Task<> Clipboard::writeSystemTextAsync(QString text) {
  QGuiApplication::clipboard()->setText(text);
  co_return;
}

// Turns a failed channel call into "no image", so that a copy or paste can go on with text or
// objects. Other exceptions still pass through.
QCoro::Task<std::optional<SystemClipboardImageData>> Clipboard::_safeReadSystemImageAsync() {
  std::optional<SystemClipboardImageData> image;
  try {
    image = co_await readSystemImageAsync();
  } catch (const tk::PlatformException&) {
    image.reset();
  }
  co_return image;
}

QCoro::Task<std::optional<QString>> Clipboard::_safeReadSystemTextAsync() { return readSystemTextAsync(); }

QCoro::Task<SystemClipboardImageData> Clipboard::_resolveSystemImageSnapshotAfterObjectCopyAsync(QByteArray written) {
  // The system clipboard re-encodes what was written: read it back.
  for (int attempt = 0; attempt < kSnapshotAttempts; ++attempt) {
    if (std::optional<SystemClipboardImageData> image = co_await _safeReadSystemImageAsync()) co_return *image;
    co_await QCoro::sleepFor(kSnapshotRetryDelay);
  }
  // With nothing read back, the bytes as written have to do; their signature matches later only if
  // the system returns them unchanged.
  co_return SystemClipboardImageData{written};
}

QCoro::Task<> Clipboard::setObjectPayloadAsync(Payload payload, std::optional<QByteArray> knownSystemImageBytes,
                                               std::optional<QString> knownSystemText) {
  state().objectPayload = payload;
  // A given text is trimmed just as readSystemTextAsync trims what it reads, so the later
  // comparison sees the same form on both sides: " a " is remembered as "a", blank text as none.
  const std::optional<QString> text =
      knownSystemText ? nonEmptyTrimmed(*knownSystemText) : co_await _safeReadSystemTextAsync();
  std::optional<SystemClipboardImageData> snapshot;
  if (knownSystemImageBytes) {
    snapshot = co_await _resolveSystemImageSnapshotAfterObjectCopyAsync(*knownSystemImageBytes);
  } else {
    snapshot = co_await _safeReadSystemImageAsync();
  }
  state().knownSystemText = text;
  // No image clears the signature left by an earlier copy, so an image that turns up later counts
  // as new.
  state().knownSystemImageSignature =
      snapshot ? std::optional<QString>(_calcBytesSignature(snapshot->bytes)) : std::nullopt;
  // The payload serves a paste at once; its strokes' texts, encoded on a
  // worker meanwhile, take its place unless another copy did.
  const Payload encoded = co_await clipboard_encoded_strokes::encodedAsync(payload);
  // Shared pointers compare by address, so another payload object set during the encoding stays,
  // even if its contents are equal.
  if (encoded && state().objectPayload == payload) state().objectPayload = encoded;
}

Clipboard::Payload Clipboard::_buildSystemPayload(const std::optional<SystemClipboardImageData>& image,
                                                  const std::optional<QString>& text) {
  // The image goes first; text that lies beside it is not offered.
  if (image) return std::make_shared<ClipboardImagePayload>(image->bytes, QStringLiteral(".png"), true);
  if (text) return std::make_shared<ClipboardTextPayload>(*text);
  return nullptr;
}

QCoro::Task<Clipboard::Payload> Clipboard::readPreferredSystemPayloadAsync() {
  const std::optional<SystemClipboardImageData> image = co_await _safeReadSystemImageAsync();
  const std::optional<QString> text = co_await _safeReadSystemTextAsync();
  if (!state().objectPayload) co_return _buildSystemPayload(image, text);
  // A value compared with an empty optional is unequal, so an image also counts as new when none
  // was remembered. One that has since vanished does not count as news, and the objects still win.
  // The text below follows the same rule.
  if (image && _calcBytesSignature(image->bytes) != state().knownSystemImageSignature) {
    qDebug().noquote() << QStringLiteral("剪贴板优先使用系统图片内容");
    co_return _buildSystemPayload(image, std::nullopt);
  }
  if (text && *text != state().knownSystemText) {
    qDebug().noquote() << QStringLiteral("剪贴板优先使用系统文本内容");
    co_return _buildSystemPayload(std::nullopt, text);
  }
  co_return Payload();
}
