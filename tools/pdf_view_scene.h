/*
 * Builds a throwaway workspace and drives a real page view over it. Constructing a Scene points
 * the DataDir setting at a temporary folder, writes the PDF and pictures there, then creates,
 * fills and registers the controllers, running each async step to its end through wait(). show()
 * makes the viewer controller and the view; shoot() and settle() work on that controller, so they
 * need a show() first. The setting, DBHelper::instance() and the container are shared by the whole
 * process, so two scenes alive at once would overwrite each other's state. The destructor undoes
 * the registrations and closes the database before the folder is deleted.
 */
#pragma once

// A study set in a temporary data directory: one real PDF and, on its first
// page, strokes, text boxes, pictures and tapes stored in its note.db, with
// the controllers of a workspace registered over it. Used by the
// pdf_view_demo tool, the page view's tests and its benchmark.
#include "pdf_viewer_shot.h"

#include "controllers/draw_controller.h"
#include "controllers/draw_object_controller_impl.h"
#include "controllers/pdf_layout_controller.h"
#include "controllers/pdf_tool_controller.h"
#include "controllers/hyper_link_controller_impl.h"
#include "controllers/ruler_controller_impl.h"
#include "controllers/tape_controller_impl.h"
#include "database/db_helper.h"
#include "database/repos/tape_repos.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/study/pdf_view.h"
#include "pages/study/state_machine/tool_base.h"
#include "theme/app_theme.h"
#include "toolkit/di/container.h"
#include "toolkit/sqlite/sqlite_worker.h"
#include "base/app_paths.h"
#include "utils/pdf_ex_image_cache.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>

