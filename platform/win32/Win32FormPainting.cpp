// The form's client area, painted by TForm::PaintClient through GDI,
// double-buffered, and the brush of the form's colour for the controls that
// lie on it.
#include "platform/win32/Win32Native.h"

#include <algorithm>

using namespace win32;

namespace {

// The face's painter over a GDI device context at the screen's scale.
class GdiPainter final : public TFormPainter {
public:
    explicit GdiPainter(HDC dc) : dc_(dc) {}

    void FillRect(const TRect& rect, TColorValue color) override {
        if (rect.Empty()) {
            return;
        }
        const RECT r = ScaledRect(rect);
        SetDCBrushColor(dc_, Win32Color(color));
        ::FillRect(dc_, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    }

    void DrawImage(int left, int top, const TPixelBuffer& image, const TRect& clip) override {
        if (image.Empty() || clip.Empty()) {
            return;
        }
        const int saved = SaveDC(dc_);
        const RECT c = ScaledRect(clip);
        IntersectClipRect(dc_, c.left, c.top, c.right, c.bottom);
        // The buffer is a top-down 32-bit DIB as it stands; on a scaled
        // screen each pixel becomes a sharp block.
        const BITMAPINFO info = TopDownBitmapInfo(image.Width(), image.Height());
        SetStretchBltMode(dc_, COLORONCOLOR);
        StretchDIBits(dc_, Scaled(left), Scaled(top), Scaled(left + image.Width()) - Scaled(left),
                      Scaled(top + image.Height()) - Scaled(top), 0, 0, image.Width(),
                      image.Height(), image.Data(), &info, DIB_RGB_COLORS, SRCCOPY);
        RestoreDC(dc_, saved);
    }

    void DrawText(const TRect& rect, const std::string& text, const TFont& font,
                  TColorValue color) override {
        if (rect.Empty() || text.empty()) {
            return;
        }
        RECT r = ScaledRect(rect);
        const std::wstring wide = WideText(text);
        const SelectedObject selected(dc_, Win32Font(font, ScreenDpi()));
        SetBkMode(dc_, TRANSPARENT);
        SetTextColor(dc_, Win32Color(color));
        DrawTextW(dc_, wide.c_str(), static_cast<int>(wide.size()), &r,
                  DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    }

private:
    HDC dc_;
};

}  // namespace

// Paints the whole client area into dc through a bitmap of its own, then
// copies it, so the window never shows a half-painted state. The bitmap and
// its DC go on every path, also when painting throws.
void win32::PaintBuffered(const TForm& form, HDC dc, const RECT& area) {
    RECT client;
    GetClientRect(Win32Window(form), &client);
    const int width = std::max<int>(client.right, 1);
    const int height = std::max<int>(client.bottom, 1);
    const MemoryDc memory(CreateCompatibleDC(dc));
    const BitmapHandle bitmap(memory ? CreateCompatibleBitmap(dc, width, height) : nullptr);
    if (!bitmap) {
        // Out of GDI resources: paint straight onto the window.
        GdiPainter painter(dc);
        form.PaintClient(painter);
        return;
    }
    const SelectedObject selected(memory.get(), bitmap.get());
    GdiPainter painter(memory.get());
    form.PaintClient(painter);
    BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, memory.get(),
           area.left, area.top, SRCCOPY);
}

// The form's colour as a brush, for the controls that paint their own
// background (check boxes, track bars).
HBRUSH win32::BackgroundBrush(TForm& form) {
    TForm::Impl& impl = form.Native();
    if (!impl.background) {
        impl.background.Reset(CreateSolidBrush(Win32Color(form.Color())));
    }
    return impl.background.get();
}
