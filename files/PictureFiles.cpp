#include "files/PictureFiles.h"

#include "platform/Picture.h"
#include "section/SlotCodec.h"

void LoadPictureFile(SlotHost& Window, int Slot, TPicture& Picture, const std::string& FileName) {
    Picture.LoadFromFile(FileName);
    Window.SetSaveEnabled(Slot, true);
    StoreSlot(Slot, false);
}

void SavePictureFile(const TPicture& Picture, const std::string& FileName) {
    Picture.SaveToFile(FileName);
}