namespace pdf_view_scene {

// Callers name just the fields they change, as in {.ruler = true}. Designated initialisers must
// follow the order of declaration, so moving a field can stop a caller from compiling.
struct Content {
  int strokes = 24;
  // Text boxes and pictures besides the first text box and picture.
  int extraObjects = 0;
  // Distinct picture files the pictures share.
  int pictureFiles = 1;
  // Applies to picture-0; the extra pictures are stored unlocked.
  bool lockedPicture = false;
  // The ruler shown over the view.
  bool ruler = false;
  // Pages of the PDF.
  int pages = 3;
  // Pages from page 1 on that are written full of handwriting, each with
  // this many pen strokes (the fountain ink a pen writes).
  int handwrittenPages = 0;
  // Has no effect while handwrittenPages is 0, and handwrittenPages adds no strokes while this is
  // 0: set both.
  int strokesPerHandwrittenPage = 0;
};

// Blocks the caller in a nested event loop until the task finishes, so timers and posted events
// may run meanwhile. An exception thrown in the task comes out here. It also serves tasks of void,
// since a void expression may be returned.
template <typename T>
T wait(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

using pdf_viewer_shot::waitUntil;

class Scene {
 public:
  // Both the PDF's name in the folder and the key that strokes, objects, tapes and links are
  // stored under. settings() hands the same value to the view.
  static inline const QString filePathName = QStringLiteral("notes.pdf");

  explicit Scene(Content content = {}) {
    // Writes must not reach a connection still open on an earlier data directory.
    wait(DBHelper::instance().close());
    // Set before the study set's folder is looked up and before the first write, so that both use
    // the temporary directory.
    QSettings("Selvane", "Quorbel").setValue("DataDir", _dataDir.path());
    studySet = StudySet{.id = QStringLiteral("6f1c2a4e-8d3b-4e5f-9a7c-1b2d3e4f5a6b"), .name = "demo", .dir = "demo"};
    folder = wait(AppPaths::studySetDirectoryAsync(studySet.id));
    // Makes the study set's own folder too, as a missing parent, so the PDF can be written next.
    QDir().mkpath(folder + "/pictures");
    writePdf(folder + "/" + filePathName, content.pages);
    for (int i = 0; i < content.pictureFiles; ++i) writePicture(folder + QStringLiteral("/pictures/p%1.png").arg(i), i);
    auto& container = tk::Container::instance();
    strokes = container.put(std::make_shared<DrawController>(studySet));
    objects = std::make_shared<DrawObjectControllerImpl>(studySet);
    // Initialised and loaded before fill() adds objects through it.
    objects->onInit();
    wait(objects->ensureLoadedAsync());
    container.put<DrawObjectController>(objects);
    // Needs strokes and objects to be set. It writes the tapes straight to the database, so it
    // also has to come before the tape controller loads: tapes added after that load would not be
    // part of it.
    fill(content);
    container.put(std::make_shared<PdfLayoutController>(studySet));
    tools = container.put(std::make_shared<PdfToolController>(std::make_shared<ToolBase>()));
    tapes = std::make_shared<TapeControllerImpl>(studySet);
    tapes->onInit();
    wait(tapes->ensureLoadedAsync());
    container.put<TapeController>(tapes);
    if (content.ruler) ruler = container.put<RulerController>(std::make_shared<RulerControllerImpl>());
    links = std::make_shared<HyperLinkControllerImpl>(studySet);
    wait(links->addNewHyperLinkAsync(linkOverLine(3)));
    container.put<HyperLinkController>(links);
  }

  // The ruler is taken out under the same condition it was put in. The database is closed in this
  // body because the members, the temporary folder among them, are destroyed right after it.
  ~Scene() {
    auto& container = tk::Container::instance();
    container.remove<PdfToolController>(true);
    if (ruler) container.remove<RulerController>(true);
    container.remove<HyperLinkController>(true);
    container.remove<TapeController>(true);
    container.remove<PdfLayoutController>(true);
    container.remove<DrawObjectController>(true);
    container.remove<DrawController>(true);
    wait(DBHelper::instance().close());
    QSettings("Selvane", "Quorbel").remove("DataDir");
  }

  QString pdfPath() const { return folder + "/" + filePathName; }

  PdfViewSettings settings() const {
    return {.filePath = pdfPath(), .kuotuLeft = 20, .kuotuRight = 20, .kuotuTop = 10, .kuotuBottom = 10,
            .filePathName = filePathName, .studySet = studySet};
  }

  // A view shown at size, in the light or dark theme, once its pages are laid
  // out and it has made its first move to page 1: a matrix set before that
  // move would be taken back by it.
  // On the screen given, when one is.
  std::unique_ptr<PdfView> show(QSize size, bool dark = false, PdfView::Environment environment = {},
                                QScreen* screen = nullptr) {
    // Each call replaces the controller, so shoot() and settle() follow the view shown last.
    controller = std::make_shared<PdfViewerController>();
    // Shared with the callback, which the view may keep after this function has returned; a plain
    // local would be gone by then.
    auto ready = std::make_shared<bool>(false);
    // Wraps the caller's callback instead of replacing it: the old one is moved into the lambda
    // before the lambda is assigned over it.
    environment.viewerReady = [ready, callerReady = std::move(environment.viewerReady)](PdfViewerController& viewer) {
      *ready = true;
      if (callerReady) callerReady(viewer);
    };
    auto view = std::make_unique<PdfView>(settings(), controller, std::move(environment));
    view->setPalette(AppTheme::palette(dark));
    view->resize(size);
    // Done before the view is shown, so that it opens on that screen and with its pixel ratio.
    if (screen) {
      view->setScreen(screen);
      view->move(screen->geometry().topLeft());
    }
    view->show();
    // The outcome is not examined, so the view is returned even if it did not become ready in
    // time. Callers can ask controller->isReady(), as the demo does.
    waitUntil([&] { return *ready; }, 20000);
    return view;
  }

  // The top of page 1 at the zoom, once the page images and pictures are in.
  QImage shoot(PdfView& view, double zoom = 1) {
    const QRectF page = controller->layout().pageRects.at(0);
    const QSizeF size = controller->viewSize();
    // Centres the view half a visible height below the page's top, which puts the page's top edge
    // at the top of the view. A view 900 high at zoom 2 shows 450 units of page, so the centre
    // lies 225 below the top. The zoom is a divisor and must not be 0.
    controller->setValue(controller->calcMatrixFor(QPointF(page.center().x(), page.top() + size.height() / 2 / zoom), zoom));
    settle();
    // Waits for p0.png, the file of picture-0; other picture files are not waited for. The second
    // settle() then leaves time for a repaint with the decoded picture.
    waitUntil([&] { return PdfExImageCache::instance().decodedSize(folder + "/pictures/p0.png").has_value(); }, 5000);
    settle();
    // The image is in device pixels: a view of 700 by 900 at a pixel ratio of 2 gives 1400 by
    // 1800.
    return view.grab().toImage();
  }

  // Waits until the page images stopped changing.
  void settle() {
    // No real size is -1, so the first reading counts as a change and starts the quiet period.
    qint64 bytes = -1;
    QElapsedTimer quiet;
    quiet.start();
    waitUntil([&] {
      QCoreApplication::processEvents();
      const qint64 now = controller->debugImageCacheBytes();
      if (now != bytes) {
        bytes = now;
        quiet.restart();
      }
      // An empty cache does not count as settled, since the first page image may still be on its
      // way. A size last seen to change at 300 ms ends the wait at about 1000 ms.
      return bytes > 0 && quiet.elapsed() >= 700;
    }, 20000);
  }

  StudySet studySet;
  QString folder;
  std::shared_ptr<DrawController> strokes;
  std::shared_ptr<DrawObjectControllerImpl> objects;
  std::shared_ptr<PdfToolController> tools;
  std::shared_ptr<TapeControllerImpl> tapes;
  // Null unless Content::ruler was set.
  std::shared_ptr<RulerController> ruler;
  std::shared_ptr<HyperLinkControllerImpl> links;
  // Null until show() is called.
  std::shared_ptr<PdfViewerController> controller;

 private:
  // A link over the first words of a text line of page 1.
  HyperLink linkOverLine(int line) const {
    HyperLink link;
    link.id = QStringLiteral("link-line-%1").arg(line);
    link.studysetId = studySet.id;
    link.filePathName = filePathName;
    link.pos = {{.pageNumber = 1, .rect = QRectF(50, 101 + (line - 1) * 15, 118, 11)}};
    link.text = QStringLiteral("Line %1: the quick").arg(line);
    link.linkCardId = QStringLiteral("card");
    link.creationTime = QDateTime::currentDateTime();
    return link;
  }

  static void writePdf(const QString& path, int pages) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // With no margins the painter's origin is the corner of the page, and at 72 dots per inch one
    // painter unit is one PDF point. Positions used here therefore match the page coordinates of
    // the stored content.
    writer.setPageMargins(QMarginsF());
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
      // The writer starts with a page of its own, so page 1 needs no call.
      if (page > 1) writer.newPage();
      painter.setPen(Qt::black);
      QFont heading("DejaVu Sans", 22);
      painter.setFont(heading);
      painter.drawText(QPointF(50, 70), QStringLiteral("Chapter %1").arg(page));
      painter.setFont(QFont("DejaVu Sans", 9));
      for (int line = 0; line < 44; ++line)
        painter.drawText(QPointF(50, 110 + line * 15),
                         QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog, again and again.").arg(line + 1));
    }
  }

  static void writePicture(const QString& path, int variant) {
    QImage image(640, 420, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 640, 420);
    // Each variant turns the hues by 37 degrees, so that pictures can be told apart. The remainder
    // keeps them in the range fromHsv accepts: variant 5 gives 385, which becomes 25.
    gradient.setColorAt(0, QColor::fromHsv((200 + variant * 37) % 360, 160, 230));
    gradient.setColorAt(1, QColor::fromHsv((20 + variant * 37) % 360, 200, 200));
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(450, 150), 90, 90);
    painter.setPen(Qt::white);
    painter.setFont(QFont("DejaVu Sans", 40, QFont::Bold));
    painter.drawText(image.rect(), Qt::AlignBottom | Qt::AlignLeft, QStringLiteral(" photo %1").arg(variant));
    painter.end();
    image.save(path);
  }

