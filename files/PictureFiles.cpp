/*
 * Moves pictures between bitmap files and slots; a load also enables the slot's save command and
 * re-encodes the slot.
 */
#include "files/PictureFiles.h"

#include "platform/Picture.h"
#include "section/SlotCodec.h"

void LoadPictureFile(int Slot, TPicture& picture, const std::string& fileName) {
    picture.LoadFromFile(fileName);
    CodecWindow().SetSaveEnabled(Slot, true);
    StoreSlot(Slot, false);
}

void SavePictureFile(const TPicture& picture, const std::string& fileName) {
    picture.SaveToFile(fileName);
}
