// The runner's clipboard channel with the application's clipboard as its
// client, over the host window's messenger.
#include "runner/engine_host_window.h"
#include "support/run_task.h"
#include "toolkit/channel/not_implemented_error.h"
#include "utils/app_engine.h"
#include "utils/clipboard/clipboard.h"
#include "utils/clipboard/clipboard_image_payload.h"
#include "utils/clipboard/clipboard_payload_factory.h"
#include "utils/clipboard/clipboard_text_payload.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

namespace {

using tk::test::run;

// Encodes a plain one-colour image in memory. PNG is lossless and the format has no alpha, so the
// colour can be compared exactly after a round trip.
QByteArray png(QColor color, QSize size = {8, 6}) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Entry function for the host window: it makes the window's engine the one that the
// application-side Clipboard works through.
void attachEngine(tk::Engine* engine) { AppEngine::attach(engine); }

// Works on the real QGuiApplication clipboard and on the static state of Clipboard, both of which
// outlive a single test.
class ClipboardChannelTest : public ::testing::Test {
 protected:
  ClipboardChannelTest() : _window(&attachEngine) { _window.create("test", {0, 0}, {200, 100}); }
  // The body runs before _window is destroyed, so AppEngine lets go of the engine while it still
  // exists. The remembered payload and the clipboard contents are then dropped so that the next
  // test starts empty.
  ~ClipboardChannelTest() override {
    AppEngine::attach(nullptr);
    Clipboard::resetForTesting();
    QGuiApplication::clipboard()->clear();
  }

  // Goes straight to Qt, past Clipboard, so the remembered state is not updated, just as when
  // another application copies. The clipboard takes ownership of the data, so callers must not
  // delete it.
  static void copyElsewhere(QMimeData* data) { QGuiApplication::clipboard()->setMimeData(data); }
  static void copyTextElsewhere(const QString& text) { QGuiApplication::clipboard()->setText(text); }

  EngineHostWindow _window;
};

TEST_F(ClipboardChannelTest, APngOnTheClipboardComesBackByteForByte) {
  auto* data = new QMimeData;
  // These bytes are no valid PNG, so decoding and encoding them again on the way could not give
  // the same result.
  data->setData("image/png", "not decoded, only passed on");
  copyElsewhere(data);
  EXPECT_EQ(run(Clipboard::readSystemImageAsync())->bytes, "not decoded, only passed on");
}

TEST_F(ClipboardChannelTest, TheFirstImageFileOfACopiedListIsRead) {
  QTemporaryDir dir;
  const auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return QUrl::fromLocalFile(file.fileName());
  };
  auto* data = new QMimeData;
  // The file name's last suffix decides, in any letter case: "notes.txt" and "fake.png.txt" both
  // end in txt and are passed over, and "picture.GIF" is taken. Its contents are no complete GIF,
  // so they too must come back unparsed.
  data->setUrls({write("notes.txt", "text"), write("fake.png.txt", "x"), write("picture.GIF", "GIF89a bytes")});
  copyElsewhere(data);
  EXPECT_EQ(run(Clipboard::readSystemImageAsync())->bytes, "GIF89a bytes");
}

TEST_F(ClipboardChannelTest, WritingJunkAnswersFalseAndLeavesTheClipboard) {
  copyTextElsewhere("kept");
  // Calls the channel directly to see the raw replies that the Clipboard functions would otherwise
  // stand in front of.
  const tk::MethodChannel channel("vorazo/clipboard", _window.engine()->messenger());
  EXPECT_EQ(run(channel.invokeMethod("writeImage", tk::ChannelMap{{"bytes", QByteArray("junk")}})),
            tk::ChannelValue(false));
  // Empty bytes, and below no arguments at all, get the same false as undecodable bytes. Only an
  // unknown method raises an error.
  EXPECT_EQ(run(channel.invokeMethod("writeImage", tk::ChannelMap{{"bytes", QByteArray()}})), tk::ChannelValue(false));
  EXPECT_EQ(run(channel.invokeMethod("writeImage")), tk::ChannelValue(false));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
  EXPECT_THROW(run(channel.invokeMethod("paste")), tk::NotImplementedError);
}

TEST_F(ClipboardChannelTest, AWrittenImageReadsBackWithItsPixels) {
  run(Clipboard::writeSystemImageAsync(png(Qt::blue)));
  // The image may be encoded anew on its way through the clipboard, so size and pixels are
  // compared instead of bytes.
  const QImage back = QImage::fromData(run(Clipboard::readSystemImageAsync())->bytes);
  EXPECT_EQ(back.size(), QSize(8, 6));
  EXPECT_EQ(back.pixelColor(3, 3), QColor(Qt::blue));
}

TEST_F(ClipboardChannelTest, WithoutACopyTheSystemImageThenTheSystemTextIsPasted) {
  EXPECT_EQ(run(Clipboard::readPreferredSystemPayloadAsync()), nullptr);
  // The surrounding spaces are trimmed on reading, so "  plain  " arrives as "plain".
  copyTextElsewhere("  plain  ");
  auto text = std::dynamic_pointer_cast<const ClipboardTextPayload>(run(Clipboard::readPreferredSystemPayloadAsync()));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "plain");
  // Setting an image replaces the text, so only the image is left to be found.
  QGuiApplication::clipboard()->setImage(QImage::fromData(png(Qt::red)));
  auto image = std::dynamic_pointer_cast<const ClipboardImagePayload>(run(Clipboard::readPreferredSystemPayloadAsync()));
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->isFromSystem);
  EXPECT_EQ(image->extension, ".png");
}

