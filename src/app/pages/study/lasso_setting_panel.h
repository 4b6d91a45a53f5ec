#pragma once

#include <QPoint>
#include <QWidget>

#include "toolkit/rx/rx.h"

#include <functional>
#include <memory>

class LassoController;
class ToolPanelHost;

// The four flags a lasso panel edits, each with how a change is stored.
struct LassoSettingSource {
  struct Flag {
    tk::Rx<bool>& value;
    std::function<void(bool)> set;
  };
  Flag selectText;
  Flag selectPicture;
  Flag selectHandwriting;
  Flag selectTape;
};

// The lasso's setting panel: one switch per kind of item a lasso selection
// picks up (texts, pictures, handwriting, tapes). Each switch writes
// through the controller, which saves a changed value, and every row
// follows its setting.
class LassoSettingPanel : public QWidget {
 public:
  static constexpr double nominalHeight = 300;

  // Below the anchor, a point in global coordinates.
  static void show(ToolPanelHost& host, QPoint anchor, std::shared_ptr<LassoController> lasso);

  // The context gives the theme.
  LassoSettingPanel(const QWidget& context, LassoSettingSource source, QWidget* parent = nullptr);

 private:
  LassoSettingSource _source;
};
