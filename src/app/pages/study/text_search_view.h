#pragma once

#include "controllers/search_type.h"
#include "toolkit/rx/subscription.h"

#include <QCoroTask>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class BeautifiedHandwritingRecognitionService;
class DocumentController;
class InfiniteCanvasController;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class StudyDetailVisualController;
class TextSearchController;
class TextSearchResultModel;
class TextSearchEmptyState;
struct TextSearchPalette;
struct TextMatchInfo;

// The search panel of the workspace: the query field, the scope chips,
// a summary line and the hits grouped by document and page. Picking a hit
// opens its document and brings the hit into view. The query, the scope
// and the hits belong to the search controller and outlive the view.
class TextSearchView : public QWidget {
 public:
  // The controllers come from the container; the canvas controller, the
  // columns controller and the recogniser of handwriting written into the
  // query field may be absent.
  TextSearchView(QWidget* parent, std::shared_ptr<TextSearchController> search,
                 std::shared_ptr<DocumentController> documents, std::shared_ptr<InfiniteCanvasController> canvas,
                 std::shared_ptr<StudyDetailVisualController> visual,
                 std::shared_ptr<BeautifiedHandwritingRecognitionService> recognition = nullptr);

  // How long a notice under the query field stays.
  static constexpr int noticeMs = 3000;

  // Focus goes into the query field.
  void focusSearchField();
  // Picks the hit of the row and brings it into view.
  void pickResult(int row);

  static QString _scopeLabel(SearchType scope);

 protected:
  void showEvent(QShowEvent* event) override;
  // The window's palette changes restyle the panel.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _searchTextUpdated();
  void _buildSearchHeader(std::shared_ptr<BeautifiedHandwritingRecognitionService> recognition);
  void _showNotice(const QString& text);
  QWidget* _buildScopeSelector();
  void _refreshSummary();
  void _refreshResultArea();
  void _refreshChips();
  void _applyPalette();
  void _clearSearchInputFocus();
  QCoro::Task<void> _handlePositioningAsync(TextMatchInfo hit);

  std::shared_ptr<TextSearchController> _search;
  std::shared_ptr<DocumentController> _documents;
  std::shared_ptr<InfiniteCanvasController> _canvas;
  std::shared_ptr<StudyDetailVisualController> _visual;
  QWidget* _header = nullptr;
  QLineEdit* _field = nullptr;
  QToolButton* _clear = nullptr;
  std::array<QPushButton*, 3> _chips{};
  QLabel* _notice = nullptr;
  QTimer* _noticeTimer = nullptr;
  QLabel* _summary = nullptr;
  QStackedWidget* _area = nullptr;
  QListView* _list = nullptr;
  TextSearchResultModel* _model = nullptr;
  TextSearchEmptyState* _emptyQuery = nullptr;
  TextSearchEmptyState* _noHits = nullptr;
  const TextSearchPalette* _appliedPalette = nullptr;
  QWidget* _watchedThemeRoot = nullptr;
  std::vector<tk::Subscription> _subscriptions;
};
