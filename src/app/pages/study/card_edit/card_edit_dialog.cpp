/*
 * Shows a card's contents as a column and stores edits through the command manager. State is
 * changed first and _rebuild() then brings the widgets in line, reusing a content's view as long
 * as its shape string is the same. Typed text lives in _textDrafts and is committed when its
 * selection ends, before an append or a history action, and on closing. A new text stays in
 * _pendingTextContents until it holds something to store. The coroutines keep a QPointer to the
 * dialog, because it can be destroyed while they wait.
 */
#include "pages/study/card_edit/card_edit_dialog.h"

#include "controllers/card_canvas_tool_state.h"
#include "controllers/document_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/draw_path_chage_info.h"
#include "controllers/draw_object_controller.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/tape_controller.h"
#include "models/card_list_model.h"
#include "controllers/text_style_preference_controller.h"
#include "folira/canvas_text_editor/text_editor_controller.h"
#include "pages/command/command_manager.h"
#include "base/registered_controller.h"
#include "pages/study/card_edit/card_canvas_toolbar.h"
#include "pages/study/card_edit/card_text_preview.h"
#include "pages/study/card_rich_text_canvas.h"
#include "pages/study/card_rich_text_editor.h"
#include "pages/study/study_detail_notice.h"
#include "pages/study/style_toolbar.h"
#include "pages/study/tool_panel_host.h"
#include "theme/app_theme.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/error_router.h"
#include "toolkit/di/container.h"
#include "toolkit/ui/overlay_host.h"
#include "utils/card_rich_text_helper.h"

#include <QApplication>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Text of spaces and line breaks alone counts as blank.
bool isBlank(const StyledCharacterList& characters) {
  return CardRichTextHelper::toPlainText(characters).trimmed().isEmpty();
}

QToolButton* compactButton(const QString& text, const QString& name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setObjectName(name);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// A press on the body outside every content view ends editing.
class CardEditBodyContent : public QWidget {
 public:
  CardEditBodyContent(std::function<void()> onEmptyPress, QWidget* parent)
      : QWidget(parent), _onEmptyPress(std::move(onEmptyPress)) {}

 protected:
  // A press arrives here only if no content view took it; accepting it keeps it from travelling on
  // to the scroll area and the dialog.
  void mousePressEvent(QMouseEvent* event) override {
    _onEmptyPress();
    event->accept();
  }

 private:
  std::function<void()> _onEmptyPress;
};

}  // namespace

QColor CardEditDialog::backgroundColor(bool dark) { return dark ? QColor(0xFF111827) : QColor(0xFFF3F5F9); }
QColor CardEditDialog::borderColor(bool dark) { return dark ? QColor(0xFF2A3548) : QColor(0xFFE4E9F2); }
QColor CardEditDialog::mutedTextColor(bool dark) { return dark ? QColor(0xFFAAB4C5) : QColor(0xFF667085); }
QColor CardEditDialog::separatorColor(bool dark) { return dark ? QColor(0xFF253044) : QColor(0xFFD0D5DD); }

