/*
 * Shows one card as a rounded tile: its contents stacked in a column, a strip in the first
 * content's colour along the bottom, and the highlight, drag and selection states. rebuild turns
 * the contents into views through _contentView; it runs at construction, when a content's version
 * changes and when the palette changes, because the views are given colours as they are made. The
 * tile's own states leave those views in place and work through repaints, margins and the badge.
 * Taps go to the callback, while highlight, selection and membership are set from outside.
 */
#include "pages/study/cards/doc_card_tile.h"

#include "models/doc_card_with_detail.h"
#include "pages/study/cards/cards_view_palette.h"
#include "pages/study/cards/cards_view_parts.h"
#include "pages/study/cards/linked_card_content_scroll_view.h"
#include "pages/study/cards/readonly_card_canvas.h"
#include "pages/widgets/card_text_span_html.h"
#include "pages/widgets/icon_glyph.h"
#include "pages/widgets/versioned_file_image.h"
#include "theme/app_typography.h"
#include "utils/canvas_night_mode.h"
#include "utils/card_rich_text_helper.h"
#include "utils/study_set_file_path_resolver.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int stripHeight = 4;
constexpr int selectionSide = 17;
constexpr int selectionGap = 6;
constexpr double cornerRadius = 16;
constexpr int membershipIconSide = 18;
constexpr int membershipIconInset = 10;
constexpr char32_t membershipIcon = 0xE866;