  static DrawPathList strokesOf(const QString& studySetId, int count) {
    DrawPathList list;
    const int columns = 20;
    for (int i = 0; i < count; ++i) {
      std::vector<StrokePoint> points;
      // A grid of 20 columns and 30 rows that stays on the A4 page: stroke 45 starts at x 180, y
      // 164. From stroke 600 on the places repeat and strokes lie on top of earlier ones.
      const QPointF origin(60 + (i % columns) * 24, 120 + (i / columns) % 30 * 22);
      for (int p = 0; p < 24; ++p)
        points.push_back({p * 0.8, 6 * std::sin(p / 3.0 + i), 0.4 + 0.4 * std::sin(p / 7.0)});
      // Strokes 3, 10, 17 and so on are wide, translucent markers; the default 24 strokes hold
      // three of them.
      const bool marker = i % 7 == 3;
      // The points are relative to the stroke's origin, which goes into the page offsets: x runs
      // from 0 to 18.4 and y stays within 6 either way.
      list.push_back(std::make_shared<DrawPath>(DrawPath::Init{
          .id = QStringLiteral("stroke-%1").arg(i),
          .studySetId = studySetId,
          .filePathName = filePathName,
          .layerId = "layer",
          .pageNumber = 1,
          .brushType = marker ? EBrushType::marker : EBrushType::pen,
          .pathType = EPathType::path,
          .color = marker ? 0xFFFFD600 : (i % 3 == 0 ? 0xFFD32F2F : 0xFF1A237E),
          .baseStrokeWidth = marker ? 4.0 : 0.6,
          .opacity = marker ? 140 : 255,
          .points = StrokePointList::make(std::move(points)),
          .positionType = EPositionType::pdfPage,
          .offsetXOfPage = origin.x(),
          .offsetYOfPage = origin.y(),
          .width = 20,
          .height = 12}));
    }
    return list;
  }

