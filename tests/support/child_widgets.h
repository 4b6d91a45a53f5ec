#pragma once

// The descendants of a widget that are of a class, in creation order.
// Unlike findChildren it works for widget classes without a meta-object of
// their own, for which qobject_cast would take any widget.
#include <QWidget>

#include <vector>

template <typename T>
std::vector<T*> childWidgets(const QWidget& parent) {
  std::vector<T*> found;
  for (QWidget* widget : parent.findChildren<QWidget*>()) {
    if (auto* match = dynamic_cast<T*>(widget)) found.push_back(match);
  }
  return found;
}
