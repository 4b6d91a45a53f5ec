// Opens the study workspace of a sample study set (a PDF with strokes on
// two layers and two study cards cut from its first page) in the real root
// screen, with the layer panel open or, with --cards, the card column
// shown, and saves a picture of the window:
// workspace_shot OUT.png [--dark] [--cards [--tab=N] [--sub=N] [--menu]] [--documents [--manage]].
// The data goes
// to a temporary folder of its own; DPR comes from QT_SCALE_FACTOR.
#include "controllers/card_view_tab_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/review_controller.h"
#include "controllers/study_detail_visual_controller.h"
#include "controllers/study_document_bookmark_controller.h"
#include "controllers/study_timer_controller.h"
#include "database/db_helper.h"
#include "database/repos/doc_card_content_repos.h"
#include "database/repos/doc_card_repos.h"
#include "database/repos/study_document_repos.h"
#include "database/repos/study_set_repos.h"
#include "toolkit/sqlite/sqlite_worker.h"
#include "pages/my_app.h"
#include "pages/study/cards/cards_view.h"
#include "pages/study/cards/doc_card_tile.h"
#include "pages/study/cards/doc_cards_tab.h"
#include "pages/study/cards/pdf_thumbnails_tab.h"
#include "pages/study/study_detail_page.h"
#include "pages/study/study_detail_top_bar.h"
#include "pages/study/study_document_menu.h"
#include "theme/app_theme.h"
#include "toolkit/di/container.h"
#include "base/app_paths.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUuid>

#include <cmath>

namespace {

// This name is the file name in the study set's folder and also the key that strokes, layers,
// extracts, bookmarks and the document row use to refer to the PDF. All of them have to carry the
// same string, or the seeded items no longer belong to the opened document.
const QString kPdf = QStringLiteral("线性代数讲义.pdf");

// At 72 dots per inch one painter unit is one point, so the coordinates below are in points. The
// painter is declared after the writer and so is destroyed first, which ends the painting; the
// file is complete once the function returns and can be opened straight away.
void writePdf(const QString& path) {
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(72);
  QPainter painter(&writer);
  painter.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 20));
  painter.drawText(QPointF(72, 100), QStringLiteral("第一章 矩阵与行列式"));
  painter.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 11));
  // The last baseline is at 150 + 23 * 24 = 702, which still fits the 842 point height of an A4
  // page.
  for (int line = 0; line < 24; ++line) {
    painter.drawText(QPointF(72, 150 + line * 24), QStringLiteral("定理 %1：方阵可逆当且仅当其行列式不为零。").arg(line + 1));
  }
}

// Builds one pen stroke on page 1 as a sine wave; y moves the whole stroke down the page, since
// the points themselves stay around zero.
std::shared_ptr<DrawPath> wave(const QString& id, const QString& layerId, const QString& setId, double y, QRgb color) {
  std::vector<StrokePoint> points;
  // The 61 points run from x = 0 to 60 * 5 = 300 and swing between about -10 and 10. The width of
  // 300 and height of 20 given below are derived from these numbers and must change with them.
  for (int i = 0; i <= 60; ++i) points.push_back({i * 5.0, std::sin(i / 4.0) * 10, 0.6});
  return std::make_shared<DrawPath>(DrawPath::Init{.id = id,
                                                   .studySetId = setId,
                                                   .filePathName = kPdf,
                                                   .layerId = layerId,
                                                   .pageNumber = 1,
                                                   .brushType = EBrushType::pen,
                                                   .pathType = EPathType::path,
                                                   .color = color,
                                                   .baseStrokeWidth = 0.8,
                                                   .opacity = 255,
                                                   .points = StrokePointList::make(std::move(points)),
                                                   .positionType = EPositionType::pdfPage,
                                                   .offsetXOfPage = 120,
                                                   .offsetYOfPage = y,
                                                   .width = 300,
                                                   .height = 20});
}

// A text extract of the page's heading and a rectangle extract without its
// picture, each a card of its own.
QCoro::Task<> seedCardsAsync(const QString& setId) {
  const auto database = co_await DBHelper::instance().database();
  // Both repositories get the same txn, so the contents and their cards are written within one
  // transaction.
  co_await database->transaction([setId](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
    DocCardContent text{.id = QStringLiteral("shot-text"), .cardId = QStringLiteral("shot-card-1"), .studysetId = setId,
                        .type = EPickType::textExtract, .color = 0xFFFFB300u,
                        .pickText = QStringLiteral("第一章 矩阵与行列式")};
    text.filePathName = kPdf;
    // The extract repeats pickText as its own text and adds where it sits on the page, so the two
    // stay equal when the sample text is changed.
    text.textExtractData = {{.text = text.pickText, .bounds = {QRectF(72, 80, 200, 24)}, .pageNumber = 1}};
    DocCardContent rect{.id = QStringLiteral("shot-rect"), .cardId = QStringLiteral("shot-card-2"), .studysetId = setId,
                        .type = EPickType::rectangleExtract, .color = 0xFF1565C0u};
    rect.filePathName = kPdf;
    rect.rectExtractData = {{.rect = {{.pageNumber = 1, .offset = QPointF(72, 140), .width = 300, .height = 60}},
                             .pageNumber = 1}};
    // The link between a card and its content is stored on both sides: the content names its
    // cardId, and the card made here takes that same id and lists the content in contentIds. With
    // two different cardId values, two cards result.
    for (const DocCardContent& content : {text, rect}) {
      co_await DocCardContentRepos().insertAsync(content, txn);
      co_await DocCardRepos().insertAsync(
          DocCard{.id = content.cardId, .studysetId = setId, .title = {QString()}, .contentIds = {content.id}}, txn);
    }
  });
}

