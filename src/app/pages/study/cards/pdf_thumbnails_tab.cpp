#include "pages/study/cards/pdf_thumbnails_tab.h"

#include "controllers/document_controller.h"
#include "controllers/study_document_bookmark_controller.h"
#include "controllers/study_document_outline_controller.h"
#include "middlewares/local_storage.h"
#include "pages/command/command_manager.h"
#include "base/registered_controller.h"
#include "controllers/study_detail_visual_controller.h"
#include "pages/study/cards/cards_view_palette.h"
#include "pages/study/cards/pdf_thumbnails_content.h"
#include "pages/study/study_document_bookmark_view.h"
#include "pages/study/study_document_outline_view.h"
#include "toolkit/async/detach.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

struct SubTab {
  int index;
  QString label;
};

// Left to right as the bar shows them.
const std::vector<SubTab>& subTabs() {
  static const std::vector<SubTab> tabs = {{PdfThumbnailsTab::bookmarksIndex, QStringLiteral("书签")},
                                           {PdfThumbnailsTab::outlineIndex, QStringLiteral("大纲")},
                                           {PdfThumbnailsTab::thumbnailsIndex, QStringLiteral("缩略图")}};
  return tabs;
}

bool isShownIndex(qint64 index) { return index >= PdfThumbnailsTab::thumbnailsIndex && index <= PdfThumbnailsTab::bookmarksIndex; }

// The place of each sub-tab's content in the stack.
int stackIndexOf(int index) {
  return index == PdfThumbnailsTab::bookmarksIndex ? 0 : index == PdfThumbnailsTab::outlineIndex ? 1 : 2;
}

}  // namespace

PdfThumbnailsTab::PdfThumbnailsTab(QWidget* parent)
    : QWidget(parent),
      _title(new QLabel(this)),
      _segments(new QWidget(this)),
      _search(new QLineEdit(this)),
      _contents(new QStackedWidget(this)) {
  setObjectName(QStringLiteral("pdf_thumbnails_tab"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 0);
  layout->setSpacing(8);
  QFont bold = _title->font();
  bold.setBold(true);
  _title->setFont(bold);
  _title->setAlignment(Qt::AlignCenter);
  layout->addWidget(_title);
  auto* bar = new QHBoxLayout(_segments);
  bar->setContentsMargins(3, 3, 3, 3);
  bar->setSpacing(3);
  for (const SubTab& tab : subTabs()) {
    auto* segment = new QToolButton(_segments);
    segment->setObjectName(QStringLiteral("pdf_navigator_segment_%1").arg(tab.index));
    segment->setText(tab.label);
    segment->setToolTip(tab.label);
    segment->setAccessibleName(tab.label);
    segment->setCheckable(true);
    segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(segment, &QToolButton::clicked, this, [this, index = tab.index] { selectTab(index); });
    bar->addWidget(segment);
  }
  layout->addWidget(_segments);
  _search->setObjectName(QStringLiteral("pdf_navigator_search"));
  _search->setClearButtonEnabled(true);
  if (auto* clear = _search->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction")))
    clear->setToolTip(QStringLiteral("清除搜索"));
  connect(_search, &QLineEdit::textChanged, this, &PdfThumbnailsTab::_applyQuery);
  layout->addWidget(_search);
  const auto documents = registeredController<DocumentController>();
  const auto commands = registeredController<CommandManager>();
  if (const auto outlines = registeredController<StudyDocumentOutlineController>())
    _outline = new StudyDocumentOutlineView(_contents, outlines, documents, commands);
  if (const auto bookmarks = registeredController<StudyDocumentBookmarkController>())
    _bookmarks = new StudyDocumentBookmarkView(_contents, bookmarks, documents, commands,
                                               registeredController<StudyDetailVisualController>());
  for (QWidget* content : {static_cast<QWidget*>(_bookmarks), static_cast<QWidget*>(_outline)})
    _contents->addWidget(content ? content : new QWidget(_contents));
  _thumbnails = new PdfThumbnailsContent(_contents, documents, registeredController<StudyDetailVisualController>());
  _contents->addWidget(_thumbnails);
  layout->addWidget(_contents, 1);
  if (documents) {
    _documentsChanged = documents->stateRevision.subscribe([this](qint64) { _followActiveDocument(); });
    _followActiveDocument();
  }
  _show(_selected);
  tk::detach(_restoreSelectedTabAsync(), QStringLiteral("restoring the navigator's sub-tab"));
}

QString PdfThumbnailsTab::currentTabTitle() const {
  return _selected == bookmarksIndex ? QStringLiteral("书签")
         : _selected == outlineIndex ? QStringLiteral("大纲")
                                     : QStringLiteral("缩略图");
}

void PdfThumbnailsTab::selectTab(int index) {
  if (index == _selected) return;
  _show(index);
  tk::detach(LocalStorage::saveCardBookmarkTabIndexAsync(index), QStringLiteral("storing the navigator's sub-tab"));
}

void PdfThumbnailsTab::_show(int index) {
  _selected = index;
  _title->setText(currentTabTitle());
  _search->setPlaceholderText(QStringLiteral("搜索") + currentTabTitle());
  for (QToolButton* segment : _segments->findChildren<QToolButton*>())
    segment->setChecked(segment->objectName().endsWith(QString::number(index)));
  _contents->setCurrentIndex(stackIndexOf(index));
}

QCoro::Task<void> PdfThumbnailsTab::_restoreSelectedTabAsync() {
  const QPointer<PdfThumbnailsTab> self(this);
  const std::optional<qint64> stored = co_await LocalStorage::getCardBookmarkTabIndexAsync();
  if (!self || !stored || !isShownIndex(*stored)) co_return;
  _show(int(*stored));
}

void PdfThumbnailsTab::_followActiveDocument() {
  const auto documents = registeredController<DocumentController>();
  const std::optional<StudyDocument> active = documents ? documents->activatedDocument() : std::nullopt;
  const std::optional<QString> name = active ? std::optional<QString>(active->filePathName) : std::nullopt;
  // The thumbnails start afresh in another viewport even on the same
  // document; the outline and the bookmarks only on another document.
  const std::optional<QString> thumbnailKey =
      name ? std::optional<QString>(QString::number(documents->activeViewportIndex()) + u'_' + *name) : std::nullopt;
  if (thumbnailKey != _shownThumbnailKey) {
    _shownThumbnailKey = thumbnailKey;
    _thumbnails->showDocument(active);
  }
  if (name == _shownFilePathName) return;
  _shownFilePathName = name;
  if (_outline) _outline->showDocument(active);
  if (_bookmarks) _bookmarks->showDocument(active);
}

void PdfThumbnailsTab::_applyQuery(const QString& query) {
  _thumbnails->setQuery(query);
  if (_outline) _outline->setQuery(query);
  if (_bookmarks) _bookmarks->setQuery(query);
}

void PdfThumbnailsTab::paintEvent(QPaintEvent*) {
  const CardsViewPalette& palette = CardsViewPalette::of(*this);
  QPainter painter(this);
  painter.fillRect(rect(), palette.background);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette.segmentBackground);
  painter.drawRoundedRect(QRectF(_segments->geometry()), 10, 10);
}
