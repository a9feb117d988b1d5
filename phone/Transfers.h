// Download and Upload: NVM file 16-04 moved whole between the phone and
// SectionBuffer, with status texts on the window caption and failures of the
// phone shown in message boxes captioned "Error". Both work on the window they
// are given (its port choice, caption and Save BMP commands) and on
// SectionBuffer; the slot codec they call draws through CodecHost, the same
// window.
#pragma once

#include "phone/TransferWindow.h"

void Download(TransferWindow& window);
void Upload(TransferWindow& window);