// Seeds rows and files first, opens the detail page on them, then adds what goes through the
// page's controllers. The app is held by reference across every suspension, so the caller has to
// keep it alive until the task is done.
QCoro::Task<> seedAndOpenAsync(MyApp& app, bool showCards) {
  // The ids of the set, cards and strokes are fixed, which relies on each run starting with a data
  // folder of its own; in a database that is kept, a second run would insert the same ids again.
  const StudySet set{.id = QStringLiteral("7a1d3c9e-4b2f-4e8a-9d61-0c5b7e2f8a14"), .name = QStringLiteral("线性代数期末复习"),
                     .dir = QString()};
  const auto database = co_await DBHelper::instance().database();
  co_await StudySetRepos().insertAsync(set, *database);
  const QString folder = co_await AppPaths::studySetDirectoryAsync(set.id);
  QDir().mkpath(folder);
  // The PDF has to be on disk before the route is pushed below, because the page opens it from
  // this folder.
  writePdf(folder + "/" + kPdf);
  co_await seedCardsAsync(set.id);
  co_await StudyDocumentRepos().insertAsync({.studysetId = set.id,
                                             .filePathName = kPdf,
                                             .aliasName = QStringLiteral("线性代数讲义"),
                                             .type = DocumentType::pdf,
                                             .creationTime = QDateTime::currentDateTime(),
                                             .kuotuLeft = 0,
                                             .kuotuRight = 0});
  // A second document gives the document menu more than one entry, and its long alias shows how
  // the menu copes with a wide name.
  if (QCoreApplication::arguments().contains(QStringLiteral("--documents"))) {
    writePdf(folder + "/chapter2.pdf");
    co_await StudyDocumentRepos().insertAsync({.studysetId = set.id,
                                               .filePathName = QStringLiteral("chapter2.pdf"),
                                               .aliasName = QStringLiteral("第二章 特征值与特征向量（含习题与详细解答）"),
                                               .type = DocumentType::pdf,
                                               .creationTime = QDateTime::currentDateTime(),
                                               .kuotuLeft = 0,
                                               .kuotuRight = 0});
  }
  app.navigator()->pushNamed(QStringLiteral("/study/detail"), set);
  auto* page = dynamic_cast<StudyDetailPage*>(app.navigator()->currentWidget());
  // The controllers below are looked up and used only after the page has finished opening.
  co_await page->openedAsync();
  const auto layers = tk::Container::instance().find<DocumentLayerController>();
  // The layers must be loaded before getLayers, as front() on an empty list is undefined.
  co_await layers->ensureLayersLoadedAsync(kPdf);
  const QString lower = layers->getLayers(kPdf).front().id;
  const auto upper = co_await layers->addLayerAsync(kPdf);
  co_await layers->renameLayerAsync(kPdf, upper->id, QStringLiteral("批注"));
  const auto strokes = tk::Container::instance().find<DrawController>();
  // The two strokes on the lower layer start at 200 and 320, and the red one on the upper layer
  // goes between them at 260, so the layers can be told apart in the picture.
  co_await strokes->addPathAsync(kPdf, {wave("w1", lower, set.id, 200, 0xFF1F3FBF), wave("w2", lower, set.id, 320, 0xFF1F3FBF)});
  co_await strokes->addPathAsync(kPdf, {wave("w3", upper->id, set.id, 260, 0xFFD03030)});
  // Locking comes after the strokes are in, so the picture has a locked layer that already holds
  // content.
  co_await layers->setLayerLockedAsync(kPdf, lower, true);
  if (showCards) {
    // A review group with both cards and one whose study card is gone, for
    // the review tab.
    const auto reviews = tk::Container::instance().find<ReviewController>();
    // Without a group the cards are skipped and the rest of the seeding goes on.
    if (const auto group = co_await reviews->createReviewGroupAsync(QStringLiteral("期末冲刺"), 0, set.id)) {
      for (const QString card : {QStringLiteral("shot-card-1"), QStringLiteral("shot-card-2"), QStringLiteral("gone")})
        co_await reviews->addStudyCardToReviewGroupAsync(group->id, card, set.id);
    }
    // Bookmarks with and without a description, for the navigator.
    const auto bookmarks = tk::Container::instance().find<StudyDocumentBookmarkController>();
    const std::pair<qint64, QString> marks[] = {{1, QStringLiteral("行列式的定义与按行展开")}, {1, QString()}};
    for (const auto& [page, text] : marks)
      co_await bookmarks->insertBookmarkAsync({.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                                               .studySetId = set.id, .filePathName = kPdf, .pageNumber = page,
                                               .description = text});
    tk::Container::instance().find<StudyDetailVisualController>()->toggleView(ViewType::cards);
    // "--tab=" is six characters long, so mid(6) leaves the number: "--tab=2" gives tab 2. Text
    // that is not a number gives 0, and with several such options the last one wins.
    for (const QString& option : QCoreApplication::arguments())
      if (option.startsWith(QStringLiteral("--tab=")))
        tk::Container::instance().find<CardViewTabController>()->changeTab(option.mid(6).toInt());
  } else {
    // The button is found by its object name, so renaming it in the top bar breaks this lookup.
    // Clicking it takes the same path as a user opening the panel.
    page->findChild<QToolButton*>(QStringLiteral("top_bar_layers"))->click();
  }
  const auto timer = tk::Container::instance().find<StudyTimerController>();
  timer->configure({StudyTimerMode::countdown, std::chrono::minutes(25)});
  timer->start();
}

}  // namespace

