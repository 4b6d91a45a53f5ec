#include "pages/study/cards/doc_card_tile.h"

#include "models/doc_card_with_detail.h"
#include "pages/study/cards/cards_view_palette.h"
#include "pages/study/cards/cards_view_parts.h"
#include "pages/widgets/versioned_file_image.h"
#include "theme/app_typography.h"
#include "utils/study_set_file_path_resolver.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int stripHeight = 4;
constexpr int selectionSide = 17;
constexpr int selectionGap = 6;
constexpr double cornerRadius = 16;

QString linkedHtml(const std::vector<HyperLinkTextSpans::Span>& spans, const CardsViewPalette& palette) {
  QString html;
  for (const HyperLinkTextSpans::Span& span : spans) {
    const QString text = span.text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
    html += span.link ? QStringLiteral("<span style=\"color:%1; text-decoration: underline dotted;\">%2</span>")
                                 .arg(palette.accent.name(), text)
                           : text;
  }
  return html;
}

}  // namespace

using cards_view_parts::paintSelectionControl;

DocCardTile::DocCardTile(QWidget* parent, std::shared_ptr<DocCardWithDetail> card,
                         HyperLinkTextSpans::LinkLookup linkOf, std::optional<QString> studySetDirectory,
                         std::function<void(DocCardTile&)> onTap)
    : QWidget(parent),
      _card(std::move(card)),
      _linkOf(std::move(linkOf)),
      _directory(std::move(studySetDirectory)),
      _onTap(std::move(onTap)),
      _contents(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("study_card_item_") + _card->card.id);
  _contents->setContentsMargins(10, 10, 10, 12 + stripHeight);
  _contents->setSpacing(8);
  rebuild();
  _watchCardContentVersions();
}

void DocCardTile::_watchCardContentVersions() {
  for (const auto& content : _card->contents)
    _versions.push_back(content->version.subscribe([this](qint64) { rebuild(); }));
}

void DocCardTile::rebuild() {
  while (QLayoutItem* item = _contents->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const CardsViewPalette& palette = CardsViewPalette::of(*this);
  for (std::size_t index = 0; index < _card->contents.size(); ++index) {
    if (index > 0) {
      _contents->addWidget(cards_view_parts::hairline(this, palette.border));
    }
    _contents->addWidget(_contentView(_card->contents[index]));
  }
}

QWidget* DocCardTile::_textView(const QString& html) {
  const CardsViewPalette& palette = CardsViewPalette::of(*this);
  const AppTextStyle style = AppTypography::cardContentTextStyle();
  auto* label = new QLabel(this);
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  label->setFont(style.font);
  label->setMaximumHeight(maxContentHeight);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  QPalette colours = label->palette();
  colours.setColor(QPalette::WindowText, palette.textPrimary);
  label->setPalette(colours);
  label->setText(QStringLiteral("<div style=\"line-height:%1%;\">%2</div>").arg(int(style.lineHeight * 100)).arg(html));
  return label;
}

QWidget* DocCardTile::_contentView(const std::shared_ptr<DocCardContentEx>& content) {
  const DocCardContent& record = content->content;
  switch (record.type) {
    case EPickType::textExtract:
      return _textView(linkedHtml(HyperLinkTextSpans::spansOf(record, _linkOf), CardsViewPalette::of(*this)));
    case EPickType::rectangleExtract: {
      // A name that leads out of the set's folder shows as missing.
      const auto path = _directory && !record.extractPicture.isEmpty()
                            ? StudySetFilePathResolver::resolveInside(record.extractPicture, *_directory)
                            : std::nullopt;
      if (!path) return _textView(QStringLiteral("图片丢失！"));
      auto* image = new VersionedFileImage(*path, content->version.value(), this);
      image->setObjectName(QStringLiteral("study_card_image_") + record.id);
      image->setAttribute(Qt::WA_TransparentForMouseEvents);
      return image;
    }
    default:
      return _textView(record.pickText.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
  }
}

void DocCardTile::paintEvent(QPaintEvent*) {
  const CardsViewPalette& palette = CardsViewPalette::of(*this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int boxLeft = _selection ? selectionSide + selectionGap : 0;
  const QRectF box = QRectF(rect()).adjusted(boxLeft + 0.5, 0.5, -0.5, -0.5);
  QPainterPath outline;
  outline.addRoundedRect(box, cornerRadius, cornerRadius);
  painter.fillPath(outline, _dragging      ? palette.mutedSurface
                            : _highlighted ? palette.surfaceSelected
                                           : palette.surface);
  if (!_card->contents.empty()) {
    painter.save();
    painter.setClipPath(outline);
    painter.fillRect(QRectF(box.left(), box.bottom() - stripHeight, box.width(), stripHeight),
                     QColor::fromRgba(_card->contents.front()->content.color));
    painter.restore();
  }
  painter.setPen(_highlighted || _dragging ? QPen(palette.borderSelected, 1.4) : QPen(palette.border, 1));
  painter.drawPath(outline);
  if (_selection) paintSelectionControl(painter, QRectF(0.6, (height() - selectionSide) / 2.0, selectionSide - 1.2, selectionSide - 1.2), *_selection, true, palette);
}

void DocCardTile::setHighlighted(bool highlighted) {
  if (_highlighted == highlighted) return;
  _highlighted = highlighted;
  update();
}

void DocCardTile::setSelection(std::optional<bool> selected) {
  if (_selection == selected) return;
  const bool shownBefore = _selection.has_value();
  _selection = selected;
  if (shownBefore != _selection.has_value()) {
    const QMargins margins = _contents->contentsMargins();
    const int shift = selectionSide + selectionGap;
    _contents->setContentsMargins(margins.left() + (_selection ? shift : -shift), margins.top(), margins.right(),
                                  margins.bottom());
  }
  update();
}

void DocCardTile::setDragging(bool dragging) {
  if (_dragging == dragging) return;
  _dragging = dragging;
  update();
}

void DocCardTile::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap(*this);
}

void DocCardTile::changeEvent(QEvent* event) {
  // The text colours are the palette's, so a theme switch lays them anew.
  if (event->type() == QEvent::PaletteChange) rebuild();
  QWidget::changeEvent(event);
}
