// "Load picture...": any picture file the system reads into a slot, through
// the Picture dialog. An item of each picture's menu (SlotMenus).
#pragma once

#include "imaging/Imaging.h"

#include <functional>
#include <string>

class SlotMenus;
class TForm1;

struct OpenedPicture;

// Runs a change of the entry: as a step of the history of changes.
using StepRunner = std::function<void(const std::function<void()>& change)>;
// Opens the Picture dialog for a slot over a picture already opened (one
// dropped or pasted); OK stores the result in the slot.
using PictureShower = std::function<void(int Slot, OpenedPicture opened)>;

// Adds "Load picture..." to the pictures' menus: it opens a file dialog that
// lists every picture format the system reads, then the Picture dialog for
// the chosen file; OK stores the result in the slot through the slot codec,
// as a change that asStep runs. Each picture starts from its own defaults
// (DefaultSettings); what the user chose by hand that makes sense for any
// picture (fit, greys, brightness, contrast, invert) is kept for the rest of
// the run and laid over them, except for a phone picture, which goes in
// unchanged. Turns, flips and the pan belong to one picture and are not
// kept. Returns the same dialog for pictures from elsewhere.
PictureShower AttachLoadPicture(TForm1& window, SlotMenus& menus, StepRunner asStep);

// A picture file as the Picture dialog opens it: decoded as it is read (a
// big picture at a reduced size), turned upright by its orientation tag.
struct OpenedPicture {
    imaging::Image source;
    // The picture upright at its full size, decoded again from the file
    // opened again (its bytes are not kept while the dialog is open): throws
    // ChangedPictureFileText or GonePictureFileText (PictureReader.h) when
    // the file is no longer the one opened, so that no other picture is
    // shown in its place. Empty when the source is already full size.
    std::function<imaging::Image()> full;
    std::string about;  // the file's name and the picture's size
};
// Throws the reading and decoding errors (PictureReader.h).
OpenedPicture OpenPicture(const std::string& fileName);
