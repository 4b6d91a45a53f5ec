#include "pages/widgets/not_built_page.h"

#include <QLabel>
#include <QVBoxLayout>

NotBuiltPage::NotBuiltPage(const QString& routeName, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("notBuiltPage"));
  auto* layout = new QVBoxLayout(this);
  layout->addStretch(1);
  auto* name = new QLabel(routeName, this);
  name->setObjectName(QStringLiteral("routeName"));
  QFont nameFont = name->font();
  nameFont.setPointSizeF(nameFont.pointSizeF() * 1.6);
  nameFont.setBold(true);
  name->setFont(nameFont);
  name->setAlignment(Qt::AlignCenter);
  layout->addWidget(name);
  auto* note = new QLabel(QStringLiteral("not built yet"), this);
  note->setAlignment(Qt::AlignCenter);
  layout->addWidget(note);
  layout->addStretch(1);
}
