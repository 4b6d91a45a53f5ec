#pragma once

#include <QWidget>

// The page of a route whose screen is not part of this build yet: it says
// so, with the route's name.
class NotBuiltPage : public QWidget {
 public:
  explicit NotBuiltPage(const QString& routeName, QWidget* parent = nullptr);
};
