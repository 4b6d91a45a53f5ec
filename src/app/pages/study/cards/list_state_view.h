#pragma once

#include <QString>

class QWidget;

// What a list of the navigator shows in place of its rows: the centred
// empty state, with a running bar under it while something loads. The
// title stays readable from the widget for whoever shows it.
namespace list_state_view {

QWidget* build(QWidget* parent, const QString& objectName, const QString& glyph, const QString& title,
               const QString& message, bool loading);
// The title of a widget built here; empty for any other widget.
QString titleOf(const QWidget* widget);

}  // namespace list_state_view
