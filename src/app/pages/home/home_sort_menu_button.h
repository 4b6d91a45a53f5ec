#pragma once

#include <QColor>
#include <QPointer>
#include <QString>

#include "pages/home/home_square_button.h"

#include <functional>
#include <vector>

#include "pages/home/home_popover.h"

template <typename T>
struct HomeSortMenuOption {
  T value;
  QString label;
  char32_t glyph;
  // The order's direction beside the glyph (HomeIcon::arrowDownward or
  // arrowUpward), 0 for none.
  char32_t arrow = 0;
};

// The square sort trigger beside a home search field: it shows the current
// order's icon and opens a menu of every order, the current one checked.
// Choosing an entry closes the menu and reports it, also the current one;
// dismissing the menu reports nothing.
class HomeSortMenuButtonBase : public HomeSquareButton {
 public:
  struct Entry {
    QString label;
    char32_t glyph;
    char32_t arrow = 0;
  };
  struct Look {
    Metrics metrics;
    QColor accent;
    QColor selectedBackground;
  };

  // The menu open now, or null.
  HomePopover* openMenu() const { return _menu && !_menu->choice().isComplete() ? _menu.data() : nullptr; }
  int selectedIndex() const { return _selectedIndex; }
  void setSelectedIndex(int index);

 protected:
  HomeSortMenuButtonBase(std::vector<Entry> entries, int selectedIndex, std::function<void(int)> onSelected,
                         const QString& tooltip, Look look, QWidget* parent);

 private:
  void showMenu();

  std::vector<Entry> _entries;
  int _selectedIndex;
  std::function<void(int)> _onSelected;
  Look _look;
  QPointer<HomePopover> _menu;
};

template <typename T>
class HomeSortMenuButton : public HomeSortMenuButtonBase {
 public:
  HomeSortMenuButton(const std::vector<HomeSortMenuOption<T>>& options, T selected, std::function<void(T)> onSelected,
                     const QString& tooltip, Look look, QWidget* parent = nullptr)
      : HomeSortMenuButtonBase(entriesOf(options), indexOf(options, selected),
                               [options, onSelected](int index) { onSelected(options[size_t(index)].value); },
                               tooltip, look, parent),
        _options(options) {}

  void setSelected(T value) { setSelectedIndex(indexOf(_options, value)); }

 private:
  static std::vector<Entry> entriesOf(const std::vector<HomeSortMenuOption<T>>& options) {
    std::vector<Entry> entries;
    for (const auto& option : options) entries.push_back({option.label, option.glyph, option.arrow});
    return entries;
  }
  static int indexOf(const std::vector<HomeSortMenuOption<T>>& options, T selected) {
    for (size_t i = 0; i < options.size(); ++i) {
      if (options[i].value == selected) return int(i);
    }
    return 0;
  }

  std::vector<HomeSortMenuOption<T>> _options;
};
