/*
 * Adds pages to the active document: a copy of the current template, a blank page, a picture or
 * pages of another PDF. AddPageFlow::runAsync() captures the document, the current page and the
 * command manager in an AddPageRun, which renders the template preview, asks for the kind of page
 * and follows one of three branches. New picture and PDF files are written into the study set's
 * directory first and then recorded through the command manager; when it refuses the insertion,
 * the new file is removed. Dialogs and waits can outlast the host, so its visibility is checked
 * again between steps. Exceptions that reach the entry point become a message.
 */
#include "pages/study/add_page_flow.h"

#include "controllers/document_controller.h"
#include "controllers/pdf_layout_controller.h"
#include "folira/pdfium/pdf_document_pdfium.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_manager.h"
#include "base/registered_controller.h"
#include "pages/study/add_page_dialog.h"
#include "pages/study/add_page_records.h"
#include "pages/study/image_editor_dialog.h"
#include "pages/study/image_editor_session.h"
#include "pages/study/page_edit_target.h"
#include "pages/study/pdf_page_import_password_dialog.h"
#include "pages/study/pdf_page_import_screen.h"
#include "pages/study/pdf_page_import_size.h"
#include "pages/study/pdf_page_import_thumbnails.h"
#include "services/import/device_pdf_picker_service.h"
#include "toolkit/async/off_loop.h"
#include "toolkit/async/outcome.h"
#include "utils/bounded_image_decode.h"
#include "base/stack_trace.h"

#include <QCoroSignal>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <QUuid>

#include <algorithm>
#include <stdexcept>

namespace {

// Limits for the template preview, in pixels and in pixels per point. The scale of 2 applies up to
// a longest side of 1225 points; beyond that the pixel limit takes over.
constexpr int templateLongestSide = 2450;
constexpr double templateMaxScale = 2;
constexpr int pictureQuality = 85;

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

std::runtime_error failure(const QString& text) { return std::runtime_error(text.toStdString()); }

// Fills in only the choosers that the caller left empty, so a single step can be replaced while
// the others keep their standard dialogs.
AddPageFlow::Choosers withDefaults(AddPageFlow::Choosers choosers) {
  if (!choosers.choosePageType) {
    choosers.choosePageType = [](QWidget* parent, QImage image) {
      return AddPageDialog::askAsync(new AddPageDialog(parent, image));
    };
  }
  if (!choosers.pickImage) {
    choosers.pickImage = [](QWidget* parent) -> std::optional<QString> {
      QStringList patterns;
      // The file filter is built from the formats that Qt can read in this installation, as a list
      // of patterns such as *.png separated by spaces.
      for (const QByteArray& format : QImageReader::supportedImageFormats()) patterns << "*." + QString(format);
      const QString file = QFileDialog::getOpenFileName(parent, QStringLiteral("导入图片"), {},
                                                        QStringLiteral("图片 (%1)").arg(patterns.join(' ')));
      return file.isEmpty() ? std::nullopt : std::optional(file);
    };
  }
  if (!choosers.editImage) choosers.editImage = ImageEditorDialog::edit;
  if (!choosers.pickPdf) choosers.pickPdf = [] { return DevicePdfPickerService::instance().pickPdfAsync(); };
  if (!choosers.askPassword) {
    choosers.askPassword = [](QWidget* parent) {
      return PdfPageImportPasswordDialog::askAsync(new PdfPageImportPasswordDialog(parent));
    };
  }
  if (!choosers.showImportScreen) {
    choosers.showImportScreen = [](QWidget* parent, PdfPageImportScreen* screen) -> QCoro::Task<void> {
      const QWidget* window = parent->window();
      // A wide window gets a separate dialog, 760 wide and 80 percent of the display's height, so
      // 864 on a display 1080 high. In a narrower window the screen drops its frame and covers the
      // window exactly.
      if (window->width() >= AddPageFlow::dialogWindowWidth) {
        const QScreen* display = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        screen->resize(760, int(0.8 * (display ? display->size().height() : window->height())));
      } else {
        screen->setWindowFlag(Qt::FramelessWindowHint);
        screen->setGeometry(window->geometry());
      }
      screen->setAttribute(Qt::WA_DeleteOnClose);
      // open() returns at once, so the coroutine waits for finished() instead. With
      // WA_DeleteOnClose set, the caller must not use the screen after this wait.
      screen->open();
      co_await qCoro(static_cast<QDialog*>(screen), &QDialog::finished);
    };
  }
  return choosers;
}

// One run of the flow over the active document.
struct AddPageRun {
  PageEditHost host;
  AddPageFlow::Choosers choosers;
  std::shared_ptr<CommandManager> commands;
  StudySet studySet;
  PageEditTarget target;
  QSizeF pageSize;

