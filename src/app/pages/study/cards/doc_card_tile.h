#pragma once

#include "pages/study/state_machine/hyper_link_text_spans.h"
#include "toolkit/rx/subscription.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct DocCardContent;
struct DocCardContentEx;
struct DocCardWithDetail;
class LinkedCardContentScrollView;
class QVariantAnimation;
class QVBoxLayout;

// One study card of the card lists: its contents in card order, separated
// by hairlines, in a rounded box over a strip in the colour of its first
// content. Extracted text shows its links underlined, rectangle extracts
// their pictures, typed text its styles and canvases their drawing. Tall
// contents scroll inside the tile. The tile follows the version of each of
// its contents.
class DocCardTile : public QWidget {
 public:
  static constexpr int maxContentHeight = 620;
  static constexpr int highlightMs = 160;
  static constexpr int contentRightMargin = 10;
  // Room left for the membership badge.
  static constexpr int memberContentRightMargin = 34;

  // The study list caps the content area at maxContentHeight, the review
  // list the whole tile; each names its images and canvases its own way.
  enum class Host { studyList, reviewList };

  DocCardTile(QWidget* parent, std::shared_ptr<DocCardWithDetail> card, HyperLinkTextSpans::LinkLookup linkOf,
              std::optional<QString> studySetDirectory, std::function<void(DocCardTile&)> onTap,
              Host host = Host::studyList);

  const std::shared_ptr<DocCardWithDetail>& card() const { return _card; }
  // The contents built again, as after a change of one of them.
  void rebuild();
  // While its menu is open; the look changes over highlightMs.
  void setHighlighted(bool highlighted);
  bool isHighlighted() const { return _highlighted; }
  // The muted look of a tile that is moved or whose order is being saved.
  void setDragging(bool dragging);
  // In management mode a round selection control stands left of the box.
  void setSelection(std::optional<bool> selected);
  std::optional<bool> selection() const { return _selection; }
  // A card of the study set's current review group wears a badge.
  void setInCurrentReviewGroup(bool member);
  bool isInCurrentReviewGroup() const { return _membershipIcon != nullptr; }
  LinkedCardContentScrollView& contentArea() const { return *_contentArea; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QWidget* _contentView(const std::shared_ptr<DocCardContentEx>& content);
  QWidget* _textView(const QString& html);
  QWidget* _buildTextInputCardPreview(const DocCardContent& record);
  void _watchCardContentVersions();
  void _placeMembershipIcon();
  void _updateContentMargins();

  std::shared_ptr<DocCardWithDetail> _card;
  HyperLinkTextSpans::LinkLookup _linkOf;
  std::optional<QString> _directory;
  std::function<void(DocCardTile&)> _onTap;
  Host _host;
  bool _highlighted = false;
  // 0 normal, 1 highlighted; between the two while the look changes.
  double _highlightProgress = 0;
  QVariantAnimation* _highlightAnimation;
  bool _dragging = false;
  std::optional<bool> _selection;
  QVBoxLayout* _frame;
  LinkedCardContentScrollView* _contentArea;
  QWidget* _contentColumn;
  QVBoxLayout* _contents;
  QWidget* _membershipIcon = nullptr;
  std::vector<tk::Subscription> _versions;
};
