/*
 * Builds the placeholder widget and stores its title on it as a dynamic property, so that titleOf
 * can read it back through a plain QWidget pointer.
 */
#include "pages/study/cards/list_state_view.h"

#include "pages/study/cards/cards_view_parts.h"

#include <QProgressBar>
#include <QVariant>
#include <QWidget>

namespace list_state_view {

namespace {

constexpr char titleProperty[] = "listStateTitle";

}  // namespace

QWidget* build(QWidget* parent, const QString& objectName, const QString& glyph, const QString& title,
               const QString& message, bool loading) {
  QWidget* ring = nullptr;
  if (loading) {
    auto* bar = new QProgressBar;
    // An equal minimum and maximum makes QProgressBar run as a busy indicator, with no percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(60, 4);
    ring = bar;
  }
  QWidget* state = cards_view_parts::emptyState(parent, objectName, glyph, title, message, ring);
  state->setProperty(titleProperty, title);
  cards_view_parts::applyTextColours(*state);
  return state;
}

QString titleOf(const QWidget* widget) { return widget ? widget->property(titleProperty).toString() : QString(); }

}  // namespace list_state_view
