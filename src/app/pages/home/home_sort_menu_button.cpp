/*
 * Opens a popover with one row per sort order and turns the chosen row into an index for the
 * callback. The index travels as text: a row closes the menu with its number, and the menu's
 * future hands it back here. The button's own icon follows setSelectedIndex alone, so choosing an
 * entry does not change it by itself.
 */
#include "pages/home/home_sort_menu_button.h"

#include <QVBoxLayout>

#include "pages/home/home_design.h"
#include "pages/home/home_popover.h"
#include "pages/home/home_popover_row.h"
#include "toolkit/ui/overlay_host.h"

namespace {

constexpr int kMenuWidth = 240;

}  // namespace

// The base class is initialised first, so it reads the glyph before the entries are moved away.
// The list must not be empty and selectedIndex must lie within it.
HomeSortMenuButtonBase::HomeSortMenuButtonBase(std::vector<Entry> entries, int selectedIndex,
                                               std::function<void(int)> onSelected, const QString& tooltip,
                                               Look look, QWidget* parent)
    : HomeSquareButton(entries[size_t(selectedIndex)].glyph, look.metrics, parent),
      _entries(std::move(entries)),
      _selectedIndex(selectedIndex),
      _onSelected(std::move(onSelected)),
      _look(look) {
  setToolTip(tooltip);
  // The base constructor took only the glyph; this call adds the arrow.
  setSelectedIndex(selectedIndex);
  connect(this, &QToolButton::clicked, this, &HomeSortMenuButtonBase::showMenu);
}

void HomeSortMenuButtonBase::setSelectedIndex(int index) {
  _selectedIndex = index;
  setGlyph(_entries[size_t(index)].glyph, _entries[size_t(index)].arrow);
}

void HomeSortMenuButtonBase::showMenu() {
  auto* host = tk::OverlayHost::of(this);
  // A second click while the menu is open adds no other menu; one that has already answered no
  // longer counts as open.
  if (!host || openMenu()) return;
  auto* menu = new HomePopover;
  auto* rows = new QVBoxLayout(menu);
  rows->setContentsMargins(4, 6, 4, 6);
  rows->setSpacing(2);
  for (size_t i = 0; i < _entries.size(); ++i) {
    const HomePopoverRow::Look look{.glyph = _entries[i].glyph,
                                    .selected = int(i) == _selectedIndex,
                                    .showCheck = true,
                                    .accent = _look.accent,
                                    .selectedBackground = _look.selectedBackground,
                                    .arrow = _entries[i].arrow};
    // The third row, for example, closes the menu with "2", which toInt below turns back into
    // index 2.
    rows->addWidget(new HomePopoverRow(_entries[i].label, look, [menu, i] { menu->close(QString::number(i)); }));
  }
  menu->setFixedWidth(kMenuWidth);
  menu->adjustSize();
  _menu = menu;
  // The answer arrives after the click that chose it has been handled.
  auto watcher = menu->choice().future();
  watcher.then(this, [self = QPointer(this)](HomeChoice::Answer answer) {
    // A dismissed menu gives an empty answer and stops here.
    if (self && answer) self->_onSelected(answer->toInt());
  });
  host->insertAnchored(menu, *this, {tk::OverlaySide::below, tk::OverlayAlignment::end, 6});
}
