#include "pages/review/review_card_face.h"

#include <QPainter>

#include "pages/home/home_design.h"
#include "pages/review/review_face_canvas.h"

ReviewCardFace::ReviewCardFace(QWidget* parent) : QWidget(parent), _canvas(new ReviewFaceCanvas(this)) {}

void ReviewCardFace::setCard(const QString& reviewCardId) {
  _reviewCardId = reviewCardId;
  _canvas->showFace(_reviewCardId, _side);
}

void ReviewCardFace::setSide(ReviewCardSide side) {
  _side = side;
  _canvas->showFace(_reviewCardId, _side);
  update();
}

void ReviewCardFace::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _canvas->setGeometry(rect());
}

void ReviewCardFace::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(HomeDesign::border(*this), 1));
  painter.setBrush(HomeDesign::surface(*this));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
  QFont caption = font();
  caption.setPixelSize(13);
  caption.setWeight(QFont::DemiBold);
  painter.setFont(caption);
  painter.setPen(QColor::fromRgba(_side == ReviewCardSide::question ? 0xFF238FF2 : 0xFF22A982));
  painter.drawText(QRect(20, 16, width() - 40, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   _side == ReviewCardSide::question ? QStringLiteral("问题") : QStringLiteral("答案"));
  QFont notice = font();
  notice.setPixelSize(16);
  painter.setFont(notice);
  painter.setPen(HomeDesign::secondaryText(*this));
  painter.drawText(rect().adjusted(20, 40, -20, -20), Qt::AlignCenter | Qt::TextWordWrap, unavailableNotice);
}
