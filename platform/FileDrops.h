// Files dropped on a form from a file manager: the window framework's face,
// the same on every platform. Every declaration is carried out by the backend
// (platform/qt/: the toolkit's drag and drop, XDND on X11; platform/win32/:
// WM_DROPFILES, which Wine also delivers for drops from X11).
#pragma once

#include <functional>
#include <string>
#include <vector>

class TForm;

// One drop: what was dropped, where.
struct TFileDrop {
    // UTF-8 full names of local files and folders; anything that is no local
    // file (a web address) as the text the drag gave.
    std::vector<std::string> fileNames;
    // Where it was dropped, in client coordinates at scale 1.
    int x = 0;
    int y = 0;
};

// From now on the form takes drops of files; each drop runs the handler as a
// command of the form (TForm::RunCommand: in the error handler, then painted)
// once the drop has ended, so that the program that the files were dragged
// from never waits for a dialog or a box the handler opens. Backend.
void AcceptFileDrops(TForm& form, std::function<void(const TFileDrop&)> handler);