  // The place in the document is worked out from the page that was current when the run began, not
  // from the one on view when the insertion happens.
  AddPageRecords records(AddPagePosition position) const {
    return {.document = target.document,
            .pageNumber = insertPageNumber(position, target.currentPage, target.pageCount()),
            .pageSize = pageSize};
  }

  // The current page with its expansions, without its objects and never
  // colour-inverted; at most 2450 pixels on its longest side and twice its
  // size in points.
  QCoro::Task<QImage> renderTemplateAsync() const {
    const PdfPageLayout& layout = target.viewer->layout();
    const int n = target.currentPage;
    const double left = layout.kuotuLeft, right = layout.kuotuRight;
    const double top = layout.topForPage(n), bottom = layout.bottomForPage(n);
    // The region starts at negative coordinates because the expansions lie outside the page's own
    // area: with 100 on the left and 50 on top it begins at (-100, -50), and its size grows by the
    // expansions of both sides.
    const QRectF region(-left, -top, pageSize.width() + left + right, pageSize.height() + top + bottom);
    // A region of 600 by 800 would allow 2450 / 800, about 3.06, and is capped at 2, giving 1200
    // by 1600 pixels. With a longest side of 2000 the scale is 1.225 and that side comes to 2450
    // pixels.
    const double scale = std::min(templateMaxScale, templateLongestSide / std::max(region.width(), region.height()));
    const auto image = co_await target.viewer->renderImage(n, region, false, scale, {}, false);
    if (!image || image->isNull()) throw failure(QStringLiteral("当前页底图生成失败"));
    co_return *image;
  }

  QCoro::Task<void> insertTemplateAsync(const AddPageRequest& request) const {
    // Stays empty for a blank page, and templatePage() receives it in either case.
    std::optional<AddPageTemplate> copied;
    if (request.useCurrentTemplate) {
      const auto layouts = registeredController<PdfLayoutController>();
      const auto exPages = layouts ? layouts->getExPageList(target.document.filePathName) : std::vector<ExPage>{};
      copied = AddPageTemplate::of(*target.currentEntry(), exPages);
    }
    const ExPage page = records(request.position).templatePage(copied);
    if (!co_await commands->commandInsertPageAsync(target.document, target.pageKeys, page, target.currentKey())) {
      host.showMessage(QStringLiteral("添加失败"), QStringLiteral("页面未添加，请重试并查看日志"));
    }
  }

  QCoro::Task<void> insertPictureAsync(const AddPageRequest& request) const {
    // The optional can be dereferenced here because runAsync() takes this branch only when it
    // holds a value.
    if (*request.pictureFromCamera) {
      host.showMessage(QStringLiteral("提示"), QStringLiteral("仅移动端支持拍照"));
      co_return;
    }
    const auto picked = choosers.pickImage(host.pane());
    if (!picked || !host.isShown()) co_return;
    const auto edited = choosers.editImage(host.pane(), *picked);
    if (!edited) co_return;
    // The outcome holds back an exception, so the edited temporary file is deleted after success
    // and failure alike before the error travels on.
    auto outcome = co_await tk::awaitOutcome(_insertEditedPictureAsync(request.position, *edited));
    ImageEditorSession::deleteTemporaryFile(*edited);
    outcome.rethrowIfFailed();
  }

