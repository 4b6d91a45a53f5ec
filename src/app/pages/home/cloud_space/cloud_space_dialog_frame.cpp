/*
 * Builds the shell that cloud space dialogs share: header badge, close button, subtitle, and a
 * scroll area whose content a subclass swaps through setContent. Sizes that depend on the window
 * are set in resizeEvent, and the close button's themed icon in restyle, so the constructor leaves
 * both out.
 */
#include "pages/home/cloud_space/cloud_space_dialog_frame.h"

#include "pages/home/cloud_space/cloud_space_tint.h"
#include "pages/home/home_design.h"
#include "pages/home/home_icon.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace {

constexpr char32_t kClose = 0xe5cd;

}  // namespace

CloudSpaceDialogFrame::CloudSpaceDialogFrame(char32_t icon, QColor accent, const QString& title,
                                             const QString& subtitle, int maxWidth, double compactTextScale,
                                             QWidget* parent)
    : HomeDialog(title, true, maxWidth, parent),
      _compactTextScale(compactTextScale),
      _scroll(new QScrollArea),
      _close(new QPushButton) {
  setObjectName(QStringLiteral("cloudSpaceDialog"));
  auto* badge = new QLabel;
  badge->setFixedSize(44, 44);
  badge->setAlignment(Qt::AlignCenter);
  badge->setPixmap(HomeIcon::icon(icon, 24, accent).pixmap(24, 24));
  badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(cloudSpaceTint(accent, 40)));
  setTitleIcon(badge);
  _close->setObjectName(QStringLiteral("cloudSpaceClose"));
  _close->setToolTip(QStringLiteral("关闭"));
  _close->setFixedSize(36, 36);
  _close->setFlat(true);
  _close->setCursor(Qt::PointingHandCursor);
  // Closes with an empty result, as the button stands for no choice.
  connect(_close, &QPushButton::clicked, this, [this] { close(std::nullopt); });
  addHeaderTrailing(_close);
  auto* sub = new QLabel(subtitle);
  sub->setObjectName(QStringLiteral("cloudSpaceSubtitle"));
  sub->setWordWrap(true);
  sub->setForegroundRole(QPalette::PlaceholderText);
  body()->addWidget(sub);
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->viewport()->setAutoFillBackground(false);
  // The resizable content takes the viewport's width, so long text has to wrap or elide rather
  // than scroll sideways.
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  body()->addWidget(_scroll, 1);
}

void CloudSpaceDialogFrame::setContent(QWidget* content) {
  // takeWidget hands ownership back, so the old content is deleted here, and pointers into it are
  // dead afterwards. Before the first content it returns null, which delete ignores.
  delete _scroll->takeWidget();
  _scroll->setWidget(content);
  // setWidget fills the content's background; the card's own shows through.
  content->setAutoFillBackground(false);
}

QWidget* CloudSpaceDialogFrame::content() const { return _scroll->widget(); }

void CloudSpaceDialogFrame::restyle() {
  HomeDialog::restyle();
  _close->setIcon(HomeIcon::icon(kClose, 20, HomeDesign::secondaryText(*this)));
}

void CloudSpaceDialogFrame::resizeEvent(QResizeEvent* event) {
  HomeDialog::resizeEvent(event);
  const bool compact = width() < compactBelowWidth;
  QFont font = card()->font();
  // The cast cuts the fraction: a scale of 0.77 gives 14 * 0.77 = 10.78, so 10 px.
  font.setPixelSize(int(14 * (compact ? _compactTextScale : 1.0)));
  card()->setFont(font);
  card()->setMaximumHeight(height() - (compact ? 24 : 48));
  // Half the window's height caps the minimum on low windows: 600 px gives 300, 800 px gives 360.
  _scroll->setMinimumHeight(std::min(360, height() / 2));
}
