// The main window: the three picture slots one above the other with their
// commands beside them, the COM port choice, the transfer commands and the
// section file commands.
#pragma once

#include "phone/TransferWindow.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "section/SlotCodec.h"

#include <array>
#include <memory>
#include <string>

class TForm1 : public TForm, public TransferWindow, public SlotHost {
public:
    TForm1();
    ~TForm1() override;

    TImage* Image1;
    TImage* Image2;
    TImage* Image3;
    TButton* Button4;
    TButton* Button5;
    TButton* Button6;
    TButton* Button7;
    TButton* Button8;
    TButton* Button9;
    std::unique_ptr<TOpenPictureDialog> openpic;
    std::unique_ptr<TOpenDialog> opensec;
    TButton* Button1;
    TButton* Button2;
    TButton* Button3;
    TLabel* Label1;
    TRadioGroup* RadioGroup1;
    TButton* Button11;
    TButton* Button12;
    TButton* Button13;
    TButton* Button14;
    TShape* Shape1;
    TShape* Shape3;
    TShape* Shape4;
    std::unique_ptr<TSaveDialog> savesec;
    std::unique_ptr<TSavePictureDialog> savepicdlg;
    TShape* Shape2;

    void Button5Click();
    void Button6Click();
    void FormCreate();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button14Click();
    void Button13Click();
    void Button11Click();
    void Button12Click();
    void Button4Click();

    void DoCreate() override { FormCreate(); }

    // What the slot codec needs of the window, which is the codec's from its
    // construction on.
    PictureSurface& SlotSurface(int Slot) override;
    void SetSaveEnabled(int Slot, bool enabled) override;

    // What the transfers need of the window.
    int SelectedPortIndex() const override;
    void SetStatusCaption(const std::string& text) override;
    const std::string& StandardCaptionText() const override;

    // Slot is 1, 2 or 3; any other number is refused with std::logic_error,
    // as SlotOffset refuses it.
    TImage* SlotImage(int Slot) const;
    TButton* SlotSaveButton(int Slot) const;

private:
    void LoadBmp(int Slot);
    void SaveBmp(int Slot);

    // The codec's view of a slot's picture. The codec (section/) knows only
    // its own PictureSurface, the picture's TBitmapCanvas (platform/)
    // knows nothing of the codec; the window sees both, so it puts this
    // adapter over the canvas of whatever bitmap the picture holds at the
    // moment of the request.
    class SlotCanvasSurface final : public PictureSurface {
    public:
        TBitmapCanvas* canvas = nullptr;
        int Width() const override { return canvas->Width(); }
        int Height() const override { return canvas->Height(); }
        TColor Pixel(int x, int y) const override { return canvas->Pixel(x, y); }
        void SetPixel(int x, int y, TColor color) override { canvas->SetPixel(x, y, color); }
        void Rectangle(int w, int h) override { canvas->Rectangle(w, h); }
        void SetPenColor(TColor color) override { canvas->SetPenColor(color); }
    };
    std::array<SlotCanvasSurface, 3> surfaces_;
};

extern TForm1* Form1;

// The standard caption, "Velmoran <version>", which the transfers put back
// when they end. A value of its own, apart from the caption the window is
// created with.
extern const std::string StandardCaption;
