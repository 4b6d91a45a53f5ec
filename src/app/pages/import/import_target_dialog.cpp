/*
 * Lets the user choose between a new study set and an existing one for an incoming PDF. The static
 * showAsync waits for the sets, sorts them and collects their covers before it builds the dialog,
 * so the card is complete from its first paint and nothing is loaded later. The constructor
 * assembles the card from the _build methods; each tile's click calls close with a target, which
 * completes the answer that showAsync is awaiting. The close button takes the same path with an
 * empty answer.
 */
#include "pages/import/import_target_dialog.h"

#include "controllers/study_controller.h"
#include "pages/home/study_set_visuals.h"
#include "pages/import/choice_tile.h"
#include "pages/import/import_dialog_parts.h"
#include "pages/import/rounded_panel.h"
#include "pages/widgets/icon_glyph.h"

#include <QLabel>
#include <QPointer>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kMaxCardWidth = 620;
constexpr int kMaxCardHeight = 680;
constexpr int kCoverSize = 50;
constexpr double kCoverRadius = 11;
constexpr int kTileGap = 8;
constexpr char32_t kPdfIcon = 0xe415;
constexpr char32_t kAddIcon = 0xe145;
constexpr char32_t kNewFolderIcon = 0xe2cc;
constexpr char32_t kFolderIcon = 0xe2c7;
constexpr char32_t kForwardIcon = 0xe5c8;
constexpr char32_t kChevronIcon = 0xe5cc;
constexpr char32_t kLockIcon = 0xe897;

QLabel* textLabel(const QString& text, int pixelSize, bool bold, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  label->setFont(font);
  return label;
}

QLabel* subtitleLabel(const QString& text, QWidget* parent) {
  QLabel* label = textLabel(text, 12, false, parent);
  label->setWordWrap(true);
  // A palette role instead of a fixed colour lets the create tile turn its subtitle white by
  // changing the palette.
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

// A title above a subtitle of at most two lines.
QWidget* titleAndSubtitle(QWidget* title, const QString& subtitle, QWidget* parent) {
  auto* block = new QWidget(parent);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  // Adding the title to the column makes it a child of block, whatever parent it was built with.
  // The create tile relies on this when it looks for the labels to recolour.
  column->addWidget(title);
  QLabel* below = subtitleLabel(subtitle, block);
  // The label wraps without a limit of its own, so the height is capped: with a line spacing of 16
  // it gets at most 32 pixels and further lines are cut off.
  below->setMaximumHeight(below->fontMetrics().lineSpacing() * 2);
  column->addWidget(below);
  return block;
}

// The set's cover as the library shows it, its drawn default cover when it
// has no picture of its own.
QPixmap roundedCover(const StudySet& studySet, const QString& coverFile, qreal pixelRatio) {
  // The pixmap is sized in device pixels and then told its ratio, so that painting stays in
  // logical units. At a ratio of 1.5 it holds 75 x 75 pixels, and the 50 x 50 rectangle below
  // still fills it. Without the scaling the cover would be blurred on such a screen.
  QPixmap cover(QSize(kCoverSize, kCoverSize) * pixelRatio);
  cover.setDevicePixelRatio(pixelRatio);
  // A new pixmap has undefined content; the corners outside the rounded cover must be cleared to
  // let the tile show through.
  cover.fill(Qt::transparent);
  QPainter painter(&cover);
  StudySetVisuals::paintCover(painter, QRectF(0, 0, kCoverSize, kCoverSize), studySet,
                              coverFile.isEmpty() ? std::nullopt : std::optional(coverFile), kCoverRadius);
  return cover;
}

}  // namespace

ImportTargetDialog::ImportTargetDialog(QString displayName, std::vector<StudySet> studySets,
                                       QHash<QString, QString> coverFiles, QWidget* parent)
    : ModalCardDialog(parent), displayName(std::move(displayName)) {
  setObjectName(QStringLiteral("importTargetDialog"));
  // _buildCard reads the displayName member, which is set by now. The parameter of the same name
  // hides it in this body and has been moved from.
  setCard(_buildCard(studySets, coverFiles));
}

std::vector<StudySet> ImportTargetDialog::sortedForChoice(std::vector<StudySet> studySets) {
  // A stable sort keeps sets with equal open times in the order they came in, so the list does not
  // shuffle between two showings.
  std::stable_sort(studySets.begin(), studySets.end(),
                   [](const StudySet& a, const StudySet& b) { return a.lastOpenTime > b.lastOpenTime; });
  return studySets;
}

