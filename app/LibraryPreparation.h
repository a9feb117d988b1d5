// Readies the phone library while the user looks at the window: once the
// window is shown, the library is asked to make ready in the background what
// the first Download or Upload needs (TGBPCtrl::Prepare). With our libGBP.so
// and a Windows phone library named, that is Wine's folder and the library's
// host, made at low priority; with no library named, or another library,
// nothing happens.
#pragma once

// Attaches it to the program's start.
void AttachLibraryPreparation();
