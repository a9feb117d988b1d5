// The clipboard over the Windows API: a picture goes on it as CF_DIB and as
// the registered format "PNG" (encoded by the Windows Imaging Component);
// pasting reads CF_DIB (which Windows also makes from CF_BITMAP) as a bitmap
// file's bytes, else "PNG", else the files of CF_HDROP. Drops of files over WM_DROPFILES
// (the form's window has WS_EX_ACCEPTFILES). shell32 (the drop's file names)
// and ole32 (the imaging component) are loaded with their first use, not at
// start: the program's start-up loads neither.
#include "platform/BitmapFile.h"
#include "platform/Clipboard.h"
#include "platform/FileDrops.h"
#include "platform/win32/Win32Native.h"

// initguid.h first: the imaging component's identifiers are defined here.
// clang-format off
#include <initguid.h>
#include <wincodec.h>
#include <shellapi.h>
// clang-format on

#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace win32;

namespace {

constexpr std::size_t FileHeaderSize = 14;

// The functions of shell32 that read an HDROP, loaded with the first drop or
// paste of files.
struct DropFunctions {
    decltype(&DragQueryFileW) queryFile = nullptr;
    decltype(&DragQueryPoint) queryPoint = nullptr;
    decltype(&DragFinish) finish = nullptr;
};

const DropFunctions& Shell() {
    static const DropFunctions functions = [] {
        DropFunctions loaded;
        if (const HMODULE library = LoadLibraryW(L"shell32.dll")) {
            loaded.queryFile =
                LibraryFunction<decltype(&DragQueryFileW)>(library, "DragQueryFileW");
            loaded.queryPoint =
                LibraryFunction<decltype(&DragQueryPoint)>(library, "DragQueryPoint");
            loaded.finish = LibraryFunction<decltype(&DragFinish)>(library, "DragFinish");
        }
        return loaded;
    }();
    if (functions.queryFile == nullptr || functions.queryPoint == nullptr ||
        functions.finish == nullptr) {
        throw std::runtime_error("Cannot read the files' names (shell32.dll)");
    }
    return functions;
}

std::vector<std::string> DroppedFiles(HDROP drop) {
    const DropFunctions& shell = Shell();
    std::vector<std::string> names;
    const UINT count = shell.queryFile(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = shell.queryFile(drop, i, nullptr, 0);
        std::wstring name(static_cast<std::size_t>(length) + 1, L'\0');
        const UINT copied = shell.queryFile(drop, i, name.data(), length + 1);
        name.resize(copied);
        names.push_back(Utf8Text(name));
    }
    return names;
}

void Check(HRESULT result, const char* what) {
    if (FAILED(result)) {
        throw std::runtime_error(what);
    }
}

// The picture as a PNG file's bytes, opaque 24-bit colour.
std::vector<std::uint8_t> EncodePng(const TPixelBuffer& image) {
    const char* const failed = "Cannot make a PNG of the picture";
    IWICImagingFactory* const imaging = ImagingFactory();
    if (imaging == nullptr) {
        throw std::runtime_error("Cannot start the imaging component");
    }
    IWICImagingFactory& factory = *imaging;
    // Room for the pixels uncompressed and the file's chunks.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(image.Width()) *
                                        static_cast<std::size_t>(image.Height()) * 4 +
                                    4096);
    ComPtr<IWICStream> stream;
    Check(factory.CreateStream(stream.Out()), failed);
    Check(stream->InitializeFromMemory(bytes.data(), static_cast<DWORD>(bytes.size())), failed);
    ComPtr<IWICBitmapEncoder> encoder;
    Check(factory.CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out()), failed);
    Check(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache), failed);
    ComPtr<IWICBitmapFrameEncode> frame;
    Check(encoder->CreateNewFrame(frame.Out(), nullptr), failed);
    Check(frame->Initialize(nullptr), failed);
    Check(frame->SetSize(static_cast<UINT>(image.Width()), static_cast<UINT>(image.Height())),
          failed);
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
    Check(frame->SetPixelFormat(&format), failed);
    if (!IsEqualGUID(format, GUID_WICPixelFormat32bppBGR)) {
        // The encoder asks for another layout: convert to it.
        ComPtr<IWICBitmap> bitmap;
        Check(factory.CreateBitmapFromMemory(
                  static_cast<UINT>(image.Width()), static_cast<UINT>(image.Height()),
                  GUID_WICPixelFormat32bppBGR, static_cast<UINT>(image.Width()) * 4,
                  static_cast<UINT>(image.Width()) * static_cast<UINT>(image.Height()) * 4,
                  reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(image.Data())), bitmap.Out()),
              failed);
        ComPtr<IWICFormatConverter> converter;
        Check(factory.CreateFormatConverter(converter.Out()), failed);
        Check(converter->Initialize(bitmap.get(), format, WICBitmapDitherTypeNone, nullptr, 0.0,
                                    WICBitmapPaletteTypeCustom),
              failed);
        Check(frame->WriteSource(converter.get(), nullptr), failed);
    } else {
        Check(frame->WritePixels(
                  static_cast<UINT>(image.Height()), static_cast<UINT>(image.Width()) * 4,
                  static_cast<UINT>(image.Width()) * static_cast<UINT>(image.Height()) * 4,
                  reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(image.Data()))),
              failed);
    }
    Check(frame->Commit(), failed);
    Check(encoder->Commit(), failed);
    ULARGE_INTEGER end{};
    Check(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &end), failed);
    bytes.resize(static_cast<std::size_t>(end.QuadPart));
    return bytes;
}

