// The picture file commands of one slot: Load BMP puts a bitmap file into the
// slot's picture and cuts the slot down to four grey levels at once; Save BMP
// writes the slot's picture (never SectionBuffer) to a bitmap file.
#pragma once

#include <string>

class TPicture;

// Loads the file (UTF-8 name) into the slot's picture (nothing changes when it
// cannot be read), enables the slot's Save BMP and encodes the picture into
// the slot, which the codec draws back; both on the slot codec's window.
void LoadPictureFile(int Slot, TPicture& picture, const std::string& fileName);

// Writes the whole picture as a bitmap file.
void SavePictureFile(const TPicture& picture, const std::string& fileName);