QCoro::Task<ImportTargetDialog::Answer> ImportTargetDialog::showAsync(tk::OverlayHost& host,
                                                                      std::shared_ptr<StudyController> studies,
                                                                      QString displayName) {
  // The awaits below can outlast the window, and the guarded pointer turns null when it is
  // destroyed. The host must not be used again before that has been checked.
  QPointer<QWidget> window(&host.window());
  co_await studies->waitForInitialLoadAsync();
  // A sorted copy of its own, so the loop's references stay valid across its awaits even if the
  // controller's list changes meanwhile.
  const std::vector<StudySet> studySets = sortedForChoice(studies->studySets.value());
  QHash<QString, QString> coverFiles;
  for (const StudySet& studySet : studySets)
    if (const auto file = co_await studySet.coverFileAsync()) coverFiles.insert(studySet.id, *file);
  // The window went while the sets were read: nothing to show the choice on.
  if (!window) co_return std::nullopt;
  // The window becomes the dialog's parent before the card is built, because the card's colours
  // and the covers' pixel ratio are read from the dialog while it is built.
  co_return co_await ModalCardDialog::showAsync(
      host, new ImportTargetDialog(std::move(displayName), studySets, std::move(coverFiles), window));
}

QWidget* ImportTargetDialog::_buildCard(const std::vector<StudySet>& studySets,
                                        const QHash<QString, QString>& coverFiles) {
  auto* card = new RoundedPanel(QPalette::Base, 16, this);
  card->setObjectName(QStringLiteral("importTargetCard"));
  // _placeCard takes the card's width from this maximum. With a margin of 24 on both sides the
  // card is 620 wide in any window of at least 668 pixels.
  card->setMaximumSize(kMaxCardWidth, kMaxCardHeight);
  card->setMinimumWidth(kMaxCardWidth * 3 / 4);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(20, 16, 16, 20);
  column->setSpacing(12);
  column->addLayout(ImportDialogParts::titleRow(card, 0, QColor(), QStringLiteral("导入 PDF"),
                                                [this] { close(std::nullopt); }));
  column->addWidget(_buildPdfImportFileBanner(card));
  // Icon colours are read from the palette once, here, and stay as they are; the panels look
  // theirs up when they paint.
  const QColor accent = palette().color(QPalette::Highlight);
  column->addWidget(_buildImportSectionHeader(card, kAddIcon, accent, QStringLiteral("导入到新建学习集"),
                                              QStringLiteral("创建一个新的学习集，并把这份 PDF 作为首个文档")));
  column->addWidget(_buildCreateStudySetChoiceTile(card));
  column->addWidget(_buildImportSectionHeader(card, kFolderIcon, palette().color(QPalette::PlaceholderText),
                                              QStringLiteral("导入到已有学习集"),
                                              QStringLiteral("选择一个已有学习集，PDF 会添加后立即打开")));
  auto* scroll = new QScrollArea(card);
  scroll->setObjectName(QStringLiteral("studySetList"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The tiles live in a widget of their own, which the scroll area resizes to its width, so that
  // only the height ever scrolls.
  auto* list = new QWidget(scroll);
  auto* tiles = new QVBoxLayout(list);
  tiles->setContentsMargins(0, 0, 0, 0);
  tiles->setSpacing(kTileGap);
  // Without any sets the hint takes the place of the tiles; creating a new set stays possible.
  if (studySets.empty()) tiles->addWidget(_buildEmptyTargetHint(list));
  // A set without an entry in coverFiles yields an empty string, which roundedCover takes as no
  // picture and passes on as nullopt.
  for (const StudySet& studySet : studySets)
    tiles->addWidget(_buildExistingStudySetChoiceTile(list, studySet, coverFiles.value(studySet.id)));
  // Takes up the spare height, so that a few tiles stay at the top in their natural size.
  tiles->addStretch(1);
  scroll->setWidget(list);
  // The list alone stretches, so it gets the height that the title, banner, headers and create
  // tile leave over.
  column->addWidget(scroll, 1);
  return card;
}

QWidget* ImportTargetDialog::_buildPdfImportFileBanner(QWidget* card) {
  auto* banner = new RoundedPanel(QPalette::AlternateBase, 12, card);
  banner->setObjectName(QStringLiteral("fileBanner"));
  auto* row = new QHBoxLayout(banner);
  row->setContentsMargins(12, 10, 12, 10);
  row->addWidget(ImportDialogParts::iconLabel(kPdfIcon, QColor(0xE5, 0x39, 0x35), 28, banner));
  QLabel* name = textLabel(displayName, 14, true, banner);
  name->setObjectName(QStringLiteral("displayName"));
  name->setWordWrap(true);
  // A long file name may wrap once; what goes beyond two lines is cut off, so the banner cannot
  // push the choices down.
  name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2);
  row->addWidget(name, 1);
  return banner;
}

QWidget* ImportTargetDialog::_buildImportSectionHeader(QWidget* card, char32_t icon, const QColor& iconColor,
                                                       const QString& title, const QString& subtitle) {
  auto* header = new QWidget(card);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 4, 0, 0);
  // Aligned to the top, the icon stays beside the title and not halfway down to the subtitle.
  row->addWidget(ImportDialogParts::iconLabel(icon, iconColor, 22, header), 0, Qt::AlignTop);
  row->addWidget(titleAndSubtitle(textLabel(title, 15, true, header), subtitle, header), 1);
  return header;
}

