// Pictures between the window and the picture processing: the window's pixel
// buffers and imaging's pictures each way, a slot's levels as a picture, and
// levels into a slot through the slot codec. The palette and the conversions
// themselves are imaging's (LevelPixel, PixelLevel, OverWhite) and the slot
// codec's (ReadSlotLevels, StoreSlotLevels); this only carries them to the
// window's pictures.
#pragma once

#include "imaging/Imaging.h"
#include "platform/PixelBuffer.h"

class TForm1;

// The same pixels as the other kind of picture (both hold 0xAARRGGBB words
// row after row, straight alpha).
imaging::Image ImageOf(const TPixelBuffer& pixels);
TPixelBuffer PixelBufferOf(const imaging::Image& image);

// The pixels with straight alpha laid on white, opaque (imaging::OverWhite).
TPixelBuffer OverWhite(TPixelBuffer pixels);

// The levels as a picture in the display greys, each level a zoom x zoom
// square (imaging::LevelsImage).
TPixelBuffer LevelsPicture(const imaging::Levels& levels, int zoom = 1);

// The slot's picture as the entry holds it, which is what Upload sends to the
// phone: 96 x 77 pixels, each one of the four greys (a blank slot white).
TPixelBuffer SlotPicture(int Slot);

// Puts levels into a slot, as Load BMP puts a phone picture in: the slot's
// picture becomes the levels in the display greys, 96 x 77, the slot's bytes
// the levels themselves (StoreSlotLevels, which draws them back), and its
// Save BMP is enabled.
void StoreLevels(TForm1& window, int Slot, const imaging::Levels& levels);