UINT PngFormat() {
    static const UINT format = RegisterClipboardFormatW(L"PNG");
    return format;
}

// Holds the clipboard open while it lives. Another program may hold it for
// a moment: a few tries, then "Cannot open clipboard".
class OpenClipboardScope {
public:
    OpenClipboardScope() {
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (OpenClipboard(Win32ApplicationWindow()) != 0) {
                return;
            }
            Sleep(20);
        }
        throw std::runtime_error("Cannot open clipboard");
    }
    ~OpenClipboardScope() { CloseClipboard(); }
    OpenClipboardScope(const OpenClipboardScope&) = delete;
    OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
};

// A copy of the clipboard's data in a format, empty when it has none.
std::vector<std::uint8_t> ClipboardBytes(UINT format) {
    const LockedGlobal data(GetClipboardData(format));
    const auto* bytes = static_cast<const std::uint8_t*>(data.get());
    if (bytes == nullptr) {
        return {};
    }
    return std::vector<std::uint8_t>(bytes, bytes + data.Size());
}

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A CF_DIB (an info header, its masks or colour table, the pixels) as a
// bitmap file's bytes, for the bitmap reader: the file header in front, its
// offset to the pixels worked out from the info header.
std::vector<std::uint8_t> BitmapFileOfDib(const std::vector<std::uint8_t>& dib) {
    const std::uint32_t headerSize = Le32(dib.data());
    std::uint64_t tables = 0;
    if (headerSize >= 40 && dib.size() >= 40) {
        const std::uint32_t bitCount = static_cast<std::uint32_t>(dib[14] | dib[15] << 8);
        const std::uint32_t compression = Le32(dib.data() + 16);
        const std::uint32_t used = Le32(dib.data() + 32);
        if (headerSize == 40 && compression == BI_BITFIELDS) {
            tables += 12;
        } else if (headerSize == 40 && compression == 6) {  // BI_ALPHABITFIELDS
            tables += 16;
        }
        const std::uint64_t colours =
            used != 0 ? used : (bitCount <= 8 ? std::uint64_t{1} << bitCount : 0);
        tables += colours * 4;
    }
    const std::uint64_t offset = FileHeaderSize + headerSize + tables;
    const std::uint64_t total = FileHeaderSize + dib.size();
    std::vector<std::uint8_t> file(FileHeaderSize);
    file[0] = 'B';
    file[1] = 'M';
    for (int i = 0; i < 4; ++i) {
        file[2 + i] = static_cast<std::uint8_t>(total >> (8 * i));
        file[10 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
    }
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

// Hands the bytes to the clipboard in a format; the clipboard owns them once
// taken.
void SetClipboardBytes(UINT format, const std::uint8_t* data, std::size_t size) {
    GlobalMemory memory(GlobalAlloc(GMEM_MOVEABLE, size));
    if (!memory) {
        throw std::bad_alloc();
    }
    {
        const LockedGlobal target(memory.get());
        if (target.get() == nullptr) {
            throw std::bad_alloc();
        }
        std::memcpy(target.get(), data, size);
    }
    if (SetClipboardData(format, memory.get()) == nullptr) {
        throw std::runtime_error("Cannot put the picture on the clipboard");
    }
    memory.Release();  // the clipboard's now
}

}  // namespace

void CopyPictureToClipboard(const TPixelBuffer& image) {
    // Both made before the clipboard is opened: it is held for a moment only.
    const std::vector<std::uint8_t> bitmap = EncodeBitmap24(image);
    const std::vector<std::uint8_t> png = EncodePng(image);
    OpenClipboardScope open;
    EmptyClipboard();
    SetClipboardBytes(CF_DIB, bitmap.data() + FileHeaderSize, bitmap.size() - FileHeaderSize);
    SetClipboardBytes(PngFormat(), png.data(), png.size());
}

bool ClipboardOffersPicture() {
    return IsClipboardFormatAvailable(CF_DIB) != 0 ||
           IsClipboardFormatAvailable(PngFormat()) != 0 ||
           IsClipboardFormatAvailable(CF_HDROP) != 0;
}

std::optional<TClipboardPicture> ClipboardPicture() {
    TClipboardPicture picture;
    OpenClipboardScope open;
    if (IsClipboardFormatAvailable(CF_DIB) != 0) {
        const std::vector<std::uint8_t> dib = ClipboardBytes(CF_DIB);
        // A DIB too short for its header is bytes the reader refuses.
        picture.bytes = dib.size() < 16 ? dib : BitmapFileOfDib(dib);
    } else if (IsClipboardFormatAvailable(PngFormat()) != 0) {
        picture.bytes = ClipboardBytes(PngFormat());
    } else if (HANDLE drop = GetClipboardData(CF_HDROP)) {
        picture.fileNames = DroppedFiles(static_cast<HDROP>(drop));
    } else {
        return std::nullopt;
    }
    return picture;
}

void AcceptFileDrops(TForm& form, std::function<void(const TFileDrop&)> handler) {
    form.Native().onDrop = std::move(handler);
    HWND window = Win32Window(form);
    SetWindowLongPtrW(window, GWL_EXSTYLE,
                      GetWindowLongPtrW(window, GWL_EXSTYLE) | WS_EX_ACCEPTFILES);
}

void win32::HandleDroppedFiles(TForm& form, HANDLE handle) {
    const auto drop = static_cast<HDROP>(handle);
    TFileDrop files;
    std::exception_ptr failure;
    try {
        const DropFunctions& shell = Shell();
        files.fileNames = DroppedFiles(drop);
        POINT at{};
        shell.queryPoint(drop, &at);
        // Client coordinates of the window, at the screen's scale.
        files.x = MulDiv(at.x, 96, ScreenDpi());
        files.y = MulDiv(at.y, 96, ScreenDpi());
        shell.finish(drop);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        form.RunCommand([&failure] { std::rethrow_exception(failure); });
        return;
    }
    if (form.Native().onDrop) {
        form.RunCommand([&form, &files] { form.Native().onDrop(files); });
    }
}