CardEditDialog::CardEditDialog(std::shared_ptr<DocCardWithDetail> card, QWidget* parent)
    : QDialog(parent),
      _card(std::move(card)),
      _pdfCardController(registeredController<PdfCardController>()),
      _drawController(registeredController<DrawController>()),
      _drawObjectController(registeredController<DrawObjectController>()),
      _tapeController(registeredController<TapeController>()),
      _commandManager(registeredController<CommandManager>()) {
  setObjectName(QStringLiteral("card_edit_dialog"));
  setModal(true);
  setWindowTitle(QStringLiteral("编辑卡片"));
  _toolPanelHost = std::make_unique<ToolPanelHost>(*this);

  // One controller serves every text of the card, so only one text can be edited at a time. It
  // starts with the preferred style, which new text then takes.
  _richTextController = std::make_shared<TextEditorController>(
      TextStylePreferenceController::ensureRegistered()->preferredStyle());
  _cardCanvasToolState = std::make_shared<CardCanvasToolState>();
  _syncTextDrafts();
  _selectedCanvasContentId = _firstCanvasContentId();

  if (_drawController) {
    _canvasAutoExpandWorkers.push_back(
        _drawController->drawPathChageInfo.connect([this](const DrawPathChageInfo& change) {
          _noteCanvasChanged(change.filePathName);
          _scheduleActiveCanvasAutoExpand();
        }));
  }
  if (_drawObjectController) {
    _canvasAutoExpandWorkers.push_back(
        _drawObjectController->drawObjectRevision.subscribe([this](qint64) {
          if (_selectedCanvasContentId) _changedCanvasIds.insert(*_selectedCanvasContentId);
          _scheduleActiveCanvasAutoExpand();
        }));
  }
  if (_tapeController) {
    _canvasAutoExpandWorkers.push_back(
        _tapeController->tapeStateRevision.subscribe([this](qint64) {
          if (_selectedCanvasContentId) _changedCanvasIds.insert(*_selectedCanvasContentId);
          _scheduleActiveCanvasAutoExpand();
        }));
  }

  if (_pdfCardController) {
    // A reload of the store replaces its card objects; the editor moves to
    // the new one of its card, so that its commands find the card again.
    const CardListModel* list = &_pdfCardController->cardList();
    connect(list, &QAbstractItemModel::rowsInserted, this, [this] { _rebindAfterStoreReload(); });
    connect(list, &QAbstractItemModel::modelReset, this, [this] { _rebindAfterStoreReload(); });
  }

  // A dialog is a window of its own, which takes no palette from the
  // window it opens over: it wears the theme of the shell it sits in.
  if (parent) {
    const QWidget& themed = AppTheme::themeRoot(*parent);
    setPalette(themed.palette());
    setFont(themed.font());
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _header = _buildHeader();
  column->addWidget(_header);
  const auto divider = [&] {
    auto* line = new QFrame(this);
    line->setFixedHeight(1);
    _dividers.push_back(line);
    column->addWidget(line);
  };
  divider();
  _body = new QScrollArea(this);
  _body->setObjectName(QStringLiteral("card_edit_content_scroll_view"));
  _body->setWidgetResizable(true);
  _body->setFrameShape(QFrame::NoFrame);
  _body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _bodyContent = new CardEditBodyContent([this] { _clearEditingState(); }, _body);
  _bodyContent->setObjectName(QStringLiteral("card_edit_body"));
  _bodyLayout = new QVBoxLayout(_bodyContent);
  _bodyLayout->setContentsMargins(0, 0, 0, 0);
  _bodyLayout->setSpacing(0);
  _body->setWidget(_bodyContent);
  _body->viewport()->setBackgroundRole(QPalette::Window);
  column->addWidget(_body, 1);
  divider();
  _footer = _buildFooter();
  column->addWidget(_footer);

  // Without a parent an area of 1200 by 800 is assumed. The width is then 0.75 * min(1168, 720) =
  // 540 and the height min(704, 720) = 704.
  const QSize screen = parent ? tk::OverlayHost::coveredArea(*parent).size() : QSize(1200, 800);
  const double width = 0.75 * std::min(screen.width() - 32, 720);
  const double height = std::min(screen.height() - 96, 720);
  resize(int(width), int(height));
  _applyThemeColours();
  _rebuild();
  // Both may finish at once, so they start once the view exists.
  _cardCanvasToolSettingsLoadFuture.emplace(_loadCardCanvasToolSettingsAsync());
  tk::detach(_resolveStudySetFolderAsync(), QStringLiteral("finding the study set's folder"));
}

// The flag is set first, so that a late _rebuild() returns at once. The subscriptions go next,
// because their callbacks use members, and the panel host goes while the dialog it refers to is
// still whole.
CardEditDialog::~CardEditDialog() {
  _isDisposed = true;
  _canvasAutoExpandWorkers.clear();
  _toolPanelHost.reset();
  if (_commandManager) _commandManager->unregisterSelectionSaver(this);
}

bool CardEditDialog::_dark() const { return AppTheme::isDark(palette()); }

void CardEditDialog::_applyThemeColours() {
  const bool dark = _dark();
  // Recorded before setPalette(), which sends a palette change back into changeEvent(). That
  // nested call finds the theme already noted and the window colour already right, so it neither
  // recurses nor rebuilds.
  _themeColoursDark = dark;
  // A style sheet here would keep the children from the dialog's palette:
  // the background is the palette's window colour instead.
  QPalette colours = palette();
  colours.setColor(QPalette::Window, backgroundColor(dark));
  setPalette(colours);
  setAutoFillBackground(true);
  for (QFrame* line : _dividers) line->setStyleSheet(QStringLiteral("background: %1;").arg(borderColor(dark).name()));
  // A style sheet's text takes no colour from a palette set later: it is
  // named here with the fill.
  const QString footerButton =
      QStringLiteral("QToolButton { background: %1; color: %2; border: none; border-radius: 8px; padding: 6px 12px; }")
          .arg(dark ? QColor(0xFF1F2937).name() : QColor(0xFFE8ECF2).name(),
               colours.color(QPalette::ButtonText).name());
  for (auto* button : {_appendTextButton, _appendCanvasButton}) button->setStyleSheet(footerButton);
}

void CardEditDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The constructor sets the parent's palette before the body exists; that change is left to the
  // later _applyThemeColours() call.
  if (event->type() != QEvent::PaletteChange || !_body) return;
  const bool themeChanged = _dark() != _themeColoursDark;
  if (palette().color(QPalette::Window) != backgroundColor(_dark())) _applyThemeColours();
  // The content views were built in the other theme's colours: their
  // shapes carry the theme, so the rebuild makes them anew.
  if (themeChanged) _rebuild();
}

// Used after a wait to decide whether the result may still touch the view or show a message.
bool CardEditDialog::_isShown() const { return !_isDisposed && !_isClosed && isVisible(); }

QCoro::Task<void> CardEditDialog::_loadCardCanvasToolSettingsAsync() {
  const QPointer<CardEditDialog> self(this);
  // The coroutine holds its own reference, so the load can finish even if the dialog is destroyed
  // meanwhile.
  const auto state = _cardCanvasToolState;
  co_await state->loadSettingsAsync();
  if (!self || self->_isDisposed) co_return;
  self->_cardCanvasToolSettingsLoaded = true;
  self->_rebuild();
}

