/*
 * Lays out a home tab's title, an optional working widget and a centred notice in one column, and
 * wraps that column in the decorated page of the tab's theme.
 */
#include "pages/home/home_tab_placeholder.h"

#include <QBoxLayout>
#include <QLabel>

#include "pages/home/home_decorated_page.h"
#include "pages/home/home_design.h"

HomeTabPlaceholder::HomeTabPlaceholder(int tabIndex, const QString& title, const QString& notice, QWidget* working,
                                       QWidget* parent)
    : QWidget(parent) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 22, 24, 24);
  column->addWidget(HomeDesign::pageTitle(title));
  if (working) {
    column->addSpacing(12);
    column->addWidget(working);
  }
  auto* text = new QLabel(notice);
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  text->setObjectName(QStringLiteral("homeTabNotice"));
  // The stretch of 1 gives the notice the height left over, so it is centred in the space below
  // the title.
  column->addWidget(text, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new HomeDecoratedPage(content, HomeDesign::themeForIndex(tabIndex)));
  // Starts from the label's own palette, so that no role but the text colour changes.
  QPalette colours = text->palette();
  colours.setColor(QPalette::WindowText, HomeDesign::secondaryText(*this));
  text->setPalette(colours);
}
