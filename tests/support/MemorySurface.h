// In-memory stand-ins for a picture's drawing surface and for the main window,
// so the codec can be tested without any window system.
#pragma once

#include "platform/PaintRectangle.h"
#include "section/SlotCodec.h"

#include <array>
#include <stdexcept>
#include <vector>

// Pixels are kept row by row in one vector at y * w + x. Reads outside give InvalidColor and
// writes outside are dropped, so drawing past an edge changes nothing.
class MemorySurface : public PictureSurface {
public:
    // Every pixel starts as fill, 0x123456 unless given, so pixels the codec never drew keep that
    // colour.
    explicit MemorySurface(int w = 96, int h = 77, TColor fill = 0x123456)
        : w_(w), h_(h), pixels_(static_cast<size_t>(w * h), fill) {}

    int Width() const override { return w_; }
    int Height() const override { return h_; }
    TColor Pixel(int x, int y) const override {
        return Inside(x, y) ? pixels_[static_cast<size_t>(y * w_ + x)] : InvalidColor;
    }
    void SetPixel(int x, int y, TColor c) override {
        if (Inside(x, y)) {
            pixels_[static_cast<size_t>(y * w_ + x)] = c;
        }
    }
    // Goes through SetPixel, so the rectangle is clipped like any other write; the pen colour is
    // whatever SetPenColor set last, black at first.
    void Rectangle(int w, int h) override {
        PaintRectangle(w, h, Width(), Height(), pen_, clWhite,
                       [this](int x, int y, TColor c) { SetPixel(x, y, c); });
    }
    void SetPenColor(TColor c) override { pen_ = c; }

    void Fill(TColor c) { pixels_.assign(pixels_.size(), c); }
    // True for a surface with no pixels.
    bool AllAre(TColor c) const {
        for (TColor p : pixels_) {
            if (p != c) {
                return false;
            }
        }
        return true;
    }

private:
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
    int w_, h_;
    std::vector<TColor> pixels_;
    TColor pen_ = clBlack;
};

// The slot codec's window while it lives.
class WindowDouble : public SlotHost {
public:
    // Slot runs from 1 to 3. The request is counted before the throw, so a slot marked notBitmap
    // still shows how often it was asked for.
    PictureSurface& SlotSurface(int Slot) override {
        ++requests[Slot - 1];
        if (notBitmap[Slot - 1]) {
            throw std::runtime_error("Can only modify an image if it contains a bitmap");
        }
        return surfaces[Slot - 1];
    }
    void SetSaveEnabled(int Slot, bool enabled) override { saveEnabled[Slot - 1] = enabled; }

    std::array<MemorySurface, 3> surfaces;
    std::array<bool, 3> saveEnabled{true, true, true};
    std::array<bool, 3> notBitmap{false, false, false};
    std::array<int, 3> requests{0, 0, 0};
};
