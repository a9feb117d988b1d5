/*
 * Builds the main window: three picture slots stacked 96 pixels apart, each with Clear, Load BMP
 * and Save BMP buttons, plus a COM port choice, transfer buttons and section file buttons. Each
 * click handler passes its slot number (1 to 3) or the window itself to shared helpers or to the
 * file and transfer functions. Slot numbers become an image, a save button or a codec surface
 * through SlotImage, SlotSaveButton and SlotSurface, and any other number throws. FormCreate runs
 * through DoCreate after construction and fills all three slots before drawing them.
 */
#include "app/Unit1.h"

#include "app/AppIcon.h"
#include "files/PictureFiles.h"
#include "files/SectionFiles.h"
#include "phone/Transfers.h"
#include "section/SectionBuffer.h"

#include <stdexcept>
#include <string>

// The destructor clears this pointer only when it still refers to the window being destroyed.
TForm1* Form1 = nullptr;
// The version is the project's, given by the build.
const std::string StandardCaption = "Velmoran " VELMORAN_VERSION;

namespace {

constexpr TColor FormColor = 0xC08000;
constexpr TColor FooterColor = 0x936300;
constexpr TColor Slot2BandColor = 0x9D6A00;
constexpr TColor FooterTextColor = 0xFFFFFF;

const std::string SectionFilter =
    "Section 16-04 (Backgrounds)|16-04.sec|Sections|*.sec|Any file|*.*";

// Marked noreturn so that SlotImage and SlotSaveButton can end after their switch without a return
// statement.
[[noreturn]] void RefuseSlot(int Slot) {
    throw std::logic_error("slot number out of range: " + std::to_string(Slot));
}

}  // namespace

