/*
 * Defines the text for a clipboard picture that cannot be read.
 */
#include "platform/Clipboard.h"

const char* const ClipboardPictureUnreadableText = "The picture on the clipboard cannot be read.";