  // Lines of small loops across an A4 page, as a densely written page
  // holds them: 50 points each, at the spacing a pen samples.
  static DrawPathList handwritingOf(const QString& studySetId, int pageNumber, int count) {
    DrawPathList list;
    constexpr int columns = 48;
    // Rounded up, so a last, partly filled row counts. 100 strokes take 3 rows, which start at 24,
    // 290.7 and 557.3: the rows spread over the page's height whatever the count.
    const int rows = std::max(1, (count + columns - 1) / columns);
    for (int i = 0; i < count; ++i) {
      std::vector<StrokePoint> points;
      for (int p = 0; p < 50; ++p) {
        const double t = p * 0.24;
        // The stroke's index shifts the phase, so neighbours differ in shape while each run draws
        // the same page.
        points.push_back({t * 0.55 + 2.2 * std::cos(t * 0.9 + i), 3.0 * std::sin(t * 0.9 + i) * std::cos(t * 0.13),
                          0.45 + 0.4 * std::abs(std::sin(t * 0.31 + i))});
      }
      list.push_back(std::make_shared<DrawPath>(DrawPath::Init{
          .id = QStringLiteral("page-%1-stroke-%2").arg(pageNumber).arg(i),
          .studySetId = studySetId,
          .filePathName = filePathName,
          .layerId = "layer",
          .pageNumber = pageNumber,
          .brushType = EBrushType::pen,
          .pathType = EPathType::path,
          .color = 0xFF1A237E,
          .baseStrokeWidth = 0.5,
          .opacity = 255,
          .points = StrokePointList::make(std::move(points)),
          .positionType = EPositionType::pdfPage,
          .offsetXOfPage = 20 + (i % columns) * 11.8,
          .offsetYOfPage = 24 + (i / columns) * 800.0 / rows,
          .width = 12,
          .height = 7,
          .strokeAlgorithmVersion = 2}));
    }
    return list;
  }

