// Download and Upload: NVM file 16-04 moved whole between the phone and
// SectionBuffer, with status texts on the window caption and failures of the
// phone shown in message boxes captioned "Error". Both work on SectionBuffer,
// on the window they are given (its port choice and caption) and, for the
// pictures and the Save BMP commands, on the slot codec's window.
#pragma once

#include "phone/TransferWindow.h"

void Download(TransferWindow& window);
void Upload(TransferWindow& window);