  // The page keeps the picture at full size; a photo is decoded and written
  // off the event loop.
  QCoro::Task<void> _insertEditedPictureAsync(AddPagePosition position, QString edited) const {
    // The path is captured by value because the decoding runs off the event loop. A null result
    // covers both an oversized and an unreadable picture, which the check below tells apart for
    // the message.
    const QImage picture = co_await tk::offLoop([edited] { return bounded_image_decode::decodeFile(edited, true); });
    if (picture.isNull()) {
      host.showMessage(QStringLiteral("提示"), bounded_image_decode::exceedsLimits(edited)
                                                  ? QStringLiteral("图片过大，无法添加页面")
                                                  : QStringLiteral("图片解析失败，无法添加页面"));
      co_return;
    }
    const QString fileName = newUuid() + QStringLiteral(".jpg");
    const QString file = QDir(co_await studySet.directoryAsync()).filePath(fileName);
    // A file that already exists under this name is never overwritten.
    if (QFile::exists(file)) co_return;
    const bool saved = co_await tk::offLoop([picture, file] { return picture.save(file, "JPEG", pictureQuality); });
    if (!saved) throw failure(QStringLiteral("图片写入失败"));
    const ExPage page = records(position).picturePage(fileName, picture.size());
    if (!co_await commands->commandInsertPageAsync(target.document, target.pageKeys, page)) {
      // Without a page that refers to it, the JPEG just written would stay behind in the study
      // set's directory.
      QFile::remove(file);
      host.showMessage(QStringLiteral("添加失败"), QStringLiteral("页面未添加，请重试并查看日志"));
    }
  }

  QCoro::Task<void> importPdfPagesAsync(const AddPageRequest& request) const {
    const auto picked = co_await choosers.pickPdf();
    if (!picked) co_return;
    // Asked again only after a refused password (the engine's rule); the
    // last answer opens the second copy that the import saves from.
    auto remembered = std::make_shared<std::optional<QString>>();
    const auto ask = choosers.askPassword;
    const PageEditHost host = this->host;
    const auto document = co_await PdfDocument::openFile(
        picked->file, [ask, host, remembered]() -> QCoro::Task<std::optional<QString>> {
          // With the host gone there is nothing to show a password dialog on, so the answer is
          // none.
          if (!host.isShown()) co_return std::nullopt;
          *remembered = co_await ask(host.pane());
          // A copy: co_return would move the remembered one out.
          co_return std::optional<QString>(*remembered);
        });
    // From here on this method has to dispose of the opened document, also when it leaves early.
    if (!host.isShown()) {
      co_await document->dispose();
      co_return;
    }
    // The import callback owns copies of the run, the records and the document pointer, so it does
    // not depend on this coroutine's frame. The insert position is settled now, before the user
    // selects pages.
    auto* screen = new PdfPageImportScreen(
        host.pane(), document, picked->displayName,
        [run = *this, records = records(request.position), source = picked->file, document,
         remembered](std::vector<int> pages) {
          return run._importAsync(records, source, document, remembered, std::move(pages));
        });
    // Fetched before the screen is shown, because the standard chooser lets the screen delete
    // itself on closing.
    const auto thumbnails = screen->thumbnails();
    auto shown = co_await tk::awaitOutcome(choosers.showImportScreen(host.pane(), screen));
    // The order matters: thumbnails may still be rendering from the document when the screen
    // closes, so they finish first, then the document is disposed of, and only then is an error
    // from the screen passed on.
    co_await thumbnails->waitForRenderingAsync();
    co_await document->dispose();
    shown.rethrowIfFailed();
  }

  QCoro::Task<void> _importAsync(AddPageRecords records, QString source, std::shared_ptr<PdfDocument> picked,
                                 std::shared_ptr<std::optional<QString>> remembered, std::vector<int> chosen) const {
    const QString fileName = newUuid() + QStringLiteral(".pdf");
    const QString file = QDir(co_await studySet.directoryAsync()).filePath(fileName);
    // Any failure while writing or inserting removes the target file, and the error then goes on
    // to the caller. If the failure came before the file was written, the removal simply finds
    // nothing.
    auto outcome = co_await tk::awaitOutcome(
        _writeAndInsertAsync(std::move(records), source, picked, remembered, std::move(chosen), fileName, file));
    if (!outcome) QFile::remove(file);
    outcome.rethrowIfFailed();
  }

