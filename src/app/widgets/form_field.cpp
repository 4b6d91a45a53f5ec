/*
 * Builds a captioned line edit inside a styled frame, with a hidden error label below it. The
 * constructor gives the frame a horizontal row, and setPrefix and setTrailing later add widgets to
 * either side of the input in that row. validate runs the validator on the untrimmed text and
 * shows or hides the error label to match.
 */
#include "widgets/form_field.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// The child widgets are created without a parent; adding them to the layouts gives them one, which
// then owns them.
FormField::FormField(QString label, Validator validator, QWidget* parent)
    : QWidget(parent), _validator(std::move(validator)), _frame(new QWidget), _input(new QLineEdit),
      _error(new QLabel) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  auto* caption = new QLabel(label);
  caption->setStyleSheet(QStringLiteral("color: #5B5B6B; font-size: 13px;"));
  layout->addWidget(caption);
  // The style sheet below selects the frame by this name, so both must change together.
  _frame->setObjectName(QStringLiteral("formFieldFrame"));
  _frame->setStyleSheet(QStringLiteral(
      "#formFieldFrame { background: #F5F4FA; border: 1px solid #E2E0EE; border-radius: 10px; }"
      "QLineEdit { border: none; background: transparent; font-size: 15px; padding: 8px 4px; }"));
  auto* row = new QHBoxLayout(_frame);
  row->setContentsMargins(10, 2, 6, 2);
  // The stretch factor gives the input the width that a prefix or trailing widget leaves over.
  row->addWidget(_input, 1);
  _input->setAccessibleName(label);
  layout->addWidget(_frame);
  _error->setStyleSheet(QStringLiteral("color: #D93A3A; font-size: 12px;"));
  _error->hide();
  layout->addWidget(_error);
}

void FormField::setPrefix(const QString& prefix) {
  auto* label = new QLabel(prefix);
  label->setStyleSheet(QStringLiteral("color: #2B2B38; font-size: 15px;"));
  // The cast relies on the constructor having set a QHBoxLayout. Index 0 puts the label before the
  // input, and a second prefix would land before the first.
  static_cast<QHBoxLayout*>(_frame->layout())->insertWidget(0, label);
}

void FormField::setTrailing(QWidget* trailing) { _frame->layout()->addWidget(trailing); }

void FormField::makeSecret() {
  _input->setEchoMode(QLineEdit::Password);
  QAction* eye = _input->addAction(QIcon(), QLineEdit::TrailingPosition);
  eye->setText(QStringLiteral("显示密码"));
  eye->setToolTip(QStringLiteral("显示密码"));
  // Redraws the eye from the current echo mode, with a slash across it while the text is hidden.
  // It has to run after each change of mode, and once at the start.
  const auto refresh = [this, eye] {
    const bool hidden = _input->echoMode() == QLineEdit::Password;
    QPixmap glyph(20, 20);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x7A, 0x78, 0x8C), 1.6));
    painter.drawEllipse(QRectF(2, 6, 16, 8));
    painter.drawEllipse(QRectF(8, 8, 4, 4));
    if (hidden) painter.drawLine(QPointF(3, 17), QPointF(17, 3));
    // Painting must be finished before the pixmap is turned into an icon.
    painter.end();
    eye->setIcon(QIcon(glyph));
  };
  refresh();
  connect(eye, &QAction::triggered, this, [this, refresh] {
    _input->setEchoMode(_input->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
    refresh();
  });
}

bool FormField::validate() {
  // A field without a validator is always valid.
  const std::optional<QString> error = _validator ? _validator(_input->text()) : std::nullopt;
  _error->setText(error.value_or(QString()));
  _error->setVisible(error.has_value());
  return !error;
}

QString FormField::errorText() const { return _error->isVisible() ? _error->text() : QString(); }
