#pragma once

#include "models/legal_document_type.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QScrollArea;
class QStackedLayout;

// Over the whole window until the user accepts the privacy terms: a dimmed
// layer that takes all input, and a card with the summary or one of the
// legal documents inline.
class PrivacyConsentOverlay : public QWidget {
 public:
  static constexpr int compactWidthBelow = 600;

  using AcceptCallback = std::function<QCoro::Task<>()>;

  explicit PrivacyConsentOverlay(AcceptCallback onAccept, QWidget* parent = nullptr);

  std::optional<LegalDocumentType> shownDocument() const { return _shownDocument; }
  QFrame* card() const { return _card; }
  QScrollArea* documentScrollArea() const { return _documentScroll; }

  void _showInlineLegalDocument(LegalDocumentType type);
  void _hideInlineLegalDocument();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool compact() const { return width() < compactWidthBelow; }
  QWidget* _buildConsentSummary();
  QWidget* _buildInlineLegalDocument();
  void fillDocument(LegalDocumentType type);
  void layOutCard();

  AcceptCallback _onAccept;
  std::optional<LegalDocumentType> _shownDocument;
  QFrame* _card;
  QStackedLayout* _content;
  QWidget* _summary;
  QWidget* _document;
  QLabel* _documentTitle;
  QScrollArea* _documentScroll;
};
