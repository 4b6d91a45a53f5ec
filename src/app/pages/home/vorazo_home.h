#pragma once

#include <QCoroTask>
#include <QSet>
#include <QWidget>

#include <memory>

#include "pages/home/study_set_action_coordinator.h"
#include "toolkit/nav/route_observer.h"

class HomeNavigation;
class QStackedWidget;
class SidebarController;
class StudyController;

// The home page: the five home tabs with a sidebar from 700 wide and a
// bottom bar below that. A tab is built on its first visit and kept alive
// after it; the sixth entry opens the activity centre instead.
class VorazoHome : public QWidget, private tk::RouteObserver {
 public:
  static constexpr int sidebarFromWidth = 700;
  static constexpr int sidebarWidth = 288;

  explicit VorazoHome(QWidget* parent = nullptr);
  ~VorazoHome() override;

  bool isCompact() const { return width() < sidebarFromWidth; }
  bool isTabMounted(int index) const { return _mountedTabs.contains(index); }
  QWidget* tab(int index) const;
  HomeNavigation* sidebarNavigation() const { return _sidebarNavigation; }
  HomeNavigation* bottomNavigation() const { return _bottomNavigation; }
  bool isRouteVisible() const { return _routeVisible; }

  void changeTab(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _buildSidebar();
  QWidget* _buildSidebarHeader();
  QWidget* _buildTab(int index);
  void _mountTab(int index);
  void _showSelectedTab();
  void _showStatuses();
  void _scheduleDiagnostics(const QString& prefix, bool requireRouteVisible);
  void didPush(const tk::RouteSettings* route, const tk::RouteSettings* previousRoute) override;
  void didPop(const tk::RouteSettings* route, const tk::RouteSettings* previousRoute) override;
  void didReplace(const tk::RouteSettings*, const tk::RouteSettings*) override {}

  std::shared_ptr<SidebarController> _sidebar;
  std::shared_ptr<StudyController> _studyController;
  StudySetActionCoordinator _coordinator;
  QSet<int> _mountedTabs;
  bool _routeVisible = true;
  QWidget* _sidebarPanel;
  QWidget* _divider;
  HomeNavigation* _sidebarNavigation;
  HomeNavigation* _bottomNavigation;
  QStackedWidget* _tabs;
};