QWidget* ImportTargetDialog::_buildCreateStudySetChoiceTile(QWidget* card) {
  const QColor accent = palette().color(QPalette::Highlight);
  auto* tile = new ChoiceTile(accent, card);
  tile->setObjectName(QStringLiteral("createStudySetTile"));
  tile->add(ImportDialogParts::iconLabel(kNewFolderIcon, Qt::white, 28, tile));
  QLabel* title = textLabel(QStringLiteral("新建学习集"), 15, true, tile);
  QWidget* text = titleAndSubtitle(title, QStringLiteral("适合独立整理一套新的学习资料"), tile);
  QPalette white = text->palette();
  white.setColor(QPalette::ButtonText, Qt::white);
  white.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 210));
  // The title draws with ButtonText, as labels inside buttons do, and the subtitle with
  // PlaceholderText, so both roles are changed. The icons are not below text and bring their own
  // white.
  for (QLabel* label : text->findChildren<QLabel*>()) label->setPalette(white);
  tile->add(text, 1);
  tile->add(ImportDialogParts::iconLabel(kForwardIcon, Qt::white, 22, tile));
  connect(tile, &ChoiceTile::clicked, this,
          [this] { close(ExternalPdfImportTarget{ExternalPdfImportTargetKind::createNewStudySet, std::nullopt}); });
  return tile;
}

QWidget* ImportTargetDialog::_buildExistingStudySetChoiceTile(QWidget* parent, const StudySet& studySet,
                                                              const QString& coverFile) {
  auto* tile = new ChoiceTile(palette().color(QPalette::AlternateBase), parent);
  tile->setObjectName(QStringLiteral("studySetTile"));
  // The existing sets' tiles share one object name; the id tells them apart.
  tile->setProperty("studySetId", studySet.id);
  auto* cover = new QLabel(tile);
  cover->setFixedSize(kCoverSize, kCoverSize);
  cover->setPixmap(roundedCover(studySet, coverFile, devicePixelRatioF()));
  tile->add(cover);
  auto* nameRow = new QWidget(tile);
  auto* names = new QHBoxLayout(nameRow);
  names->setContentsMargins(0, 0, 0, 0);
  names->setSpacing(4);
  // Built empty because the name can be shortened only once the bold 15 pixel font it is measured
  // with is set.
  QLabel* name = textLabel(QString(), 15, true, nameRow);
  name->setObjectName(QStringLiteral("studySetName"));
  // QLabel does not elide by itself. 620 - 200 leaves the name 420 pixels, the rest being kept for
  // the cover, the lock, the chevron and the spacing.
  name->setText(name->fontMetrics().elidedText(studySet.name, Qt::ElideRight, kMaxCardWidth - 200));
  names->addWidget(name);
  if (studySet.isProtected)
    names->addWidget(ImportDialogParts::iconLabel(kLockIcon, palette().color(QPalette::PlaceholderText), 14, nameRow));
  // Keeps the lock right behind the name instead of at the far end of the row.
  names->addStretch(1);
  tile->add(titleAndSubtitle(nameRow,
                             studySet.isProtected ? QStringLiteral("已加密，选择后会继续校验密码")
                                                  : QStringLiteral("添加到这个学习集"),
                             tile),
            1);
  tile->add(ImportDialogParts::iconLabel(kChevronIcon, palette().color(QPalette::Highlight), 24, tile));
  // The set is captured by value: studySet refers to the constructor's list, which is gone by the
  // time of a click.
  connect(tile, &ChoiceTile::clicked, this, [this, studySet] {
    close(ExternalPdfImportTarget{ExternalPdfImportTargetKind::addToExistingStudySet, studySet});
  });
  return tile;
}

QWidget* ImportTargetDialog::_buildEmptyTargetHint(QWidget* parent) {
  auto* box = new RoundedPanel(QPalette::AlternateBase, 12, parent);
  auto* centred = new QVBoxLayout(box);
  auto* hint = new QLabel(QStringLiteral("当前没有可添加的学习集"), box);
  hint->setObjectName(QStringLiteral("emptyTargetHint"));
  hint->setAlignment(Qt::AlignCenter);
  hint->setMinimumHeight(48);
  hint->setForegroundRole(QPalette::PlaceholderText);
  centred->addWidget(hint);
  return box;
}
