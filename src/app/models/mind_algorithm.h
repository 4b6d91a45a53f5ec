#pragma once

struct NotePosition;

// The tree layout of a mind map without frames: the root stays where it is,
// children stand in a column right of their parent, each parent centred on
// its children (Walker's layout in the linear-time form of Buchheim, Jünger
// and Leipert, turned on its side), then sibling subtrees are pushed apart
// by their real heights and the parents centred again.
class MindAlgorithm {
 public:
  static constexpr double siblingDistance = 20 * 25.4 / 72;
  static constexpr double levelGap = 69.8 * 25.4 / 72;
  static constexpr double levelStart = 50 * 25.4 / 72;
  static constexpr double firstLeafStart = 50;

  NotePosition& postioned(NotePosition& root);

 private:
  void _firstWalk(NotePosition& v);
  NotePosition* _apportion(NotePosition& v, NotePosition* defaultAncestor);
  static void _moveSubtree(NotePosition& wl, NotePosition& wr, double shift);
  static void _executeShifts(NotePosition& v);
  void _secondWalk(NotePosition& v, double m, int depth, double s);
  void _thirdWalk(NotePosition& v);
  void _fourthWalk(NotePosition& v, double o);
  static void _applyOffset(NotePosition& v, double dx, double dy);
};
