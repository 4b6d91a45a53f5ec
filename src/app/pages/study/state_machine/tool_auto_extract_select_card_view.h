#pragma once

#include "database/models/doc_card.h"

#include <QCoroTask>
#include <QDialog>

#include <memory>
#include <optional>
#include <vector>

class DocumentController;
class PdfCardController;
class QLineEdit;
class QVBoxLayout;
struct DocCardWithDetail;

// Picks the card a new hyperlink leads to among the study set's extracted
// cards, with a search over their titles and extract texts. Only its close
// button or a card closes it.
class ToolAutoExtractSelectCardView : public QDialog {
 public:
  static constexpr int panelWidth = 400;
  static constexpr int panelHeight = 500;
  static constexpr int tileContentMaxHeight = 500;

  explicit ToolAutoExtractSelectCardView(QWidget* parent);

  // The picked card; none when the dialog was closed.
  static QCoro::Task<std::optional<DocCard>> pickAsync(QWidget* parent);

  std::optional<DocCard> result() const { return _result; }
  const std::vector<std::shared_ptr<DocCardWithDetail>>& shownCards() const { return _shown; }
  QLineEdit& searchField() const { return *_search; }
  void _pick(const DocCard& card);

  static bool isSelectable(const DocCardWithDetail& card);
  static bool matches(const DocCardWithDetail& card, const QString& lowerQuery);

 private:
  std::vector<std::shared_ptr<DocCardWithDetail>> _buildSelectableCards() const;
  void _filterCards();
  void _rebuildList();
  QWidget* _buildTile(const DocCardWithDetail& card);

  std::shared_ptr<PdfCardController> _cards;
  std::shared_ptr<DocumentController> _documents;
  QLineEdit* _search;
  QWidget* _list;
  QVBoxLayout* _listLayout;
  std::vector<std::shared_ptr<DocCardWithDetail>> _shown;
  std::optional<DocCard> _result;
};