QCoro::Task<void> CardEditDialog::_resolveStudySetFolderAsync() {
  const QPointer<CardEditDialog> self(this);
  const auto documents = registeredController<DocumentController>();
  if (!documents) co_return;
  const QString folder = co_await documents->currentStudySet().directoryAsync();
  if (!self || self->_isDisposed) co_return;
  self->_studySetFolder = folder;
  // Pictures read before the folder was known show again.
  for (auto& [id, view] : self->_contentViews) view.shape.clear();
  self->_rebuild();
}

void CardEditDialog::_rebindAfterStoreReload() {
  const auto& cards = _pdfCardController->cardMap();
  const auto found = cards.find(_card->card.id);
  // Inserted rows may belong to other cards. If the store still holds the same object there is
  // nothing to move to, and if the card is gone the editor keeps the object it has.
  if (found == cards.end() || found->second == _card) return;
  setCard(found->second);
  // Drafts typed before the reload are stored into the reloaded card.
  const QPointer<CardEditDialog> self(this);
  tk::detach(
      [self]() -> QCoro::Task<void> {
        if (self) co_await self->_commitAllTextChangesAsync();
      }(),
      QStringLiteral("storing card texts after a reload"));
}

// Drafts of texts that the new card still contains are kept, so unsaved typing survives the
// switch. The selected canvas is kept too if the new card has it; otherwise the first canvas takes
// its place.
void CardEditDialog::setCard(std::shared_ptr<DocCardWithDetail> card) {
  _card = std::move(card);
  _syncTextDrafts();
  if (!_selectedCanvasContentId || !_findContentEx(*_selectedCanvasContentId, EPickType::canvas))
    _selectedCanvasContentId = _firstCanvasContentId();
  _rebuild();
}

// The view.

QWidget* CardEditDialog::_buildHeader() {
  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("card_edit_header"));
  header->setFixedHeight(44);
  // The filter lets eventFilter() end editing on a press in the header's free area.
  header->installEventFilter(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(4);
  // The tool bar scrolls sideways when the header is too narrow for it.
  auto* strip = new QScrollArea(header);
  strip->setObjectName(QStringLiteral("card_canvas_toolbar_strip"));
  strip->setFrameShape(QFrame::NoFrame);
  strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  strip->setWidgetResizable(true);
  strip->viewport()->setAutoFillBackground(false);
  _toolbar = new CardCanvasToolbar(*this, strip);
  strip->setWidget(_toolbar);
  row->addWidget(strip, 1);
  _manageToggle = compactButton(QStringLiteral("编辑"), QStringLiteral("card_edit_manage_toggle"), header);
  connect(_manageToggle, &QToolButton::clicked, this, [this] { _toggleContentManageMode(); });
  row->addWidget(_manageToggle);
  _closeButton = compactButton(QStringLiteral("✕"), QStringLiteral("card_edit_close"), header);
  _closeButton->setToolTip(QStringLiteral("关闭"));
  connect(_closeButton, &QToolButton::clicked, this,
          [this] { tk::detach(_closeDialogAsync(), QStringLiteral("closing the card editor")); });
  row->addWidget(_closeButton);
  return header;
}

QWidget* CardEditDialog::_buildFooter() {
  auto* footer = new QWidget(this);
  footer->setObjectName(QStringLiteral("card_edit_footer"));
  auto* column = new QVBoxLayout(footer);
  column->setContentsMargins(8, 6, 8, 6);
  column->addWidget(_buildStyleToolbar(footer));
  auto* buttons = new QHBoxLayout;
  _appendTextButton = compactButton(QStringLiteral("添加文本"), QStringLiteral("card_edit_append_text"), footer);
  _appendCanvasButton = compactButton(QStringLiteral("添加画布"), QStringLiteral("card_edit_append_canvas"), footer);
  for (auto* button : {_appendTextButton, _appendCanvasButton}) buttons->addWidget(button);
  buttons->addStretch();
  connect(_appendTextButton, &QToolButton::clicked, this,
          [this] { tk::detach(_appendTextContentAsync(), QStringLiteral("adding a card text")); });
  connect(_appendCanvasButton, &QToolButton::clicked, this,
          [this] { tk::detach(_appendCanvasContentAsync(), QStringLiteral("adding a card canvas")); });
  column->addLayout(buttons);
  return footer;
}

// Shown while a typed text is selected: it follows the typing style at the
// caret, and an explicit choice also becomes the style of new text.
StyleToolbar* CardEditDialog::_buildStyleToolbar(QWidget* footer) {
  StyleToolbar::Callbacks callbacks;
  callbacks.onStyleChanged = [this](const TextStyle& style) { _richTextController->setCurrentTextStyle(style); };
  callbacks.onExplicitStyleChange = [](const TextStyle&, const TextStyle& next, const StyleToolbar::Properties& changed) {
    TextStylePreferenceController::ensureRegistered()->applyExplicitChange(changed, {}, next);
  };
  _styleToolbar = new StyleToolbar(_richTextController->currentTextStyle(), std::move(callbacks), footer);
  _styleToolbar->setVisible(false);
  // The way back from the callbacks above: moving the caret changes the controller's style, and
  // the tool bar follows it.
  _richTextStyleWatch = _richTextController->styleNotifier.connect(
      [this] { _styleToolbar->setTextStyle(_richTextController->currentTextStyle()); });
  return _styleToolbar;
}

