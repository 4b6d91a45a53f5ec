#pragma once

#include "pages/study/state_machine/hyper_link_text_spans.h"
#include "toolkit/rx/subscription.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct DocCardContentEx;
struct DocCardWithDetail;
class QVBoxLayout;

// One study card of the card list: its contents in card order, separated
// by hairlines, in a rounded box over a strip in the colour of its first
// content. Extracted text shows its links underlined, rectangle extracts
// their pictures, typed text its characters. The tile follows the version
// of each of its contents.
class DocCardTile : public QWidget {
 public:
  static constexpr int maxContentHeight = 620;

  DocCardTile(QWidget* parent, std::shared_ptr<DocCardWithDetail> card, HyperLinkTextSpans::LinkLookup linkOf,
              std::optional<QString> studySetDirectory, std::function<void(DocCardTile&)> onTap);

  const std::shared_ptr<DocCardWithDetail>& card() const { return _card; }
  // The contents built again, as after a change of one of them.
  void rebuild();
  // While its menu is open.
  void setHighlighted(bool highlighted);
  bool isHighlighted() const { return _highlighted; }
  // The muted look of a tile that is moved or whose order is being saved.
  void setDragging(bool dragging);
  // In management mode a round selection control stands left of the box.
  void setSelection(std::optional<bool> selected);
  std::optional<bool> selection() const { return _selection; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QWidget* _contentView(const std::shared_ptr<DocCardContentEx>& content);
  QWidget* _textView(const QString& html);
  void _watchCardContentVersions();

  std::shared_ptr<DocCardWithDetail> _card;
  HyperLinkTextSpans::LinkLookup _linkOf;
  std::optional<QString> _directory;
  std::function<void(DocCardTile&)> _onTap;
  bool _highlighted = false;
  bool _dragging = false;
  std::optional<bool> _selection;
  QVBoxLayout* _contents;
  std::vector<tk::Subscription> _versions;
};
