// What a screen reader says of the main window: a unit of its own, which the
// program's start attaches beside TForm1, whose controls, captions and tab
// order stay as they are. The pictures become objects of their own named
// "Picture 1" to "Picture 3", each described by its state ("empty" or "holds
// a picture") and kept up with it; the buttons, whose captions repeat for
// each picture, are named with their picture; the port choice is named.
// The window's caption stays its name.
#pragma once

#include <string>

class EditHistory;
class TForm1;

// What a slot's picture is described as: whether it holds a picture.
std::string PictureStateDescription(bool holdsPicture);

// Names the window's controls and describes each picture by its state now;
// from then on every step of the history, undone and redone ones included,
// brings the descriptions up to date (every command that changes a slot's
// state is such a step).
void AttachAccessibleNames(TForm1& window, EditHistory& history);