int main(int argc, char** argv) {
  // Declared first and so destroyed last: the folder is removed only after the window and the
  // application are gone.
  QTemporaryDir home;
  // The variables are set before the application exists and before any settings or standard paths
  // are read, so that the user's own configuration and data are left alone.
  qputenv("XDG_CONFIG_HOME", home.path().toUtf8() + "/config");
  qputenv("XDG_DATA_HOME", home.path().toUtf8() + "/data");
  qputenv("XDG_CACHE_HOME", home.path().toUtf8() + "/cache");
  QApplication application(argc, argv);
  // Settings live in the temporary configuration folder, so the data folder
  // they name is this run's own.
  QSettings(QStringLiteral("Selvane"), QStringLiteral("Quorbel")).setValue(QStringLiteral("DataDir"), home.path() + "/vorazo");
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("workspace.png");
  // Drops the program name and the output path, which is always the first argument; with fewer
  // arguments the list is simply empty.
  const QStringList options = QCoreApplication::arguments().mid(2);
  const bool dark = options.contains(QStringLiteral("--dark"));
  MyApp app(true);
  AppTheme::apply(app, dark);
  app.resize(1280, 760);
  app.show();
  // Runs an event loop until seeding is done, so both timers below start counting from the
  // finished workspace and not from program start.
  QCoro::waitFor(seedAndOpenAsync(app, options.contains(QStringLiteral("--cards"))));
  // Menus and sub-tabs are opened after 1500 ms, when the page has had time to lay out and draw.
  // The lambdas capture locals of main by reference, which holds because main stays in exec()
  // until the picture is saved.
  QTimer::singleShot(1500, &app, [&] {
    if (options.contains(QStringLiteral("--documents")))
      if (auto* page = dynamic_cast<StudyDetailPage*>(app.navigator()->currentWidget())) {
        // Opens the menu at the lower edge of the top bar, 40 pixels in from its right end: x =
        // 1240 for a bar 1280 wide.
        page->_showDocumentDropDownMenu(
            page->topBar()->mapToGlobal(QPoint(page->topBar()->width() - 40, StudyDetailTopBar::barHeight)));
        // Managing mode is set on the menu that the call above has just shown, so the order
        // matters.
        if (options.contains(QStringLiteral("--manage"))) page->documentMenu()->setManaging(true);
      }
    // The navigator's sub-tab (0 thumbnails, 1 outline, 2 bookmarks).
    for (const QString& option : options)
      if (option.startsWith(QStringLiteral("--sub=")))
        if (auto* page = dynamic_cast<StudyDetailPage*>(app.navigator()->currentWidget()))
          page->cardsView()->navigatorTab()->selectTab(option.mid(6).toInt());
    // The menu of the first card, as a tap on its tile opens it.
    if (options.contains(QStringLiteral("--menu")))
      if (auto* page = dynamic_cast<StudyDetailPage*>(app.navigator()->currentWidget()))
        if (DocCardTile* tile = page->cardsView()->cardsTab()->tileOf(QStringLiteral("shot-card-1")))
          page->cardsView()->cardsTab()->openMenuOf(*tile);
  });
  // Both delays start at nearly the same moment, which leaves about 300 ms for the menus to
  // appear; raise this one along with the other. The grab renders the window and its child
  // widgets, so a separate top-level window would not be in the picture.
  QTimer::singleShot(1800, &app, [&] {
    app.grab().save(out);
    application.quit();
  });
  return application.exec();
}
