/*
 * Builds a widget filled edge to edge by one drawing page, which the initializer list creates
 * first, so it is already a child when the theme is applied.
 */
#include "pages/draw_demo/drawing_app.h"

#include "pages/draw_demo/drawing_page.h"
#include "theme/app_theme.h"

#include <QVBoxLayout>

namespace draw_demo {

DrawingApp::DrawingApp(QWidget* parent) : QWidget(parent), _home(new DrawingPage(this)) {
  setObjectName(QStringLiteral("drawingApp"));
  setWindowTitle(QStringLiteral("画板 Demo"));
  AppTheme::apply(*this, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_home);
}

}  // namespace draw_demo
