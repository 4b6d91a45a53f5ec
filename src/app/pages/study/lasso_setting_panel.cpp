/*
 * Builds four switch rows that read their state from reactive flags and write through callbacks.
 * show pairs the controller's flags with their async setters, and the constructor needs just the
 * resulting source, so it can build the panel without knowing the controller. The source refers to
 * the flags by reference, while its callbacks share ownership of the controller and so keep it
 * alive as long as the panel holds them.
 */
#include "pages/study/lasso_setting_panel.h"

#include "controllers/lasso_controller.h"
#include "pages/study/document_tool_icon.h"
#include "pages/study/document_view_night_palette.h"
#include "pages/study/study_detail_icon.h"
#include "pages/study/tool_panel_host.h"
#include "pages/study/tool_setting_header.h"
#include "pages/study/tool_switch_row.h"
#include "toolkit/async/detach.h"

#include <QVBoxLayout>

void LassoSettingPanel::show(ToolPanelHost& host, QPoint anchor, std::shared_ptr<LassoController> lasso) {
  using Setter = QCoro::Task<void> (LassoController::*)(bool);
  // The outer capture is by reference because the helper is used only inside this function; the
  // stored callback copies the shared pointer, since it runs long after show has returned.
  const auto flag = [&lasso](tk::Rx<bool>& value, Setter setter) {
    return LassoSettingSource::Flag{value, [lasso, setter](bool on) {
                                      tk::detach(((*lasso).*setter)(on), QStringLiteral("saving the lasso settings"));
                                    }};
  };
  // The entries are matched by position to text, picture, handwriting and tape. All have the same
  // type, so swapping two would compile and tie a switch to the wrong setting.
  LassoSettingSource source{flag(lasso->selectText, &LassoController::setSelectTextAsync),
                            flag(lasso->selectPicture, &LassoController::setSelectPictureAsync),
                            flag(lasso->selectHandwriting, &LassoController::setSelectHandwritingAsync),
                            flag(lasso->selectTape, &LassoController::setSelectTapeAsync)};
  host.show(new LassoSettingPanel(host.context(), std::move(source)), host.resolveLayout(anchor, nominalHeight));
}

LassoSettingPanel::LassoSettingPanel(const QWidget& context, LassoSettingSource source, QWidget* parent)
    : QWidget(parent), _source(std::move(source)) {
  setObjectName(QStringLiteral("lasso_setting_panel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(buildToolSettingHeader(documentToolIcon(DocumentTool::lasso, toolSettingHeaderIconColor, std::nullopt),
                                           QStringLiteral("套索"), this));
  struct Kind {
    QIcon icon;
    QString label;
    LassoSettingSource::Flag& flag;
  };
  // Read once, so the icons keep the colour of the theme in force when the panel was built.
  const QColor iconColor = DocumentViewNightPalette::of(context).iconColor;
  // The entries refer to the member _source, because the parameter has already been moved from.
  const Kind kinds[] = {
      {documentToolIcon(DocumentTool::text, iconColor, std::nullopt), QStringLiteral("文本"), _source.selectText},
      {documentToolIcon(DocumentTool::picture, iconColor, std::nullopt), QStringLiteral("图片"), _source.selectPicture},
      {studyDetailIcon(StudyDetailIcon::pen, iconColor), QStringLiteral("手写笔"), _source.selectHandwriting},
      {studyDetailIcon(StudyDetailIcon::layers, iconColor), QStringLiteral("胶带"), _source.selectTape},
  };
  for (const Kind& kind : kinds) {
    // The array of kinds ends with the constructor, but the value callback binds to the reactive
    // flag itself, not to the array entry, so it stays usable afterwards.
    auto* row = new ToolSwitchRow({.icon = kind.icon,
                                   .label = kind.label,
                                   .value = [&flag = kind.flag.value] { return flag.value(); },
                                   .onToggled = kind.flag.set,
                                   .card = true,
                                   .height = 48},
                                  this);
    row->follow(kind.flag.value);
    column->addWidget(row);
  }
}
