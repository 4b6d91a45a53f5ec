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
  host.show(new LassoSettingPanel(host.context(), std::move(lasso)), host.resolveLayout(anchor, nominalHeight));
}

LassoSettingPanel::LassoSettingPanel(const QWidget& context, std::shared_ptr<LassoController> lasso, QWidget* parent)
    : QWidget(parent), _lasso(std::move(lasso)) {
  setObjectName(QStringLiteral("lasso_setting_panel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(buildToolSettingHeader(documentToolIcon(DocumentTool::lasso, toolSettingHeaderIconColor, std::nullopt),
                                           QStringLiteral("套索"), this));
  using Setter = QCoro::Task<void> (LassoController::*)(bool);
  struct Kind {
    QIcon icon;
    QString label;
    tk::Rx<bool>& flag;
    Setter setter;
  };
  const QColor iconColor = DocumentViewNightPalette::of(context).iconColor;
  const Kind kinds[] = {
      {documentToolIcon(DocumentTool::text, iconColor, std::nullopt), QStringLiteral("文本"), _lasso->selectText,
       &LassoController::setSelectTextAsync},
      {documentToolIcon(DocumentTool::picture, iconColor, std::nullopt), QStringLiteral("图片"), _lasso->selectPicture,
       &LassoController::setSelectPictureAsync},
      {studyDetailIcon(StudyDetailIcon::pen, iconColor), QStringLiteral("手写笔"), _lasso->selectHandwriting,
       &LassoController::setSelectHandwritingAsync},
      {studyDetailIcon(StudyDetailIcon::layers, iconColor), QStringLiteral("胶带"), _lasso->selectTape,
       &LassoController::setSelectTapeAsync},
  };
  for (const Kind& kind : kinds) {
    auto* row = new ToolSwitchRow({.icon = kind.icon,
                                   .label = kind.label,
                                   .value = [&flag = kind.flag] { return flag.value(); },
                                   .onToggled =
                                       [lasso = _lasso, setter = kind.setter](bool on) {
                                         tk::detach(((*lasso).*setter)(on), QStringLiteral("saving the lasso settings"));
                                       },
                                   .card = true,
                                   .height = 48},
                                  this);
    row->follow(kind.flag);
    column->addWidget(row);
  }
}
