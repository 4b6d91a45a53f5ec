/*
 * Checks how dropped paths are filtered and which listener gets them. A method channel on the same
 * messenger as the service plays the sending side: drop() invokes onFilesDropped and waits for the
 * answer, so the results can be checked on the next line. The service keeps the supported files
 * that exist and hands them to the listener registered last. Listeners are known by ids that count
 * up from 1, and a WindowsPdfDropListener ties its registration to the life of an owning QObject.
 */
#include "services/import/supported_import_file.h"
#include "services/import/windows_pdf_drop_listener.h"
#include "services/import/windows_pdf_drop_service.h"
#include "support/run_task.h"
#include "toolkit/channel/binary_messenger.h"
#include "toolkit/channel/method_channel.h"
#include "toolkit/channel/not_implemented_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

using tk::ChannelList;
using tk::ChannelValue;

TEST(SupportedImportFileTest, PdfAndOfficeExtensionsInAnyCase) {
  struct Case {
    QString name;
    std::optional<SupportedImportFileType> type;
  };
  // The last part of the path decides, after a closing slash or backslash is dropped: "dir.pdf/"
  // is a PDF, but "a.pdf/.." ends in ".." and is nothing. A name needs something before its dot,
  // so ".pdf" fails, and only the last extension counts, so "archive.pdf.zip" fails too.
  for (const Case& c : {Case{"讲义.pdf", SupportedImportFileType::pdf}, Case{"/a/b/SCAN.PDF", SupportedImportFileType::pdf},
                        Case{"报告.Docx", SupportedImportFileType::docx}, Case{"x.doc", SupportedImportFileType::doc},
                        Case{"slides.PPT", SupportedImportFileType::ppt}, Case{"s.pptx", SupportedImportFileType::pptx},
                        Case{"讲义.TXT", std::nullopt}, Case{"pdf", std::nullopt}, Case{"", std::nullopt},
                        Case{".pdf", std::nullopt}, Case{"/a/.pdf", std::nullopt}, Case{"archive.pdf.zip", std::nullopt},
                        Case{"deck.PpTx", SupportedImportFileType::pptx}, Case{"dir.pdf/", SupportedImportFileType::pdf},
                        Case{"C:\\课\\讲义.pdf\\", SupportedImportFileType::pdf}, Case{"..", std::nullopt},
                        Case{"a.pdf/..", std::nullopt}, Case{"notes.", std::nullopt},
                        Case{"x.pdf/notes", std::nullopt}}) {
    EXPECT_EQ(SupportedImportFile::fromName(c.name), c.type) << c.name.toStdString();
  }
}

class WindowsPdfDropServiceTest : public ::testing::Test {
 protected:
  WindowsPdfDropServiceTest() { service->initialize(messenger); }

  QString file(const QString& name) {
    const QString path = folder.filePath(name);
    QFile created(path);
    created.open(QIODevice::WriteOnly);
    return path;
  }

  void drop(ChannelList paths) { tk::test::run(runner.invokeMethod("onFilesDropped", ChannelValue(std::move(paths)))); }

  // Each listener notes what it received in its own slot.
  WindowsPdfDropService::Listener noting(QStringList& received) {
    // The list is captured by reference and must outlive each drop sent while this listener is
    // registered.
    return [&received](QStringList files) -> QCoro::Task<> {
      received += files;
      co_return;
    };
  }

  QTemporaryDir folder;
  tk::BinaryMessenger messenger;
  std::unique_ptr<WindowsPdfDropService> service = std::make_unique<WindowsPdfDropService>();
  tk::MethodChannel runner{QStringLiteral("vorazo/windows_pdf_drop"), messenger};
};

TEST_F(WindowsPdfDropServiceTest, OnlySupportedFilesThatExistReachTheListenerTrimmedAndInOrder) {
  QStringList received;
  service->registerListener(noting(received));
  const QString pdf = file("讲义.pdf");
  const QString docx = file("报告.DOCX");
  // Of six entries two remain: the padded path is trimmed, while the text file, the missing file,
  // the null and the number are passed over without stopping the rest.
  drop({"  " + pdf + " ", file("notes.txt"), folder.filePath("gone.pdf"), ChannelValue(), qint64(3), docx});
  EXPECT_EQ(received, (QStringList{pdf, docx}));

  drop({file("only.txt")});
  EXPECT_EQ(received.size(), 2);
}

TEST_F(WindowsPdfDropServiceTest, TheNewestListenerReceivesUntilItGoes) {
  QStringList home, workspace;
  const int homeId = service->registerListener(noting(home));
  EXPECT_EQ(homeId, 1);
  const QString pdf = file("a.pdf");
  {
    QObject page;
    // The listener goes with page at the end of the block, and its registration with it, so the
    // next drop reaches home again.
    auto* listener = new WindowsPdfDropListener(noting(workspace), &page, *service);
    EXPECT_EQ(listener->id(), 2);
    drop({pdf});
  }
  drop({pdf});
  EXPECT_EQ(home, QStringList{pdf});
  EXPECT_EQ(workspace, QStringList{pdf});
  // An id that was never given out is ignored and leaves the home listener registered.
  service->unregisterListener(42);
  service->unregisterListener(homeId);
  drop({pdf});
  EXPECT_EQ(home.size(), 1);
  // Ids are not used again: 1 and 2 are both free by now, yet the next one is 3.
  EXPECT_EQ(service->registerListener(noting(home)), 3);
}

TEST_F(WindowsPdfDropServiceTest, OtherMethodsAreNotServedAndSayWhich) {
  EXPECT_THROW(tk::test::run(runner.invokeMethod("onFilesHovered", ChannelList{})), tk::NotImplementedError);
  // The handler is called directly here to check the exact message, which names the refused
  // method.
  EXPECT_THAT([&] { tk::test::run(service->_handleNativeCallAsync("onFilesHovered", ChannelList{})); },
              testing::ThrowsMessage<tk::NotImplementedError>(testing::StrEq("未实现 Windows 拖放方法：onFilesHovered")));
}

TEST_F(WindowsPdfDropServiceTest, AnArgumentThatIsNoListIsTakenAndCallsNoListener) {
  QStringList received;
  service->registerListener(noting(received));
  const QString pdf = file("a.pdf");
  // The string and the map hold the path of a real PDF, so it is the shape of the argument that
  // keeps it from the listener. The call still succeeds with a null result.
  for (const ChannelValue& argument : {ChannelValue(pdf), ChannelValue(), ChannelValue(tk::ChannelMap{{"path", pdf}})})
    EXPECT_TRUE(tk::test::run(runner.invokeMethod("onFilesDropped", argument)).isNull());
  drop({ChannelValue(), "", "  "});
  EXPECT_TRUE(received.isEmpty());
}

}  // namespace