void CardEditDialog::_rebuild() {
  // A nested call is dropped, not queued. Callers therefore have to finish changing the state
  // before they call this, or the change stays invisible until the next rebuild.
  if (_isDisposed || _rebuilding) return;
  _rebuilding = true;
  _manageToggle->setText(_isManageMode ? QStringLiteral("完成") : QStringLiteral("编辑"));
  for (auto* button : {_manageToggle, _closeButton, _appendTextButton, _appendCanvasButton})
    button->setEnabled(!_isContentBusy);
  _body->verticalScrollBar()->setEnabled(!_isCanvasPointerActive);
  _styleToolbar->setVisible(_selectedTextContentId.has_value());
  if (_selectedTextContentId) _styleToolbar->setTextStyle(_richTextController->currentTextStyle());
  _rebuildBody();
  _toolbar->refresh();
  _rebuilding = false;
}

// Describes all that would require a new widget, so that equal strings mean the view can be
// reused. In the light theme, outside manage mode, a text being edited at revision 3 ends in "de3"
// and an unselected one in "dp". Typed characters are left out, as previews take them in place.
// The letter e must stay reserved for editing, because _rebuildBody() searches for it.
QString CardEditDialog::_shapeOf(const DocCardContentEx& content) const {
  const QString& id = content.content.id;
  QString shape = QString::number(int(content.content.type)) + (_isManageMode ? QStringLiteral("m") : QString()) +
                  (_dark() ? QStringLiteral("n") : QStringLiteral("d"));
  switch (content.content.type) {
    case EPickType::textInput:
      shape += _selectedTextContentId == id ? QStringLiteral("e%1").arg(_richTextRevision) : QStringLiteral("p");
      break;
    case EPickType::rectangleExtract:
    case EPickType::textExtract:
      shape += QString::number(content.version.value());
      break;
    default:
      break;
  }
  return shape;
}

