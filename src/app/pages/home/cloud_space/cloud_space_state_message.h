#pragma once

#include <QFrame>

// A centred block on a faint tint of a colour: a spinner while busy, else
// the icon; then the title and the description.
class CloudSpaceStateMessage : public QFrame {
 public:
  CloudSpaceStateMessage(char32_t icon, const QString& title, const QString& description, QColor colour, bool busy,
                         QWidget* parent = nullptr);
};
