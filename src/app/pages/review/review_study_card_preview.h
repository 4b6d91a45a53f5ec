#pragma once

#include "services/review_resolved_content.h"

#include <QHash>
#include <QWidget>

#include <optional>
#include <vector>

// One study card drawn read-only as a review face shows it: its title, its
// blocks (text, extract picture, card canvas) with their tapes and, in the
// expanded question layout, its child cards. On a question face taped
// content is covered and revealed tape by tape. The card looks the same in
// the light and the dark theme.
class ReviewStudyCardPreview : public QWidget {
 public:
  struct Params {
    ReviewResolvedCardPreview preview;
    std::optional<QString> studySetDir;
    bool isQuestion = false;
    bool isCurrentCard = false;
    bool firstBlockOnly = false;
    bool suppressExpanded = false;
    // Revealed tapes of each block; a block not named takes revealedTapeCount.
    QHash<QString, int> revealedTapesByContentId;
    int revealedTapeCount = 0;
    std::vector<ReviewResolvedCardPreview> childCards;
    std::optional<QString> badgeLabel;
    int hierarchyDepth = 0;
  };

  static constexpr QRgb currentBadgeBackground = 0xFFEFF6FF;
  static constexpr QRgb currentBadgeBorder = 0xFFBFDBFE;
  static constexpr QRgb currentBadgeText = 0xFF1D4ED8;
  static constexpr QRgb childBadgeBackground = 0xFFFFF7ED;
  static constexpr QRgb childBadgeBorder = 0xFFFED7AA;
  static constexpr QRgb childBadgeText = 0xFFC2410C;
  static constexpr QRgb hierarchyBarColor = 0xFFF2B47E;
  static constexpr int hierarchyIndent = 18;

  explicit ReviewStudyCardPreview(Params params, QWidget* parent = nullptr);

  const Params& params() const { return _params; }
  // The expanded layout: a question face that shows all blocks framed and
  // uncovered, followed by the child cards.
  bool isExpanded() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _build();
  QWidget* _buildCard();
  void _buildBlocks(class QVBoxLayout* layout, QWidget* parent);
  void _buildChildCards(class QVBoxLayout* layout, QWidget* parent);

  Params _params;
};
