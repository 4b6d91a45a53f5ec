/*
 * Builds a dialog of titled text sections inside a scroll area and offers a coroutine that shows
 * it. The coroutine trims the texts and stops early on a blank reason; the constructor then adds a
 * section for each text it has, wraps the column in the scroll area and adds a close button.
 */
#include "pages/widgets/sync_failure_detail_dialog.h"

#include "pages/home/home_design.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kSectionGap = 14;

// One titled value: the title in bold, then the value as selectable text.
QWidget* section(const QString& title, const QString& value) {
  // The box has no parent yet; the layout it is added to gives it one.
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* heading = new QLabel(title);
  heading->setObjectName(QStringLiteral("syncFailureSectionTitle"));
  heading->setFont(HomeDesign::sized(heading->font(), 13, QFont::Bold));
  column->addWidget(heading);
  // The line height needs rich text, so the value is escaped first: a message such as "a < b"
  // would otherwise be read as markup.
  auto* text = new QLabel(QStringLiteral("<div style=\"line-height:150%\">%1</div>").arg(value.toHtmlEscaped()));
  text->setObjectName(QStringLiteral("syncFailureSectionValue"));
  // Keeps the raw value, since the label's own text now holds the markup and the escapes.
  text->setProperty("plainValue", value);
  text->setTextFormat(Qt::RichText);
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text->setFont(HomeDesign::sized(text->font(), 14));
  column->addWidget(text);
  return box;
}

}  // namespace

SyncFailureDetailDialog::SyncFailureDetailDialog(const QString& message, const QString& code, const QString& detail,
                                                 QWidget* parent)
    : HomeDialog(QStringLiteral("同步失败详情"), true, maxContentWidth + 48, parent) {
  setObjectName(QStringLiteral("syncFailureDetailDialog"));
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kSectionGap);
  column->addWidget(section(QStringLiteral("失败原因"), message));
  if (!code.isEmpty()) column->addWidget(section(QStringLiteral("异常码"), code));
  if (!detail.isEmpty()) column->addWidget(section(QStringLiteral("技术详情"), detail));
  // Takes up spare height so that short texts stay at the top.
  column->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("syncFailureDetailScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setMaximumSize(maxContentWidth, maxContentHeight);
  scroll->setWidget(content);
  // QScrollArea::setWidget turns the content's background fill on, so this has to come after it;
  // with both fills off the dialog shows through.
  content->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  body()->addWidget(scroll);
  addAction(HomeDesign::textButton(QStringLiteral("关闭")), [this] { close(std::nullopt); });
}

QCoro::Task<> showSyncFailureDetailDialogAsync(QString message, std::optional<QString> code,
                                               std::optional<QString> detail) {
  const QString reason = message.trimmed();
  if (reason.isEmpty()) co_return;
  co_await (new SyncFailureDetailDialog(reason, code.value_or(QString()).trimmed(),
                                        detail.value_or(QString()).trimmed()))
      ->showAsync();
}