void CardEditDialog::_rebuildBody() {
  _syncTextDrafts();
  // Empties the layout without destroying the content widgets, which stay children of the body and
  // are added again below. Separators and the empty label carry the property and are made anew
  // each time.
  while (QLayoutItem* item = _bodyLayout->takeAt(0)) {
    if (QWidget* widget = item->widget(); widget && widget->property("cardSeparator").toBool()) widget->deleteLater();
    delete item;
  }
  // Manage mode lists stored contents only; pending texts appear just in the normal view.
  const auto shown = _isManageMode ? _card->contents : _displayedContents();
  std::set<QString> live;
  int index = 0;
  for (const auto& content : shown) {
    const QString& id = content->content.id;
    live.insert(id);
    const QString shape = _shapeOf(*content);
    // A content seen for the first time gets an empty entry here, and its null item leads to a
    // build.
    auto& view = _contentViews[id];
    if (!view.item || view.shape != shape) {
      // An editing view goes at once: the shared controller is handed to the
      // next one, which a late destruction would take it from again.
      if (view.item && view.shape.contains('e')) {
        delete view.item;
      } else if (view.item) {
        view.item->deleteLater();
      }
      view.item = _isManageMode ? _buildManageableContentItem(content, index) : _buildContentItem(content);
      view.shape = shape;
    } else if (content->content.type == EPickType::canvas) {
      _refreshCanvasItem(content, view.item);
    } else {
      const QString name = QStringLiteral("card_rich_text_preview_") + id;
      // The preview is the item itself in the normal view but may sit inside a row in manage mode,
      // hence the search by name. An open editor is not found this way and needs no update, since
      // it writes the draft itself.
      QWidget* shown = view.item->objectName() == name ? view.item : view.item->findChild<QWidget*>(name);
      if (auto* preview = dynamic_cast<CardTextPreview*>(shown)) preview->setCharacters(_textDrafts[id]);
    }
    if (index > 0) {
      auto* separator = new QFrame(_bodyContent);
      separator->setProperty("cardSeparator", true);
      separator->setFixedHeight(1);
      separator->setStyleSheet(QStringLiteral("background: %1;").arg(separatorColor(_dark()).name()));
      _bodyLayout->addWidget(separator);
    }
    _bodyLayout->addWidget(view.item);
    view.item->show();
    ++index;
  }
  // Views of contents that are no longer shown are removed together with their canvas entry, so
  // that neither map keeps a pointer for an id that is gone.
  for (auto it = _contentViews.begin(); it != _contentViews.end();) {
    if (live.contains(it->first)) {
      ++it;
      continue;
    }
    if (it->second.item) it->second.item->deleteLater();
    _canvasViews.erase(it->first);
    it = _contentViews.erase(it);
  }
  if (shown.empty()) {
    auto* empty = new QLabel(QStringLiteral("暂无卡片内容"), _bodyContent);
    // Marked like a separator so that the next rebuild removes it.
    empty->setProperty("cardSeparator", true);
    empty->setObjectName(QStringLiteral("card_edit_empty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setStyleSheet(QStringLiteral("color: %1;").arg(mutedTextColor(_dark()).name()));
    _bodyLayout->addWidget(empty, 1);
  } else {
    // The stretch takes the spare height, which keeps a short list at the top.
    _bodyLayout->addStretch(1);
  }
  _rebuildFooter();
}

void CardEditDialog::_rebuildFooter() {
  const bool editing = _selectedTextContentId.has_value();
  if (_styleBar) _styleBar->setVisible(editing);
}

QWidget* CardEditDialog::_buildContentItem(const std::shared_ptr<DocCardContentEx>& content) {
  switch (content->content.type) {
    case EPickType::textExtract: {
      const QString text = content->content.pickText.trimmed().isEmpty()
                               ? QStringLiteral("该摘录内容暂不可在此编辑")
                               : content->content.pickText;
      return _buildReadonlyContent(text);
    }
    case EPickType::rectangleExtract:
      return _buildRectangleExtractItem(content->content);
    case EPickType::textInput:
      return _buildTextInputItem(content);
    case EPickType::canvas:
      return _buildCanvasItem(content);
  }
  return _buildReadonlyContent({});
}

QWidget* CardEditDialog::_buildReadonlyContent(const QString& text) {
  auto* label = new CardTextPreview(CardRichTextHelper::fromPlainText(text), _dark(), _bodyContent);
  // A read-only content cannot be selected, so tapping it ends whatever is being edited.
  label->onTap = [this] { _clearEditingState(); };
  return label;
}

QWidget* CardEditDialog::_buildRectangleExtractItem(const DocCardContent& content) {
  if (content.extractPicture.isEmpty()) return _buildReadonlyContent(QStringLiteral("图片丢失！"));
  auto* label = new QLabel(_bodyContent);
  label->setAlignment(Qt::AlignCenter);
  // Until the study set's folder is known there is no path and the missing-picture text shows;
  // _resolveStudySetFolderAsync() has the item built again afterwards.
  const std::optional<QString> path =
      _studySetFolder ? content.resolveExtractPicturePath(*_studySetFolder) : std::nullopt;
  QImageReader reader(path.value_or(QString()));
  // Applies the orientation stored in the picture, which the reader ignores by default.
  reader.setAutoTransform(true);
  const QImage image = path ? reader.read() : QImage();
  if (image.isNull()) {
    label->setText(QStringLiteral("图片丢失！"));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(mutedTextColor(_dark()).name()));
  } else {
    // Only the height is limited and the width follows: 800 by 840 becomes 400 by 420, while a
    // picture of 800 by 420 stays as it is.
    label->setPixmap(QPixmap::fromImage(image.height() > 420 ? image.scaledToHeight(420, Qt::SmoothTransformation)
                                                             : image));
  }
  return label;
}

QWidget* CardEditDialog::_buildTextInputItem(const std::shared_ptr<DocCardContentEx>& content) {
  _ensureTextDraft(*content);
  const QString id = content->content.id;
  if (_selectedTextContentId == id) {
    auto* editor = new CardRichTextEditor(
        {.controller = _richTextController,
         .characters = _textDrafts[id],
         .revision = _richTextRevision,
         .onChanged = [this, id](const StyledCharacterList& characters) { _textDrafts[id] = characters; },
         .invertColors = _dark(),
         .key = id},
        _bodyContent);
    editor->setObjectName(QStringLiteral("card_rich_text_editor_") + id);
    // The focus waits for the event loop, when the editor has been put into the body's layout.
    // With the editor as context, the call is dropped if the editor is destroyed first.
    QTimer::singleShot(0, editor, [editor] {
      if (editor->canvas()) editor->canvas()->setFocus(Qt::OtherFocusReason);
    });
    return editor;
  }
  auto* preview = new CardTextPreview(_textDrafts[id], _dark(), _bodyContent);
  preview->setObjectName(QStringLiteral("card_rich_text_preview_") + id);
  preview->onTap = [this, id] { _selectTextContent(id); };
  return preview;
}

// Returns a copy with the pending texts placed after the stored contents, so adding to it never
// changes the card.
std::vector<std::shared_ptr<DocCardContentEx>> CardEditDialog::_displayedContents() const {
  auto shown = _card->contents;
  for (const auto& [id, content] : _pendingTextContents) shown.push_back(content);
  return shown;
}

void CardEditDialog::_showMessage(const QString& title, const QString& message) {
  if (!_isShown()) return;
  StudyDetailNotice::show(*this, title + QStringLiteral("\n") + message);
}

void CardEditDialog::_showTextCommitFailedMessage() { _showMessage(QStringLiteral("保存失败"), textCommitFailedMessage); }

void CardEditDialog::_scrollBodyToEnd() {
  auto* bar = _body->verticalScrollBar();
  auto* animation = new QPropertyAnimation(bar, "value", bar);
  animation->setDuration(180);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  // The end value is fixed at this moment, so callers wait until a new content has been laid out;
  // otherwise the scroll would stop short of it.
  animation->setEndValue(bar->maximum());
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Selection.

void CardEditDialog::_selectTextContent(const QString& id) {
  _clearCanvasSelection();
  // Moving from one text to another commits the first one. Tapping the text that is already
  // selected skips this and keeps its editing state.
  if (_selectedTextContentId && *_selectedTextContentId != id) _clearTextSelection();
  _selectedTextContentId = id;
  _rebuild();
}

void CardEditDialog::_clearTextSelection() {
  if (!_selectedTextContentId) return;
  _richTextController->reset();
  // The selection is emptied before the rebuild, so that the text comes back as a preview. Its
  // draft stays in _textDrafts, where the queued commit reads it.
  const QString id = *std::exchange(_selectedTextContentId, std::nullopt);
  _queueTextContentCommit(id);
  _rebuild();
}

void CardEditDialog::_clearEditingState() {
  _clearTextSelection();
  _clearCanvasSelection();
  if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
}

bool CardEditDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _header && event->type() == QEvent::MouseButtonPress) {
    // A press on the tool bar's own buttons keeps the edit; anywhere else
    // on the header ends it.
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    // The tool bar's parent is the viewport and the next one up is the scrolling strip, whose
    // geometry is in header coordinates, like the press.
    if (!_toolbar->parentWidget()->parentWidget()->geometry().contains(at)) _clearEditingState();
    return false;
  }
  // Canvas widgets are recognised by this property. The filter only watches them: the event still
  // goes on to the canvas.
  if (const auto id = watched->property("cardCanvasId"); id.isValid()) {
    switch (event->type()) {
      case QEvent::TabletPress:
      case QEvent::MouseButtonPress:
      case QEvent::TouchBegin:
        _handleCanvasPointerDown(id.toString(), event);
        break;
      case QEvent::TabletMove:
      case QEvent::MouseMove:
      case QEvent::TouchUpdate:
        _handleCanvasPointerMove(id.toString(), event);
        break;
      case QEvent::TabletRelease:
      case QEvent::MouseButtonRelease:
      case QEvent::TouchEnd:
      case QEvent::TouchCancel:
        _handleCanvasPointerEnd(event);
        break;
      default:
        break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Drafts.

void CardEditDialog::_syncTextDrafts() {
  // Removes drafts whose content is neither in the card nor pending, then adds those that are
  // missing. Existing drafts are never overwritten, so a rebuild in the middle of typing loses
  // nothing.
  std::set<QString> live;
  for (const auto& content : _card->contents)
    if (content->content.type == EPickType::textInput) live.insert(content->content.id);
  for (const auto& [id, content] : _pendingTextContents) live.insert(id);
  std::erase_if(_textDrafts, [&](const auto& entry) { return !live.contains(entry.first); });
  for (const auto& content : _displayedContents())
    if (content->content.type == EPickType::textInput) _ensureTextDraft(*content);
}

void CardEditDialog::_ensureTextDraft(const DocCardContentEx& content) {
  if (!_textDrafts.contains(content.content.id))
    _textDrafts[content.content.id] = CardRichTextHelper::resolveStyledText(content.content);
}

// Unlike _syncTextDrafts() this overwrites drafts with the stored text, which is right only after
// an undo or redo has changed the contents beneath them. Content whose styled form cannot be read
// falls back to its plain text.
void CardEditDialog::_syncTextDraftsFromContents() {
  for (const auto& content : _card->contents) {
    if (content->content.type != EPickType::textInput) continue;
    _textDrafts[content->content.id] = CardRichTextHelper::tryDeserialize(content->content.styledTextJson)
                                           .value_or(CardRichTextHelper::fromPlainText(content->content.pickText));
  }
}

// Commits.

void CardEditDialog::_queueTextContentCommit(const QString& id) {
  const QPointer<CardEditDialog> self(this);
  auto commit = [self, id]() -> QCoro::Task<void> {
    std::exception_ptr failure;
    try {
      if (self) co_await self->_commitTextContentChangeAsync(id);
    } catch (...) {
      failure = std::current_exception();
    }
    // Nobody waits for a queued commit, so its failure is reported and shown here and goes no
    // further. The dialog may be gone by now; the report is made all the same.
    if (failure) {
      tk::ErrorRouter::report(failure, QStringLiteral("保存文本卡片内容失败 (card_edit_dialog)"));
      if (self) self->_showTextCommitFailedMessage();
    }
  };
  tk::detach(_textCommitQueue.run(std::move(commit)), QStringLiteral("committing a card text"));
}

QCoro::Task<void> CardEditDialog::_waitTextCommitQueueAsync() {
  // An empty job at the end of the queue: it finishes after the commits queued before it, which
  // relies on the queue running its jobs in order.
  co_await _textCommitQueue.run([]() -> QCoro::Task<void> { co_return; });
}

// Stores one draft, choosing by its state: a pending text is appended, a changed one updated and a
// blank one deleted. True also means that there was nothing to do, so callers treat only false as
// a reason to stop.
QCoro::Task<bool> CardEditDialog::_commitTextContentChangeAsync(QString id) {
  const QPointer<CardEditDialog> self(this);
  if (const auto pending = _pendingTextContents.find(id); pending != _pendingTextContents.end()) {
    const auto draft = _textDrafts.contains(id) ? std::optional(_textDrafts[id]) : std::nullopt;
    co_return co_await _commitPendingTextContentAsync(pending->second, draft);
  }
  const auto content = _findContentEx(id, EPickType::textInput);
  if (!content || !_textDrafts.contains(id)) co_return true;
  const StyledCharacterList& draft = _textDrafts[id];
  // Both strings are made before the wait. The draft is a reference into the map, which may change
  // while the command runs.
  const QString plain = CardRichTextHelper::toPlainText(draft);
  const QString styled = CardRichTextHelper::serialize(draft);
  if (!plain.trimmed().isEmpty()) {
    // A content stored as plain text alone reads back as the same draft: it
    // is unchanged, so that an undo or redo around it is not undercut by a
    // write that only adds the styled form.
    if (plain == content->content.pickText && draft == CardRichTextHelper::resolveStyledText(content->content))
      co_return true;
    const bool stored = co_await _commandManager->commandUpdateTextInputContentAsync(id, styled, plain);
    if (!stored && self) self->_showTextCommitFailedMessage();
    co_return stored;
  }
  // Deleting the only content would leave the card empty while another is about to be appended.
  // The id is set aside instead, and the append calls _flushDeferredEmptyContentsAsync() when it
  // ends.
  if (_isAppendingContent && _card->contents.size() == 1) {
    _deferredEmptyContentIds.insert(id);
    co_return true;
  }
  const bool deleted = co_await _deleteContentWithoutPendingWaitsAsync(content);
  if (!deleted && self) self->_showTextCommitFailedMessage();
  co_return deleted;
}

QCoro::Task<bool> CardEditDialog::_commitPendingTextContentAsync(std::shared_ptr<DocCardContentEx> content,
                                                                 std::optional<StyledCharacterList> draft) {
  const QPointer<CardEditDialog> self(this);
  const StyledCharacterList characters = draft.value_or(StyledCharacterList());
  const QString id = content->content.id;
  // A new text left blank was never stored, so dropping the pending entry is enough and no command
  // runs. The content is held by value here, so erasing the entry does not destroy it.
  if (isBlank(characters)) {
    _pendingTextContents.erase(id);
    co_await _flushDeferredEmptyContentsAsync();
    co_return true;
  }
  content->content.pickText = CardRichTextHelper::toPlainText(characters);
  content->content.styledTextJson = CardRichTextHelper::serialize(characters);
  // Setting a new card during the wait replaces _card; the copy keeps the one this command was
  // started for.
  const auto card = _card;
  const bool stored = co_await _commandManager->commandAppendCardContentAsync(content, card);
  if (!self || !self->_isShown()) co_return stored;
  // The entry leaves the pending map only once it is stored. After a failure it stays, with its
  // draft, so the text remains on screen and the next commit tries again.
  if (stored) {
    self->_pendingTextContents.erase(id);
    self->_syncTextDrafts();
  } else {
    self->_showTextCommitFailedMessage();
  }
  self->_rebuild();
  if (stored) co_await self->_flushDeferredEmptyContentsAsync();
  co_return stored;
}

QCoro::Task<bool> CardEditDialog::_commitAllTextChangesAsync() {
  const QPointer<CardEditDialog> self(this);
  // The ids are collected first because a commit can delete a content or move a pending one into
  // the card, which would upset a loop over the live list. The first failure ends the run and
  // leaves the remaining drafts uncommitted.
  std::vector<QString> ids;
  for (const auto& content : _displayedContents())
    if (content->content.type == EPickType::textInput) ids.push_back(content->content.id);
  for (const QString& id : ids) {
    if (!self) co_return false;
    if (!co_await self->_commitTextContentChangeAsync(id)) co_return false;
  }
  co_return true;
}

QCoro::Task<bool> CardEditDialog::_endEditAndCommitAllAsync() {
  const QPointer<CardEditDialog> self(this);
  // The order matters: ending the selection queues a commit for the open text, the two waits let
  // canvas fitting and queued commits finish, and the last step stores drafts that never passed
  // through the queue.
  _clearEditingState();
  co_await _waitCanvasAutoFitQueueAsync();
  if (!self) co_return false;
  co_await self->_waitTextCommitQueueAsync();
  if (!self) co_return false;
  co_return co_await self->_commitAllTextChangesAsync();
}

// Appending.

QCoro::Task<void> CardEditDialog::_appendTextContentAsync() {
  const QPointer<CardEditDialog> self(this);
  // Set before the commits below, since _commitTextContentChangeAsync() reads it to spare a blank
  // text that is the card's only content.
  _isAppendingContent = true;
  std::exception_ptr failure;
  try {
    if (co_await _endEditAndCommitAllAsync() && self && self->_pdfCardController) {
      auto content = self->_pdfCardController->buildTextInputContentForCard(*self->_card);
      if (self->_isShown()) {
        // The new text is only pending: it is shown and selected now, and its first commit stores
        // it if it is not blank.
        self->_pendingTextContents[content->content.id] = content;
        self->_syncTextDrafts();
        self->_selectTextContent(content->content.id);
        QTimer::singleShot(0, self, [self] {
          if (self && self->_isShown()) self->_scrollBodyToEnd();
        });
      }
    }
  } catch (...) {
    // C++ allows no co_await inside a catch block, so the exception is kept, the cleanup runs, and
    // it is thrown again at the end.
    failure = std::current_exception();
  }
  if (!self) co_return;
  self->_isAppendingContent = false;
  co_await self->_flushDeferredEmptyContentsAsync();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> CardEditDialog::_appendCanvasContentAsync() {
  const QPointer<CardEditDialog> self(this);
  _isAppendingContent = true;
  std::exception_ptr failure;
  try {
    if (co_await _endEditAndCommitAllAsync() && self && self->_pdfCardController)
      co_await self->_appendContentAsync(self->_pdfCardController->buildCanvasContentForCard(*self->_card));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  // Cleared before the flush, so that commits from here on treat blank texts in the usual way.
  self->_isAppendingContent = false;
  co_await self->_flushDeferredEmptyContentsAsync();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<bool> CardEditDialog::_appendContentAsync(std::shared_ptr<DocCardContentEx> content) {
  const QPointer<CardEditDialog> self(this);
  // While this is set, the rebuild disables the dialog's buttons, and neither closing nor a
  // history action can start.
  _isContentBusy = true;
  _rebuild();
  const auto card = _card;
  const bool stored = co_await _commandManager->commandAppendCardContentAsync(content, card);
  if (!self || !self->_isShown()) co_return stored;
  self->_isContentBusy = false;
  if (stored) {
    self->_syncTextDrafts();
    if (content->content.type == EPickType::canvas) {
      // The previous canvas gives up its selection before the new one takes it.
      self->_clearCanvasSelection();
      self->_selectedCanvasContentId = content->content.id;
    } else {
      self->_selectedTextContentId = content->content.id;
    }
  }
  self->_rebuild();
  if (stored) {
    // Waits a frame so that the scroll range already includes the new content.
    self->_frames.afterNextFrame([self] {
      if (self && self->_isShown()) self->_scrollBodyToEnd();
    });
  }
  co_return stored;
}

// History.

QCoro::Task<void> CardEditDialog::_runCardEditHistoryActionAsync(bool redo) {
  const QPointer<CardEditDialog> self(this);
  // One history action at a time, and none while a content is being stored or the command manager
  // is already undoing or redoing.
  if (_isContentBusy || _isHistoryActionRunning || !_commandManager || _commandManager->isUndoingOrRedoing())
    co_return;
  _isHistoryActionRunning = true;
  _rebuild();
  // Taken before the focus is cleared and the waits begin, so that the same text can be selected
  // again afterwards.
  const auto remembered = _selectedTextContentId;
  const auto commands = _commandManager;
  std::exception_ptr failure;
  try {
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    // Typed text is stored before the history moves, first through the queue and then for all
    // drafts. If a commit fails, the undo or redo does not run.
    co_await _waitTextCommitQueueAsync();
    if (self && self->_isShown() && co_await self->_commitAllTextChangesAsync()) {
      const bool done = redo ? co_await commands->commandRedoAsync() : co_await commands->commandUndoAsync();
      if (done && self && self->_isShown()) {
        // The action may have removed the text that was being edited; the selection survives only
        // if the content is still there.
        self->_selectedTextContentId =
            remembered && self->_findContentEx(*remembered, EPickType::textInput) ? remembered : std::nullopt;
        self->_richTextController->reset();
        self->_syncTextDraftsFromContents();
        // A higher revision changes the editor's shape, for example from "de3" to "de4", so the
        // rebuild replaces the editor with one that shows the restored text.
        ++self->_richTextRevision;
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (self && self->_isShown()) {
    self->_isHistoryActionRunning = false;
    self->_rebuild();
  }
  if (failure) std::rethrow_exception(failure);
}

// Closing.

void CardEditDialog::reject() { tk::detach(_closeDialogAsync(), QStringLiteral("closing the card editor")); }

// The close button and reject() both come here, so the dialog cannot be dismissed without a
// commit. If one fails while the store still holds the card, the dialog stays open with its
// drafts.
QCoro::Task<void> CardEditDialog::_closeDialogAsync() {
  const QPointer<CardEditDialog> self(this);
  if (_isContentBusy) co_return;
  const bool committed = co_await _endEditAndCommitAllAsync();
  if (!self || !self->_isShown()) co_return;
  // A card the store no longer holds takes no commit: the editor closes
  // instead of failing for ever.
  const bool cardGone = self->_pdfCardController && !self->_pdfCardController->cardMap().contains(self->_card->card.id);
  if (committed || cardGone) self->done(QDialog::Accepted);
}

QCoro::Task<void> showCardEditDialogAsync(std::shared_ptr<DocCardWithDetail> card, QWidget* parent) {
  // The dialog deletes itself on closing, so it is held by a QPointer, which turns null when that
  // happens.
  QPointer<CardEditDialog> dialog = new CardEditDialog(std::move(card), parent ? parent->window() : nullptr);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  const auto commands = registeredController<CommandManager>();
  if (commands) {
    const QPointer<CardEditDialog> saver = dialog;
    // Lets the command manager have the open drafts stored. The dialog's address is the key under
    // which its destructor removes the entry. Once the dialog is gone there is nothing to save,
    // which counts as success.
    commands->registerSelectionSaver(dialog.data(), [saver]() -> QCoro::Task<bool> {
      if (!saver) co_return true;
      co_return co_await saver->_commitAllTextChangesAsync();
    });
  }
  dialog->open();
  // open() returns at once; the coroutine continues only after the dialog has finished, so callers
  // can wait for the end of editing.
  co_await qCoro(static_cast<QDialog*>(dialog.data()), &QDialog::finished);
}
