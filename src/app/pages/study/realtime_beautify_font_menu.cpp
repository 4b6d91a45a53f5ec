/*
 * Builds a popup with one flat button for each entry of textFontFamilies and changes no setting
 * itself. A click on a row calls close and then choose with the family's stored name, while a tap
 * outside, reported by the barrier, calls close alone. The menu neither hides nor deletes itself;
 * whoever passed close does that.
 */
#include "pages/study/realtime_beautify_font_menu.h"

#include "folira/canvas_text_editor/text_font_families.h"
#include "pages/study/state_machine/toolbar_tap_barrier.h"
#include "pages/study/study_detail_night_palette.h"
#include "pages/study/study_detail_shadow.h"
#include "services/handwriting/beautified_handwriting_layout_helper.h"
#include "theme/app_fonts.h"
#include "theme/app_theme.h"

#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

RealtimeBeautifyFontMenu::RealtimeBeautifyFontMenu(QWidget& overlay, const QString& currentFamily,
                                                   std::function<void(QString)> choose, std::function<void()> close)
    : QWidget(&overlay) {
  setObjectName(QStringLiteral("beautify_font_menu"));
  applyStudyDetailShadow(*this, 12, 4, 50);
  const StudyDetailNightPalette& colors = StudyDetailNightPalette::of(overlay);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 4, 4, 4);
  column->setSpacing(0);
  const QColor otherRows = AppTheme::isDarkAt(overlay) ? colors.strongText : QColor(0x1E3A8A);
  // Each row shows its family in its own face.
  AppFonts::ensureTextFontsRegistered();
  for (const TextFontFamily& known : textFontFamilies) {
    const QString family = QString::fromUtf8(known.storedName);
    const bool current = family == currentFamily;
    auto* row = new QPushButton(resolveFontDisplayName(family) + (current ? QStringLiteral("  ✓") : QString()), this);
    row->setObjectName(QStringLiteral("beautify_font:") + family);
    row->setFixedHeight(rowHeight);
    row->setFlat(true);
    QFont font = row->font();
    // Qt tries the families in order, so the fallbacks supply the characters that the row's own
    // family lacks.
    font.setFamilies(QStringList{family} + BeautifiedHandwritingLayoutHelper::resolveFontFallbacks(family));
    font.setPixelSize(15);
    row->setFont(font);
    row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0 10px; border: none; color: %1; }")
                           .arg(current ? colors.accent.name() : otherRows.name()));
    // close runs while this button is still emitting its signal, and choose has yet to be called
    // from the same lambda. close may therefore hide the menu but must not delete it on the spot;
    // the panel's hideFontMenu uses deleteLater. The captures are copies because the constructor's
    // arguments are gone by the time of a click.
    connect(row, &QPushButton::clicked, this, [choose, close, family] {
      close();
      choose(family);
    });
    column->addWidget(row);
  }
  // Closed on the next turn, so the panel's own barrier still sees this
  // menu open and keeps the panel.
  _outsideTap = std::make_unique<ToolbarTapBarrier>(*this, [this, close] { QMetaObject::invokeMethod(this, close, Qt::QueuedConnection); });
}

// Defined here, where ToolbarTapBarrier is a complete type, as the unique_ptr needs in order to
// delete it.
RealtimeBeautifyFontMenu::~RealtimeBeautifyFontMenu() = default;

void RealtimeBeautifyFontMenu::paintEvent(QPaintEvent*) {
  const StudyDetailNightPalette& colors = StudyDetailNightPalette::of(*this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colors.divider, 1));
  painter.setBrush(colors.menuBackground);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}
