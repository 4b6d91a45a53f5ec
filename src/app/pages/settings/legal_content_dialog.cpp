/*
 * Builds a dialog around one scrolling column of legal sections and fits it to the space it is
 * given. The constructor fills the column and applies the style, and each resize then recomputes
 * the card's width and the body's height from maximumSizeFor. The close button paints itself and
 * ends the dialog without a result. The functions at the end open the dialog by document type, one
 * to be awaited and one detached.
 */
#include "pages/settings/legal_content_dialog.h"

#include "pages/home/home_icon.h"
#include "pages/settings/legal_section.h"
#include "pages/settings/settings_icon.h"
#include "pages/settings/settings_palette.h"
#include "pages/settings/settings_text_sizes.h"
#include "toolkit/async/detach.h"

#include <QBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// What the card's margins, its title row and their spacing take of the
// dialog's height besides the body.
constexpr int kChromeHeight = 104;

}  // namespace

LegalContentDialog::LegalContentDialog(const QString& title, const QList<LegalSectionData>& sections, QWidget* parent)
    : SettingsDialog(title, 630, parent), _scroll(new QScrollArea) {
  setObjectName(QStringLiteral("legalContentDialog"));
  auto* close = new DialogCloseIconButton;
  connect(close, &QAbstractButton::clicked, this, [this] { HomeDialog::close(std::nullopt); });
  addHeaderTrailing(close);
  auto* column = new QWidget;
  auto* sectionsLayout = new QVBoxLayout(column);
  sectionsLayout->setContentsMargins(16, 14, 14, 0);
  for (const LegalSectionData& section : sections) sectionsLayout->addWidget(new LegalSection(section));
  _scroll->setWidget(column);
  // The column follows the viewport's width, so the wrapped labels reflow instead of being cut
  // off, as there is no horizontal scrollbar.
  _scroll->setWidgetResizable(true);
  _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setObjectName(QStringLiteral("legalContentBody"));
  HomeDialog::body()->addWidget(_scroll);
  // The base constructor has already called restyle, but a virtual call made there cannot reach
  // this class's extraStyleSheet. This second call adds its rules.
  restyle();
}

QString LegalContentDialog::extraStyleSheet() const {
  return QStringLiteral("#legalContentBody { background: %1; border: 1px solid %2; border-radius: 10px; }"
                        "#legalContentBody > QWidget > QWidget { background: transparent; }"
                        "QLabel#legalSectionTitle { color: %3; } QLabel#legalSectionParagraph { color: %4; }")
      .arg(SettingsPalette::surfaceBackground(*this).name(), SettingsPalette::border(*this).name(),
           SettingsPalette::inkColor(*this).name(), SettingsPalette::mutedColor(*this).name());
}

// A window of 1000 by 700 that is not compact gives 630 by 644: 936 is cut to the upper bound, 700
// - 56 lies between the bounds. The lower bounds can exceed a very small window, so the caller
// limits the width again.
QSize LegalContentDialog::maximumSizeFor(QSize window) {
  const bool compact = window.width() < SettingsTextSizes::narrowWindowWidth;
  return {std::clamp(window.width() - (compact ? 24 : 64), 280, 630),
          std::clamp(window.height() - (compact ? 32 : 56), 360, 690)};
}

void LegalContentDialog::resizeEvent(QResizeEvent* event) {
  SettingsDialog::resizeEvent(event);
  const QSize largest = maximumSizeFor(size());
  // In a dialog 280 wide the largest width is still 280, and this limit brings the card down to
  // 264. The inner max keeps the width from going negative.
  card()->setFixedWidth(std::min(largest.width(), std::max(0, width() - 16)));
  const int bodyWidth = card()->width() - 48;
  // The height depends on how the paragraphs wrap, so it is asked for at the body's width. Without
  // a usable answer (0 or less) the largest height is taken, which the next line cuts to leave
  // room for the chrome: 644 - 104 = 540.
  const int needed = _scroll->widget()->heightForWidth(bodyWidth);
  _scroll->setFixedHeight(std::min(needed > 0 ? needed : largest.height(), largest.height() - kChromeHeight));
}

DialogCloseIconButton::DialogCloseIconButton(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("dialogClose"));
  setToolTip(QStringLiteral("关闭"));
  setCursor(Qt::PointingHandCursor);
}

void DialogCloseIconButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (isDown() || underMouse()) {
    QColor shade = QColor::fromRgba(SettingsPalette::accentBlue);
    shade.setAlpha(28);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
  }
  HomeIcon::paint(painter, QRectF(rect()).adjusted(8, 8, -8, -8), SettingsIcon::close,
                  QColor::fromRgba(SettingsPalette::accentBlue));
}

QCoro::Task<> showAppLegalDialog(LegalDocumentType type) {
  auto* dialog = new LegalContentDialog(legalDocumentTitle(type), legalSections(type));
  co_await dialog->showAsync();
}

void showLegalDialog(LegalDocumentType type) { tk::detach(showAppLegalDialog(type), QStringLiteral("the legal dialog")); }
