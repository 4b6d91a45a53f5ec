/*
 * Shows a centred card on a dimmed layer and switches it between two pages of a stacked layout:
 * the consent summary and a legal document. Both pages are built once, but the document page stays
 * empty until a link in the summary picks a text, which is then built afresh. _shownDocument
 * records which page is up, and layOutCard sizes the card from it, so every switch sets it first
 * and lays out last. Accepting only starts the owner's callback; the overlay never removes itself.
 */
#include "pages/privacy_consent_overlay.h"

#include "pages/settings/legal_section.h"
#include "theme/app_fonts.h"
#include "toolkit/async/detach.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// The value reads as AARRGGBB: alpha B8 is 184 of 255, so about 72 percent of the page beneath is
// covered. fromRgba is needed to keep that alpha, as the plain QRgb constructor of QColor ignores
// it.
const QColor kDim = QColor::fromRgba(0xB80D1B36);
constexpr char32_t kShieldIcon = 0xE9E0;

QLabel* wrapped(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

QLabel* iconLabel(char32_t icon, int size, QWidget* parent) {
  // The icon is a single code point without a terminator, so the length of 1 must be given.
  auto* label = new QLabel(QString::fromUcs4(&icon, 1), parent);
  label->setFont(AppFonts::iconFont(size));
  label->setForegroundRole(QPalette::Highlight);
  return label;
}

}  // namespace

PrivacyConsentOverlay::PrivacyConsentOverlay(AcceptCallback onAccept, QWidget* parent)
    : QWidget(parent), _onAccept(std::move(onAccept)) {
  setObjectName(QStringLiteral("privacyConsentOverlay"));
  // Every press, wheel turn and key meant for the page beneath ends here.
  setAttribute(Qt::WA_NoMousePropagation);
  setFocusPolicy(Qt::StrongFocus);
  _card = new QFrame(this);
  _card->setObjectName(QStringLiteral("consentCard"));
  _card->setAutoFillBackground(true);
  // The id selector keeps the rule on the card itself; without it the background and the rounded
  // corners would cascade to the labels and buttons inside.
  _card->setStyleSheet(QStringLiteral("#consentCard { background: palette(base); border-radius: 16px; }"));
  _content = new QStackedLayout(_card);
  _summary = _buildConsentSummary();
  _document = _buildInlineLegalDocument();
  // The first widget added to a stacked layout becomes the current one, so this order makes the
  // summary the opening page.
  _content->addWidget(_summary);
  _content->addWidget(_document);
}

QWidget* PrivacyConsentOverlay::_buildConsentSummary() {
  auto* summary = new QWidget(_card);
  auto* layout = new QVBoxLayout(summary);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(14);
  auto* header = new QHBoxLayout();
  header->addWidget(iconLabel(kShieldIcon, 28, summary));
  auto* title = new QLabel(QStringLiteral("隐私保护提示"), summary);
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
  titleFont.setBold(true);
  title->setFont(titleFont);
  header->addWidget(title, 1);
  layout->addLayout(header);
  layout->addWidget(wrapped(
      QStringLiteral("我们会按隐私政策处理使用笔记所必需的信息。在你同意前，不会联网检查更新、同步数据或上传诊断信息。"), summary));
  auto* links = wrapped(QStringLiteral("请阅读 <a href=\"userAgreement\">《用户服务协议》</a> 和 "
                                       "<a href=\"privacyPolicy\">《隐私政策》</a>后选择是否同意。"),
                        summary);
  links->setObjectName(QStringLiteral("legalLinks"));
  links->setTextFormat(Qt::RichText);
  // The href values in the text above are keys, not addresses. The label passes them on instead of
  // opening them, and any key other than "userAgreement" leads to the privacy policy, so a third
  // document needs its own case here.
  connect(links, &QLabel::linkActivated, this, [this](const QString& link) {
    _showInlineLegalDocument(link == QLatin1String("userAgreement") ? LegalDocumentType::userAgreement
                                                                     : LegalDocumentType::privacyPolicy);
  });
  layout->addWidget(links);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(12);
  auto* decline = new QPushButton(QStringLiteral("拒绝"), summary);
  decline->setObjectName(QStringLiteral("declineButton"));
  auto* accept = new QPushButton(QStringLiteral("同意并继续"), summary);
  accept->setObjectName(QStringLiteral("acceptButton"));
  accept->setDefault(true);
  for (QPushButton* button : {decline, accept}) {
    button->setMinimumHeight(40);
    buttons->addWidget(button, 1);
  }
  // window() is the top-level widget, so declining closes the whole window, not just the overlay,
  // and the accept callback is not run.
  connect(decline, &QPushButton::clicked, this, [this] { window()->close(); });
  // A slot cannot await, so the task is detached. The card stays as it is until the owner takes
  // the overlay away.
  connect(accept, &QPushButton::clicked, this,
          [this] { tk::detach(_onAccept(), QStringLiteral("accepting the privacy terms")); });
  layout->addLayout(buttons);
  return summary;
}