// Escaping comes first, or the line break tags put in afterwards would be escaped as well.
QString plainTextHtml(const QString& text) { return text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")); }

QString linkedHtml(const std::vector<HyperLinkTextSpans::Span>& spans, const CardsViewPalette& palette) {
  QString html;
  for (const HyperLinkTextSpans::Span& span : spans) {
    const QString text = plainTextHtml(span.text);
    // The two-argument arg fills both places in one pass, so a percent sign in the card's text is
    // not taken for a placeholder.
    html += span.link ? QStringLiteral("<span style=\"color:%1; text-decoration: underline dotted;\">%2</span>")
                                 .arg(palette.accent.name(), text)
                           : text;
  }
  return html;
}

QColor blendColour(const QColor& from, const QColor& to, double t) {
  return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                          float(from.greenF() + (to.greenF() - from.greenF()) * t),
                          float(from.blueF() + (to.blueF() - from.blueF()) * t),
                          float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

// The round badge of a card in the current review group.
class ReviewMembershipIcon : public QWidget {
 public:
  explicit ReviewMembershipIcon(QWidget* parent) : QWidget(parent) {
    setFixedSize(membershipIconSide + 4, membershipIconSide + 4);
    setToolTip(QStringLiteral("已加入当前复习组"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const CardsViewPalette& palette = CardsViewPalette::of(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(2.6, 2.6, membershipIconSide - 1.2, membershipIconSide - 1.2);
    QColor glow = palette.success;
    glow.setAlphaF(0.22f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    // Four pixels larger than the circle and centred one pixel lower, so that it looks like a
    // shadow.
    painter.drawEllipse(circle.adjusted(-2, -1, 2, 3));
    painter.setBrush(palette.surface);
    painter.setPen(QPen(palette.success, 1.2));
    painter.drawEllipse(circle);
    painter.setFont(IconGlyph::font(11));
    painter.setPen(palette.success);
    painter.drawText(circle, Qt::AlignCenter, IconGlyph::text(membershipIcon));
  }
};

}  // namespace

using cards_view_parts::paintSelectionControl;

DocCardTile::DocCardTile(QWidget* parent, std::shared_ptr<DocCardWithDetail> card,
                         HyperLinkTextSpans::LinkLookup linkOf, std::optional<QString> studySetDirectory,
                         std::function<void(DocCardTile&)> onTap, Host host)
    : QWidget(parent),
      _card(std::move(card)),
      _linkOf(std::move(linkOf)),
      _directory(std::move(studySetDirectory)),
      _onTap(std::move(onTap)),
      _host(host),
      _highlightAnimation(new QVariantAnimation(this)),
      _frame(new QVBoxLayout(this)),
      _contentColumn(new QWidget),
      _contents(new QVBoxLayout(_contentColumn)) {
  setObjectName(QStringLiteral("study_card_item_") + _card->card.id);
  _frame->setContentsMargins(0, 0, 0, stripHeight);
  _frame->setSpacing(0);
  // The strip lies under the content area. In the study list it adds its 4 pixels to the cap;
  // elsewhere the cap gives them up, so that both together come to maxContentHeight.
  const int cap = _host == Host::studyList ? maxContentHeight : maxContentHeight - stripHeight;
  _contentArea = new LinkedCardContentScrollView(_contentColumn, cap, this);
  _frame->addWidget(_contentArea);
  _updateContentMargins();
  _contents->setSpacing(8);
  _highlightAnimation->setDuration(highlightMs);
  _highlightAnimation->setEasingCurve(QEasingCurve::OutCubic);
  connect(_highlightAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _highlightProgress = value.toDouble();
    update();
  });
  rebuild();
  _watchCardContentVersions();
}

// Covers the contents the card has at construction. A change in one of them rebuilds the whole
// column, not just its own view.
void DocCardTile::_watchCardContentVersions() {
  for (const auto& content : _card->contents)
    _versions.push_back(content->version.subscribe([this](qint64) { rebuild(); }));
}

// Deletes the old views at once, so no pointer to a view may be kept across a call. takeAt hands
// over the layout item, and deleting that does not delete its widget, hence the two deletes.
void DocCardTile::rebuild() {
  while (QLayoutItem* item = _contents->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const CardsViewPalette& palette = CardsViewPalette::of(*this);
  for (std::size_t index = 0; index < _card->contents.size(); ++index) {
    if (index > 0) {
      _contents->addWidget(cards_view_parts::hairline(_contentColumn, palette.border));
    }
    _contents->addWidget(_contentView(_card->contents[index]));
  }
}

QWidget* DocCardTile::_textView(const QString& html) {
  const CardsViewPalette& palette = CardsViewPalette::of(*this);
  const AppTextStyle style = AppTypography::cardContentTextStyle();
  auto* label = new QLabel(_contentColumn);
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  label->setFont(style.font);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  QPalette colours = label->palette();
  colours.setColor(QPalette::WindowText, palette.textPrimary);
  label->setPalette(colours);
  // The line height is a percentage, 1.5 becoming 150. The html goes in last, so percent signs
  // within it are left alone.
  label->setText(QStringLiteral("<div style=\"line-height:%1%;\">%2</div>").arg(int(style.lineHeight * 100)).arg(html));
  return label;
}

QWidget* DocCardTile::_buildTextInputCardPreview(const DocCardContent& record) {
  const auto characters = CardRichTextHelper::tryDeserialize(record.styledTextJson);
  // Text that cannot be read as styled characters, or holds none, falls back to the plain pick
  // text.
  if (!characters || characters->empty()) return _textView(plainTextHtml(record.pickText));
  TextStyle base;
  base.fontSize = AppTypography::cardContentTextStyle().font.pixelSize();
  base.color = CardsViewPalette::of(*this).textPrimary.rgba();
  const bool invert = CanvasNightMode::shouldInvertCanvasContent(*this);
  return _textView(CardTextSpanHtml::of(CardRichTextHelper::buildTextSpan(*characters, base, invert, false)));
}

// Makes the view for one content, which rebuild puts in the column. The host decides the object
// names of images and canvases, so the same card can be told apart in the two lists.
QWidget* DocCardTile::_contentView(const std::shared_ptr<DocCardContentEx>& content) {
  const DocCardContent& record = content->content;
  const bool study = _host == Host::studyList;
  switch (record.type) {
    case EPickType::textExtract:
      return _textView(linkedHtml(HyperLinkTextSpans::spansOf(record, _linkOf), CardsViewPalette::of(*this)));
    case EPickType::rectangleExtract: {
      // A name that leads out of the set's folder shows as missing.
      const auto path = _directory && !record.extractPicture.isEmpty()
                            ? StudySetFilePathResolver::resolveInside(record.extractPicture, *_directory)
                            : std::nullopt;
      // Also reached when there is no folder or no picture name, as then no path is looked up.
      if (!path) return _textView(QStringLiteral("图片丢失！"));
      // The current version goes in with the path; when it changes, rebuild makes a new image with
      // the new one.
      auto* image = new VersionedFileImage(*path, content->version.value(), _contentColumn);
      image->setObjectName((study ? QStringLiteral("study_card_image_") : QStringLiteral("review_list_card_image_")) +
                           record.id);
      image->setAttribute(Qt::WA_TransparentForMouseEvents);
      return image;
    }
    case EPickType::textInput:
      return _buildTextInputCardPreview(record);
    case EPickType::canvas: {
      const ReadonlyCardCanvas::Names names =
          study ? ReadonlyCardCanvas::Names{QStringLiteral("study_card_canvas_"), QStringLiteral("study_card_canvas_view_")}
                : ReadonlyCardCanvas::Names{QStringLiteral("review_list_card_canvas_"),
                                            QStringLiteral("review_list_card_canvas_view_")};
      return new ReadonlyCardCanvas(record, _directory, CardsViewPalette::of(*this).canvasBackground, names,
                                    _contentColumn);
    }
  }
  // A type without a case above is shown by its plain text.
  return _textView(plainTextHtml(record.pickText));
}

void DocCardTile::paintEvent(QPaintEvent*) {
  const CardsViewPalette& palette = CardsViewPalette::of(*this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // While _selection holds a value, true or false, the box starts at 17 + 6 = 23, clear of the
  // control.
  const int boxLeft = _selection ? selectionSide + selectionGap : 0;
  const QRectF box = QRectF(rect()).adjusted(boxLeft + 0.5, 0.5, -0.5, -0.5);
  QPainterPath outline;
  outline.addRoundedRect(box, cornerRadius, cornerRadius);
  const double t = _highlightProgress;
  painter.fillPath(outline, _dragging ? palette.mutedSurface : blendColour(palette.surface, palette.surfaceSelected, t));
  if (!_card->contents.empty()) {
    painter.save();
    // The clip makes the strip follow the rounded bottom corners. The border is drawn afterwards,
    // over the strip's edge.
    painter.setClipPath(outline);
    painter.fillRect(QRectF(box.left(), box.bottom() - stripHeight, box.width(), stripHeight),
                     QColor::fromRgba(_card->contents.front()->content.color));
    painter.restore();
  }
  // The border grows with the highlight from 1 to 1.4, being 1.2 halfway; dragging overrides the
  // highlight here as in the fill.
  painter.setPen(_dragging ? QPen(palette.borderSelected, 1.4)
                           : QPen(blendColour(palette.border, palette.borderSelected, t), 1 + 0.4 * t));
  painter.drawPath(outline);
  if (_selection) paintSelectionControl(painter, QRectF(0.6, (height() - selectionSide) / 2.0, selectionSide - 1.2, selectionSide - 1.2), *_selection, true, palette);
}

void DocCardTile::setHighlighted(bool highlighted) {
  if (_highlighted == highlighted) return;
  _highlighted = highlighted;
  _highlightAnimation->stop();
  // Starting from the present progress lets a change in mid-fade turn back without a jump:
  // switched off at 0.6, it runs from 0.6 to 0.
  _highlightAnimation->setStartValue(_highlightProgress);
  _highlightAnimation->setEndValue(highlighted ? 1.0 : 0.0);
  _highlightAnimation->start();
}

// No value means no selection control, false an empty one and true a checked one. The left margin
// moves the contents aside by the same 23 pixels that paintEvent keeps free.
void DocCardTile::setSelection(std::optional<bool> selected) {
  if (_selection == selected) return;
  _selection = selected;
  const QMargins margins = _frame->contentsMargins();
  _frame->setContentsMargins(_selection ? selectionSide + selectionGap : 0, margins.top(), margins.right(),
                             margins.bottom());
  _placeMembershipIcon();
  update();
}

void DocCardTile::setDragging(bool dragging) {
  if (_dragging == dragging) return;
  _dragging = dragging;
  update();
}

void DocCardTile::setInCurrentReviewGroup(bool member) {
  if (isInCurrentReviewGroup() == member) return;
  if (member) {
    _membershipIcon = new ReviewMembershipIcon(this);
    _membershipIcon->setObjectName(QStringLiteral("study_card_review_membership_icon_") + _card->card.id);
    // A child added to a parent already on screen stays hidden until it is shown.
    _membershipIcon->show();
  } else {
    // exchange clears the member before the delete, so the two calls below see that there is no
    // badge.
    delete std::exchange(_membershipIcon, nullptr);
  }
  _updateContentMargins();
  _placeMembershipIcon();
}

void DocCardTile::_updateContentMargins() {
  _contents->setContentsMargins(10, 10, _membershipIcon ? memberContentRightMargin : contentRightMargin, 12);
}

// The badge is outside the layout and is placed by hand, again on each resize. At a width of 300
// it goes to x = 270, y = 8, which puts its circle 10 from the top and right edges.
void DocCardTile::_placeMembershipIcon() {
  if (!_membershipIcon) return;
  // The badge's shadow reaches two pixels past its circle.
  _membershipIcon->move(width() - membershipIconInset - membershipIconSide - 2, membershipIconInset - 2);
  _membershipIcon->raise();
}

void DocCardTile::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _placeMembershipIcon();
}

void DocCardTile::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap(*this);
}

// rebuild sets palettes on child widgets, not on the tile, so those calls do not raise this event
// for the tile again.
void DocCardTile::changeEvent(QEvent* event) {
  // The text colours are the palette's, so a theme switch lays them anew.
  if (event->type() == QEvent::PaletteChange) rebuild();
  QWidget::changeEvent(event);
}