  // Strokes and objects go in through their controllers, one finished call after another.
  // handwrittenPages should not exceed pages, or strokes are stored for pages the PDF does not
  // have.
  void fill(const Content& content) {
    wait(strokes->addPathAsync(filePathName, strokesOf(studySet.id, content.strokes)));
    for (int page = 1; page <= content.handwrittenPages; ++page)
      wait(strokes->addPathAsync(filePathName, handwritingOf(studySet.id, page, content.strokesPerHandwrittenPage)));
    const auto placed = [&](const QString& id, double x, double y, double width, double height) {
      return TextOrPictureInfo::CharsPlacement{.id = id, .studySetId = studySet.id, .filePathName = filePathName,
                                               .layerId = "layer", .pageNumber = 1, .offsetX = x, .offsetY = y,
                                               .width = width, .height = height};
    };
    const TextStyle blue{.fontSize = 16.0, .fontWeight = 700, .color = 0xFF0D47A1};
    wait(objects->addDrawInfoAsync(TextOrPictureInfo::fromChars(
        {{QStringLiteral("Remember: "), blue}, {QStringLiteral("tapes hide the answers."), TextStyle{.fontSize = 14.0, .color = 0xFF212121}}},
        placed("text-0", 420, 300, 220, 44))));
    wait(objects->addDrawInfoAsync(pictureAt("picture-0", 0, QPointF(430, 520), 0.12, content.lockedPicture)));
    for (int i = 0; i < content.extraObjects; ++i) {
      // Scatters the objects over x 40 to 559 and y 60 to 819 without random numbers: object 20
      // lands at 260, 360.
      const QPointF at(40 + (i * 37) % 520, 60 + (i * 53) % 760);
      if (i % 2 == 0) {
        wait(objects->addDrawInfoAsync(TextOrPictureInfo::fromChars({{QStringLiteral("note %1").arg(i), blue}},
                                                                    placed(QStringLiteral("text-x%1").arg(i), at.x(), at.y(), 80, 24))));
      } else {
        // Only odd i come here, so with 2 files these pictures all show p1, and with 3 they take
        // 1, 0, 2 in turn. The max keeps the remainder from dividing by 0.
        wait(objects->addDrawInfoAsync(pictureAt(QStringLiteral("picture-x%1").arg(i), i % std::max(1, content.pictureFiles), at, 0, false, 60, 40)));
      }
    }
    std::vector<Tape> stored{tapeAt("tape-covered", QPointF(60, 700), QPointF(300, 700), true),
                             tapeAt("tape-revealed", QPointF(60, 740), QPointF(260, 760), false)};
    // The list is passed as a parameter because the coroutine keeps its own copy of it across
    // suspensions; the transaction's lambda can then refer to that copy, as it is awaited inside.
    wait([](std::vector<Tape> tapes) -> QCoro::Task<void> {
      auto database = co_await DBHelper::instance().database();
      co_await database->transaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
        co_await TapeRepos().insertListAsync(tapes, txn);
      });
    }(stored));
  }

  TextOrPictureInfo pictureAt(const QString& id, int file, QPointF center, double radian, bool locked,
                              double width = 200, double height = 131) const {
    // The picture's path is relative to the study set's folder and has to match the names the
    // constructor writes. The default 200 by 131 keeps the proportions of the 640 by 420 image.
    return TextOrPictureInfo::fromData({.id = id, .studySetId = studySet.id, .filePathName = filePathName,
                                        .layerId = "layer", .pageNumber = 1, .type = EDrawType::picture,
                                        .data = QStringLiteral("pictures/p%1.png").arg(file), .offsetX = center.x(),
                                        .offsetY = center.y(), .width = width, .height = height, .radian = radian,
                                        .isLocked = locked});
  }

  Tape tapeAt(const QString& id, QPointF start, QPointF end, bool covered) const {
    return Tape{.id = id, .studySetId = studySet.id, .filePathName = filePathName, .layerId = "layer",
                .pageNumber = 1, .style = ETextureStyle::striped, .color = 0xFF26A69A, .width = 7,
                .start = start, .end = end, .isVisual = covered};
  }

  // Created before the constructor's body runs, which needs its path. Being declared last it is
  // destroyed first, so the folder is deleted while the controller members still exist.
  QTemporaryDir _dataDir;
};

}  // namespace pdf_view_scene
