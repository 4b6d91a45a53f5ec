/*
 * Places a tree of NotePosition records with x growing by depth and y running across siblings. The
 * four walks must run in this order: preliminary y values, absolute coordinates, extents with real
 * heights, then the pushes handed down to descendants. A final shift brings the root back to where
 * it began.
 */
#include "models/mind_algorithm.h"

#include "models/note_position.h"

#include <algorithm>

namespace {

bool isChildOf(const NotePosition* candidate, const NotePosition* parent) {
  if (!parent) return false;
  return std::any_of(parent->children.begin(), parent->children.end(),
                     [&](const auto& child) { return child.get() == candidate; });
}

}  // namespace

NotePosition& MindAlgorithm::postioned(NotePosition& root) {
  const double x0 = root.x;
  const double y0 = root.y;
  _firstWalk(root);
  _secondWalk(root, 0, 0, 0);
  _thirdWalk(root);
  _fourthWalk(root, 0);
  _applyOffset(root, x0 - root.x, y0 - root.y);
  return root;
}

void MindAlgorithm::_firstWalk(NotePosition& v) {
  if (v.children.empty()) {
    NotePosition* brother = v._leftBrother();
    // The first leaf starts at 50 and the next sits 7.06 below its brother; heights are ignored
    // until _thirdWalk.
    v.y = (!v.getLmostSibling() || !brother) ? firstLeafStart : brother->y + siblingDistance;
    return;
  }
  NotePosition* defaultAncestor = v.children.front().get();
  for (const auto& w : v.children) {
    _firstWalk(*w);
    defaultAncestor = _apportion(*w, defaultAncestor);
  }
  _executeShifts(v);
  const double midpoint = (v.children.front()->y + v.children.back()->y) / 2;
  if (NotePosition* w = v._leftBrother()) {
    v.y = w->y + siblingDistance;
    // Keeps the distance the children still have to follow; _secondWalk adds it to all
    // descendants.
    v.mod = v.y - midpoint;
  } else {
    v.y = midpoint;
  }
}

// Compares the facing contours of v's subtree and its left siblings level by level, moving v where
// they come too close. The sums sir, sor, sil and sol carry the mod values collected along each
// contour.
NotePosition* MindAlgorithm::_apportion(NotePosition& v, NotePosition* defaultAncestor) {
  NotePosition* w = v._leftBrother();
  if (!w) return defaultAncestor;
  NotePosition* vir = &v;
  NotePosition* vor = &v;
  NotePosition* vil = w;
  NotePosition* vol = v.getLmostSibling();
  double sir = v.mod;
  double sor = v.mod;
  double sil = vil->mod;
  double sol = vol->mod;
  while (vil->_right() && vir->_left()) {
    vil = vil->_right();
    vir = vir->_left();
    vol = vol->_left();
    vor = vor->_right();
    vor->ancestor = &v;
    const double shift = (vil->y + sil) - (vir->y + sir) + siblingDistance;
    if (shift > 0) {
      NotePosition* a = isChildOf(vil->ancestor, v.parentNote) ? vil->ancestor : defaultAncestor;
      _moveSubtree(*a, v, shift);
      sir += shift;
      sor += shift;
    }
    sil += vil->mod;
    sir += vir->mod;
    sol += vol->mod;
    sor += vor->mod;
  }
  if (vil->_right() && !vor->_right()) {
    // Links the shorter contour to the deeper one so later siblings can follow it; mod makes up
    // for the different sums.
    vor->thread = vil->_right();
    vor->mod += sil - sor;
    return defaultAncestor;
  }
  if (vir->_left() && !vol->_left()) {
    vol->thread = vir->_left();
    vol->mod += sir - sol;
  }
  return &v;
}

// Moves wr now and records shares for the siblings between. With indexes 0 and 3 and a shift of 9,
// _executeShifts later moves siblings 1 and 2 by 3 and 6.
void MindAlgorithm::_moveSubtree(NotePosition& wl, NotePosition& wr, double shift) {
  const double n = double(wr.index - wl.index);
  wr.change -= shift / n;
  wr.shift += shift;
  wl.change += shift / n;
  wr.y += shift;
  wr.mod += shift;
}

void MindAlgorithm::_executeShifts(NotePosition& v) {
  double shift = 0;
  double change = 0;
  for (auto w = v.children.rbegin(); w != v.children.rend(); ++w) {
    (*w)->y += shift;
    (*w)->mod += shift;
    change += (*w)->change;
    shift += (*w)->shift + change;
  }
}

void MindAlgorithm::_secondWalk(NotePosition& v, double m, int depth, double s) {
  v.y += m;
  v.x = depth * levelGap + s + levelStart;
  for (const auto& w : v.children) _secondWalk(*w, m + v.mod, depth + 1, s + v.width);
}

void MindAlgorithm::_thirdWalk(NotePosition& v) {
  double top = v.y - v.height / 2;
  double bottom = v.y + v.height / 2;
  for (const auto& w : v.children) {
    _thirdWalk(*w);
    top = std::min(top, w->subtreeTop);
    bottom = std::max(bottom, w->subtreeBottom);
  }
  v.subtreeTop = top;
  v.subtreeBottom = bottom;
  NotePosition* b = v._leftBrother();
  // Checking the nearest brother is enough, as it was pushed first. If it ends at 60 and this
  // subtree starts at 55, the push is 12.06.
  if (b && v.subtreeTop < b->subtreeBottom + siblingDistance) {
    const double p = b->subtreeBottom - v.subtreeTop + siblingDistance;
    v.push = p;
    v.y += p;
    v.subtreeTop += p;
    v.subtreeBottom += p;
  }
}

// Here o sums the ancestors' pushes; v's own was already added by _thirdWalk. Centring waits until
// the children are final.
void MindAlgorithm::_fourthWalk(NotePosition& v, double o) {
  v.y += o;
  for (const auto& w : v.children) _fourthWalk(*w, o + v.push);
  if (!v.children.empty()) v.y = (v.children.front()->y + v.children.back()->y) / 2;
}

void MindAlgorithm::_applyOffset(NotePosition& v, double dx, double dy) {
  v.x += dx;
  v.y += dy;
  for (const auto& w : v.children) _applyOffset(*w, dx, dy);
}
