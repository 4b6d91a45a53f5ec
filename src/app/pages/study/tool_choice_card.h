#pragma once

#include "toolkit/rx/observe.h"
#include "toolkit/rx/rx.h"

#include <QAbstractButton>
#include <QColor>
#include <QPainter>

#include <functional>
#include <optional>

// One of the side-by-side choices of a tool setting panel (a mode, a
// category): a rounded card with an optional mark and a label cut with an
// ellipsis. The current choice is filled with the tool-setting accent
// colour, its mark and text white; the others lie on the card colour with
// the text in dark blue (the accent in the dark theme) and the mark in
// markColor.
class ToolChoiceCard : public QAbstractButton {
 public:
  static constexpr int markSize = 24;

  struct Options {
    QString label;
    std::function<bool()> isCurrent;
    std::function<void()> onTap;
    // Draws the mark in the colour inside a markSize square; none: text only.
    std::function<void(QPainter&, const QRectF&, const QColor&)> mark;
    // Of the mark of a choice that is not current; dark blue when unset.
    std::optional<QColor> markColor;
    int height = 42;
  };

  explicit ToolChoiceCard(Options options, QWidget* parent = nullptr);

  template <typename T>
  ToolChoiceCard& follow(tk::Rx<T>& source) {
    tk::observe(this, source, [this](const T&) { update(); });
    return *this;
  }
  bool isCurrent() const { return _options.isCurrent && _options.isCurrent(); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Options _options;
};