TEST_F(ClipboardChannelTest, OwnCopiesArePastedUntilAnotherApplicationCopies) {
  const QByteArray picture = png(Qt::green);
  run(Clipboard::writeSystemImageAsync(picture));
  // Passing the same picture along ties the object to the image now on the clipboard. While that
  // image is still there, the read answers null, which tells the caller to paste objectPayload()
  // instead.
  run(Clipboard::setObjectPayloadAsync(std::make_shared<ClipboardTextPayload>("the picture object"), picture));
  EXPECT_EQ(run(Clipboard::readPreferredSystemPayloadAsync()), nullptr);
  // The second read guards against a first one that uses up the remembered state.
  EXPECT_EQ(run(Clipboard::readPreferredSystemPayloadAsync()), nullptr);
  EXPECT_NE(Clipboard::objectPayload(), nullptr);

  // Another colour gives other image bytes, so this no longer counts as the application's own
  // copy.
  QGuiApplication::clipboard()->setImage(QImage::fromData(png(Qt::yellow)));
  EXPECT_NE(std::dynamic_pointer_cast<const ClipboardImagePayload>(run(Clipboard::readPreferredSystemPayloadAsync())),
            nullptr);
}

TEST_F(ClipboardChannelTest, ACopiedSelectionIsPastedAgainAndAgainUntilTheSystemClipboardChanges) {
  // A lasso copy of a picture: its image goes to the system clipboard first.
  const QByteArray picture = png(Qt::darkCyan);
  // The offsets matter below: measured from the selection's origin (10, 10), a picture at (30, 40)
  // ends up at (20, 30).
  const auto placed = TextOrPictureInfo::fromData({.id = "p", .type = EDrawType::picture, .data = "p.png",
                                                   .offsetX = 30, .offsetY = 40});
  run(Clipboard::writeSystemImageAsync(picture));
  run(Clipboard::setObjectPayloadAsync(
      ClipboardPayloadFactory::buildCanvasSelectionPayload({10, 10}, {picture}, {placed}, {}, {}, {}), picture));
  // Taken before the loop to show that pasting leaves the remembered signature as it was. The
  // dereference needs the image copy above to have recorded one.
  const QString signature = *Clipboard::knownSystemImageSignature();

  // Two rounds, because a paste must neither consume the selection nor change its objects, picture
  // bytes or offsets.
  for (int paste = 0; paste < 2; ++paste) {
    EXPECT_EQ(run(Clipboard::readPreferredSystemPayloadAsync()), nullptr);
    const auto selection = std::dynamic_pointer_cast<const ClipboardSelectionPayload>(Clipboard::objectPayload());
    ASSERT_NE(selection, nullptr);
    ASSERT_EQ(selection->drawObjects.size(), 1u);
    EXPECT_EQ(selection->drawObjects[0].toMap(), placed.toMap());
    EXPECT_EQ(selection->drawObjectPictureBytes[0], picture);
    EXPECT_EQ(selection->drawObjectOffsets[0], QPointF(20, 30));
    EXPECT_EQ(Clipboard::knownSystemImageSignature(), signature);
  }

  // Text replaces the image on the system clipboard, so the selection loses its claim and the new
  // text is returned.
  copyTextElsewhere("typed elsewhere");
  const auto text =
      std::dynamic_pointer_cast<const ClipboardTextPayload>(run(Clipboard::readPreferredSystemPayloadAsync()));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "typed elsewhere");
}

TEST_F(ClipboardChannelTest, ACopiedTextBoxWinsUntilOtherTextIsCopied) {
  run(Clipboard::writeSystemTextAsync(" note with spaces "));
  // The third argument names the text that stands for this object on the system clipboard. Reading
  // trims spaces, as seen above with "  plain  ", so the comparison has to recognise the copy in
  // spite of the spaces around it.
  run(Clipboard::setObjectPayloadAsync(std::make_shared<ClipboardTextPayload>("the text box"), std::nullopt,
                                       QString(" note with spaces ")));
  EXPECT_EQ(run(Clipboard::readPreferredSystemPayloadAsync()), nullptr);
  copyTextElsewhere("other text");
  auto text = std::dynamic_pointer_cast<const ClipboardTextPayload>(run(Clipboard::readPreferredSystemPayloadAsync()));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "other text");
}

TEST_F(ClipboardChannelTest, AnImageThatNeverLandsIsRememberedByItsOwnBytes) {
  // With the clipboard empty, the wait for the image can never succeed and runs through to its
  // end.
  QGuiApplication::clipboard()->clear();
  QElapsedTimer timer;
  timer.start();
  run(Clipboard::setObjectPayloadAsync(std::make_shared<ClipboardTextPayload>("x"), QByteArray("own bytes")));
  // Three rounds of 40 ms make 120 ms; the 5 ms taken off allow for timers that fire slightly
  // early, so 115 ms is enough.
  EXPECT_GE(timer.elapsed(), 3 * 40 - 5);
  // With no image to read back, the signature comes from the bytes passed in.
  EXPECT_EQ(Clipboard::knownSystemImageSignature(), Clipboard::_calcBytesSignature("own bytes"));
}

TEST_F(ClipboardChannelTest, ChannelsTheRunnerDoesNotServeAnswerNotImplemented) {
  const tk::MethodChannel update("vorazo/app_update", _window.engine()->messenger());
  // A missing answer surfaces as an exception, so the caller cannot mistake it for an empty
  // result.
  EXPECT_THROW(run(update.invokeMethod("check")), tk::NotImplementedError);
  const tk::MethodChannel screenshot("vorazo/screenshot", _window.engine()->messenger());
  EXPECT_THROW(run(screenshot.invokeMethod("captureWindow")), tk::NotImplementedError)
      << "only the region capture is served";
}

}  // namespace