TForm1::TForm1() {
    SetCaption(StandardCaption);
    SetIcon(AppIconImages());
    SetClientSize(280, 300);
    SetColor(FormColor);

    // Created in this order; the form draws its graphic controls in it too.
    Shape4 = AddGraphic<TShape>();
    // The bounds reach past the left, right and bottom edges of the 280 x 300 client area.
    Shape4->SetBounds(-1, 284, 285, 25);
    Shape4->SetBrushColor(FooterColor);
    Shape3 = AddGraphic<TShape>();
    // This band lies behind the second slot, from y 96 to 193; Image2 sits at y 104 inside it.
    Shape3->SetBounds(0, 96, 193, 97);
    Shape3->SetBrushColor(Slot2BandColor);
    Image1 = AddGraphic<TImage>();
    Image1->SetBounds(8, 8, 96, 77);
    Image2 = AddGraphic<TImage>();
    Image2->SetBounds(8, 104, 96, 77);
    Image3 = AddGraphic<TImage>();
    Image3->SetBounds(8, 200, 96, 77);
    Label1 = AddGraphic<TLabel>();
    Label1->SetBounds(2, 285, 277, 13);
    Label1->SetFont(DefaultControlFont());
    Label1->SetFontColor(FooterTextColor);
    Label1->SetCaption("Phone backgrounds, NVM file 16-04");
    Shape1 = AddGraphic<TShape>();
    // Starts at y -1, so its top edge lies above the client area.
    Shape1->SetBounds(192, -1, 90, 194);
    Shape2 = AddGraphic<TShape>();
    Shape2->SetBounds(192, 192, 91, 70);

    Button4 = new TButton(*this, "Clear", 116, 8, 67, 25);
    Button5 = new TButton(*this, "Clear", 116, 104, 67, 25);
    Button6 = new TButton(*this, "Clear", 116, 200, 67, 25);
    Button7 = new TButton(*this, "Load BMP", 116, 36, 67, 25);
    Button8 = new TButton(*this, "Load BMP", 116, 132, 67, 25);
    Button9 = new TButton(*this, "Load BMP", 116, 228, 67, 25);
    Button1 = new TButton(*this, "Save BMP", 116, 62, 67, 25);
    Button2 = new TButton(*this, "Save BMP", 116, 158, 67, 25);
    Button3 = new TButton(*this, "Save BMP", 116, 254, 67, 25);
    RadioGroup1 =
        new TRadioGroup(*this, {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"}, 201, 5, 73, 121);
    RadioGroup1->SetColor(0xFFFFFF);
    // Index 3 is the fourth item, "COM4".
    RadioGroup1->SetItemIndex(3);
    Button11 = new TButton(*this, "Download", 201, 135, 72, 25);
    Button12 = new TButton(*this, "Upload", 201, 161, 72, 25);
    // Save section is created before Load section, so it comes first in the tab order even though
    // it sits below.
    Button13 = new TButton(*this, "Save section", 201, 228, 72, 25);
    Button14 = new TButton(*this, "Load section", 201, 201, 72, 25);
    // Tab order follows creation order.

    openpic = std::make_unique<TOpenPictureDialog>(*this);
    openpic->SetTitle("Load picture");
    openpic->SetDefaultExt("*.bmp");
    opensec = std::make_unique<TOpenDialog>(*this);
    opensec->SetTitle("Load section file");
    opensec->SetFilter(SectionFilter);
    savesec = std::make_unique<TSaveDialog>(*this);
    savesec->SetTitle("Save section");
    savesec->SetFilter(SectionFilter);
    savepicdlg = std::make_unique<TSavePictureDialog>(*this);
    savepicdlg->SetTitle("Save file");
    savepicdlg->SetDefaultExt(".bmp");
    savepicdlg->SetFilter("Bitmaps (*.bmp)|*.bmp");

    // Each lambda captures this, so the handlers act on this window.
    Button4->SetOnClick([this] { Button4Click(); });
    Button5->SetOnClick([this] { Button5Click(); });
    Button6->SetOnClick([this] { Button6Click(); });
    Button7->SetOnClick([this] { Button7Click(); });
    Button8->SetOnClick([this] { Button8Click(); });
    Button9->SetOnClick([this] { Button9Click(); });
    Button1->SetOnClick([this] { Button1Click(); });
    Button2->SetOnClick([this] { Button2Click(); });
    Button3->SetOnClick([this] { Button3Click(); });
    Button11->SetOnClick([this] { Button11Click(); });
    Button12->SetOnClick([this] { Button12Click(); });
    Button13->SetOnClick([this] { Button13Click(); });
    Button14->SetOnClick([this] { Button14Click(); });
}

TForm1::~TForm1() {
    if (Form1 == this) {
        Form1 = nullptr;
    }
}

// Each slot is stored with true, as its Clear button does, and all three are stored before any is
// drawn.
void TForm1::FormCreate() {
    InitSectionBuffer();
    Image1->Canvas().SetPenColor(clWhite);
    Image2->Canvas().SetPenColor(clWhite);
    Image3->Canvas().SetPenColor(clWhite);
    StoreSlot(1, true);
    StoreSlot(2, true);
    StoreSlot(3, true);
    DrawSlot(1);
    DrawSlot(2);
    DrawSlot(3);
}

TImage* TForm1::SlotImage(int Slot) const {
    switch (Slot) {
        case 1:
            return Image1;
        case 2:
            return Image2;
        case 3:
            return Image3;
    }
    RefuseSlot(Slot);
}

TButton* TForm1::SlotSaveButton(int Slot) const {
    switch (Slot) {
        case 1:
            return Button1;
        case 2:
            return Button2;
        case 3:
            return Button3;
    }
    RefuseSlot(Slot);
}

PictureSurface& TForm1::SlotSurface(int Slot) {
    TImage* image = SlotImage(Slot);
    // SlotImage runs first and throws on a bad slot, so the index is always 0 to 2. For example,
    // slot 3 uses surfaces_[2]. The canvas pointer is set again on every call.
    SlotCanvasSurface& surface = surfaces_[static_cast<std::size_t>(Slot - 1)];
    surface.canvas = &image->Canvas();
    return surface;
}

void TForm1::SetSaveEnabled(int Slot, bool enabled) {
    SlotSaveButton(Slot)->SetEnabled(enabled);
}

int TForm1::SelectedPortIndex() const {
    // Zero-based, so 0 means COM1.
    return RadioGroup1->ItemIndex();
}

void TForm1::SetStatusCaption(const std::string& text) {
    // Status text replaces the window caption; StandardCaptionText supplies the caption to put
    // back.
    SetCaption(text);
}

const std::string& TForm1::StandardCaptionText() const {
    return StandardCaption;
}

// Clear.
void TForm1::Button4Click() {
    // Passes true, as FormCreate does for each slot at start.
    StoreSlot(1, true);
}
void TForm1::Button5Click() {
    StoreSlot(2, true);
}
void TForm1::Button6Click() {
    StoreSlot(3, true);
}

// Load BMP.
void TForm1::Button7Click() {
    LoadBmp(1);
}
void TForm1::Button8Click() {
    LoadBmp(2);
}
void TForm1::Button9Click() {
    LoadBmp(3);
}

// Save BMP.
void TForm1::Button1Click() {
    SaveBmp(1);
}
void TForm1::Button2Click() {
    SaveBmp(2);
}
void TForm1::Button3Click() {
    SaveBmp(3);
}

void TForm1::LoadBmp(int Slot) {
    // A cancelled dialog returns and leaves the slot as it was.
    if (!openpic->Execute()) {
        return;
    }
    // The slot number goes along with the picture so the loader knows which slot it fills.
    LoadPictureFile(Slot, SlotImage(Slot)->Picture(), openpic->FileName());
}

void TForm1::SaveBmp(int Slot) {
    if (!savepicdlg->Execute()) {
        return;
    }
    // Writes whatever the slot's image holds now, under the name chosen in the dialog.
    SavePictureFile(SlotImage(Slot)->Picture(), savepicdlg->FileName());
}

// Download and Upload.
void TForm1::Button11Click() {
    // Passes the window as the TransferWindow that supplies the port choice and the caption.
    Download(*this);
}
void TForm1::Button12Click() {
    Upload(*this);
}

// Save section and Load section.
void TForm1::Button13Click() {
    // Nothing is written when the dialog is cancelled.
    if (!savesec->Execute()) {
        return;
    }
    SaveSectionFile(savesec->FileName());
}

void TForm1::Button14Click() {
    if (!opensec->Execute()) {
        return;
    }
    // Reads from the file chosen in the open dialog, which shares its filter with the save dialog.
    LoadSectionFile(opensec->FileName());
}