// Builds only the frame of the page. The title and the scroll area are kept in members because
// fillDocument supplies their content later.
QWidget* PrivacyConsentOverlay::_buildInlineLegalDocument() {
  auto* document = new QWidget(_card);
  auto* layout = new QVBoxLayout(document);
  layout->setContentsMargins(24, 20, 24, 24);
  auto* header = new QHBoxLayout();
  _documentTitle = new QLabel(document);
  QFont titleFont = _documentTitle->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
  titleFont.setBold(true);
  _documentTitle->setFont(titleFont);
  header->addWidget(_documentTitle, 1);
  auto* back = new QPushButton(QStringLiteral("返回隐私提示"), document);
  back->setObjectName(QStringLiteral("backToSummaryButton"));
  back->setFlat(true);
  connect(back, &QPushButton::clicked, this, [this] { _hideInlineLegalDocument(); });
  header->addWidget(back);
  layout->addLayout(header);
  _documentScroll = new QScrollArea(document);
  // Gives the sections the width of the viewport, so they must fit it; with the horizontal bar
  // off, anything wider could not be reached by scrolling.
  _documentScroll->setWidgetResizable(true);
  _documentScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  _documentScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _documentScroll->setFrameShape(QFrame::StyledPanel);
  layout->addWidget(_documentScroll, 1);
  return document;
}

void PrivacyConsentOverlay::fillDocument(LegalDocumentType type) {
  auto* sections = new QWidget();
  auto* layout = new QVBoxLayout(sections);
  layout->setContentsMargins(12, 12, 12, 12);
  for (const LegalSectionData& section : legalSections(type)) layout->addWidget(new LegalSection(section, sections));
  layout->addStretch(1);
  // The scroll area takes ownership and deletes the sections of the document shown before, so no
  // pointer to them may be kept across calls.
  _documentScroll->setWidget(sections);
  _documentTitle->setText(legalDocumentTitle(type));
}

void PrivacyConsentOverlay::_showInlineLegalDocument(LegalDocumentType type) {
  _shownDocument = type;
  fillDocument(type);
  _content->setCurrentWidget(_document);
  _documentScroll->verticalScrollBar()->setValue(0);
  layOutCard();
}

void PrivacyConsentOverlay::_hideInlineLegalDocument() {
  // Only the record is cleared; the sections stay in the scroll area until the next opening
  // replaces them.
  _shownDocument.reset();
  _content->setCurrentWidget(_summary);
  layOutCard();
}

// A document takes the full height allowed, the summary just what its text needs. In a window of
// 500 by 700 a document gets min(520, 468) = 468 by 668, placed at (16, 16); the summary there is
// 420 wide and starts at x = 40.
void PrivacyConsentOverlay::layOutCard() {
  const bool showsDocument = _shownDocument.has_value();
  const int maxWidth = showsDocument ? (compact() ? 520 : 680) : (compact() ? 420 : 520);
  const int maxHeight = height() - (compact() ? 32 : 64);
  const int width = std::max(0, std::min(maxWidth, this->width() - 32));
  const int wanted = showsDocument ? maxHeight : _summary->heightForWidth(width);
  // heightForWidth gives -1 when the layout has no height depending on width, and the size hint
  // then steps in. The lower bound of 0 covers a window smaller than its margins, where maxHeight
  // is negative.
  const int height = std::max(0, std::min(maxHeight, wanted > 0 ? wanted : _summary->sizeHint().height()));
  _card->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

// Also gives the card its first place, since the constructor does not lay it out. Crossing
// compactWidthBelow switches the width limits and margins here as well.
void PrivacyConsentOverlay::resizeEvent(QResizeEvent*) { layOutCard(); }

// Child widgets paint after their parent, so the card lies on top of the dimming and is not
// darkened.
void PrivacyConsentOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kDim);
}