  QCoro::Task<void> _writeAndInsertAsync(AddPageRecords records, QString source, std::shared_ptr<PdfDocument> picked,
                                         std::shared_ptr<std::optional<QString>> remembered, std::vector<int> chosen,
                                         QString fileName, QString file) const {
    std::vector<QSizeF> sizes;
    std::vector<PdfNativePage> output;
    // The chosen page numbers start at 1 and the indexes at 0: choosing 3 and 5 gives output pages
    // 0 and 1 from source pages 2 and 4. The order of the choice becomes the order in the new
    // file.
    for (const int page : chosen) {
      const QSizeF fitted = resolvePdfImportPageSize(picked->pages().at(page - 1)->size(), pageSize.width());
      output.push_back({.pageIndex = int(output.size()), .sourcePageIndex = page - 1,
                        .width = fitted.width(), .height = fitted.height()});
      // The same fitted size goes into the written PDF and into the page records, so the two
      // agree, entry by entry.
      sizes.push_back(fitted);
    }
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) throw failure(QStringLiteral("无法读取 PDF 文件：") + input.errorString());
    // The save works on a second copy opened from the file's bytes, since the picked document
    // still serves the import screen and its thumbnails. An empty provider is passed when no
    // password was remembered.
    const auto copy = co_await PdfDocument::openData(
        input.readAll(), *remembered ? createSimplePasswordProvider(**remembered) : PasswordProvider{});
    auto saved = co_await tk::awaitOutcome(
        std::static_pointer_cast<PdfDocumentPdfium>(copy)->saveWithNativeObjectsAndDispose(file, std::move(output)));
    saved.rethrowIfFailed();
    if (!co_await commands->commandInsertPagesAsync(target.document, target.pageKeys,
                                                    records.importedPages(fileName, sizes))) {
      // Thrown instead of shown as a message, because the exception is what makes _importAsync()
      // remove the new PDF.
      throw failure(QStringLiteral("文档页序已变化或保存失败，请重新选择"));
    }
  }

  QCoro::Task<void> runAsync() const {
    // Rendered before the dialog opens, since the dialog takes the image in its constructor; a
    // failed rendering therefore ends the run before anything is asked.
    const QImage templateImage = co_await renderTemplateAsync();
    if (!host.isShown()) co_return;
    const auto request = co_await choosers.choosePageType(host.pane(), templateImage);
    if (!request || !host.isShown()) co_return;
    // The order of the tests defines the request: importPdf wins, then a picture source that is
    // set, even to false, and what remains is a current or blank template.
    if (request->importPdf) {
      co_await importPdfPagesAsync(*request);
    } else if (request->pictureFromCamera) {
      co_await insertPictureAsync(*request);
    } else {
      co_await insertTemplateAsync(*request);
    }
  }
};

}  // namespace

QCoro::Task<void> AddPageFlow::runAsync(PageEditHost host, Choosers choosers) {
  const auto documents = registeredController<DocumentController>();
  const auto commands = registeredController<CommandManager>();
  const auto target = documents ? PageEditTarget::active(*documents) : std::nullopt;
  // Without a command manager, an active document or at least one page the flow ends without a
  // message.
  if (!commands || !target || target->pageCount() == 0) co_return;
  // The run is a snapshot: the target with its page keys and the page size are taken once, and the
  // later insert commands receive them as they were at this point. A target exists only if
  // documents was found, so using documents here is valid.
  const AddPageRun run{.host = host,
                       .choosers = withDefaults(std::move(choosers)),
                       .commands = commands,
                       .studySet = documents->currentStudySet(),
                       .target = *target,
                       .pageSize = target->currentEntry()->size()};
  // Failures of the three branches and of the preview meet here; a cancelled dialog returns
  // normally and shows nothing.
  auto outcome = co_await tk::awaitOutcome(run.runAsync());
  if (outcome) co_return;
  const QString message = StackTrace::message(outcome.error());
  qDebug().noquote() << QStringLiteral("[PageEdit] add failed: ") + message + '\n' + StackTrace::current();
  host.showMessage(QStringLiteral("添加失败"), QStringLiteral("无法添加页面：") + message);
}
