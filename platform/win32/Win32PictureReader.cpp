// Decoding picture files through the Windows Imaging Component: its decoders
// for BMP, PNG, JPEG, GIF, TIFF, ICO and whatever else the system has
// installed. ole32 is loaded with the first picture, not when the program
// starts: the main window needs none of it.
#include "platform/FileRoutines.h"
#include "platform/PictureReader.h"
#include "platform/win32/Win32Handles.h"
#include "platform/win32/Win32Native.h"

// The component's identifiers are defined here (and in Win32Clipboard.cpp,
// which encodes PNGs; the definitions are the same, selected once).
#include <algorithm>
#include <initguid.h>
#include <set>
#include <stdexcept>
#include <wincodec.h>

using namespace win32;

IWICImagingFactory* win32::ImagingFactory() {
    // Made once, on first use; kept for the rest of the run.
    static IWICImagingFactory* const factory = []() -> IWICImagingFactory* {
        const HMODULE library = LoadLibraryW(L"ole32.dll");
        if (library == nullptr) {
            return nullptr;
        }
        const auto initialize =
            LibraryFunction<decltype(&CoInitializeEx)>(library, "CoInitializeEx");
        const auto create =
            LibraryFunction<decltype(&CoCreateInstance)>(library, "CoCreateInstance");
        if (initialize == nullptr || create == nullptr) {
            return nullptr;
        }
        // The window's thread is a single-threaded apartment for the rest of
        // the run (S_FALSE: it was already; RPC_E_CHANGED_MODE: started in
        // another mode, which leaves COM usable too).
        const HRESULT joined = initialize(nullptr, COINIT_APARTMENTTHREADED);
        if (FAILED(joined) && joined != RPC_E_CHANGED_MODE) {
            return nullptr;
        }
        IWICImagingFactory* made = nullptr;
        if (FAILED(create(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                          IID_IWICImagingFactory, reinterpret_cast<void**>(&made)))) {
            return nullptr;
        }
        return made;
    }();
    return factory;
}

namespace {

std::string Narrow(const std::wstring& text) {
    return Utf8Text(text);
}

// Rows decoded at a time: the converter's work in bands keeps its own
// buffers small whatever the picture's height.
constexpr UINT BandRows = 256;

bool OutOfMemory(HRESULT result) {
    return result == E_OUTOFMEMORY || result == HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
}

}  // namespace

std::string ReadablePictureFilter() {
    std::string patterns;
    std::set<std::string> seen;
    auto add = [&](const std::string& extension) {
        std::string lower = extension;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower.size() > 1 && lower[0] == '.' && seen.insert(lower).second) {
            patterns += (patterns.empty() ? "*" : ";*") + lower;
        }
    };
    if (IWICImagingFactory* factory = ImagingFactory()) {
        // Every decoder the system has, with the extensions it names.
        ComPtr<IEnumUnknown> decoders;
        if (SUCCEEDED(factory->CreateComponentEnumerator(WICDecoder, WICComponentEnumerateDefault,
                                                         decoders.Out()))) {
            for (;;) {
                ComPtr<IUnknown> item;
                ULONG fetched = 0;
                if (decoders->Next(1, item.Out(), &fetched) != S_OK || fetched == 0) {
                    break;
                }
                ComPtr<IWICBitmapDecoderInfo> info;
                if (FAILED(item->QueryInterface(IID_IWICBitmapDecoderInfo,
                                                reinterpret_cast<void**>(info.Out())))) {
                    continue;
                }
                UINT length = 0;
                if (FAILED(info->GetFileExtensions(0, nullptr, &length)) || length == 0) {
                    continue;
                }
                std::wstring list(length, L'\0');
                if (FAILED(info->GetFileExtensions(length, list.data(), &length))) {
                    continue;
                }
                list.resize(wcsnlen(list.c_str(), list.size()));
                std::size_t start = 0;
                while (start <= list.size()) {
                    const std::size_t comma = list.find(L',', start);
                    add(Narrow(
                        list.substr(start, comma == std::wstring::npos ? comma : comma - start)));
                    if (comma == std::wstring::npos) {
                        break;
                    }
                    start = comma + 1;
                }
            }
        }
    }
    if (patterns.empty()) {
        for (const char* extension :
             {".bmp", ".png", ".jpg", ".jpeg", ".gif", ".tif", ".tiff", ".ico"}) {
            add(extension);
        }
    }
    return "Pictures|" + patterns + "|Any file|*.*";
}

namespace {

// The component's stream over the source: the bytes in memory, or the file
// opened again by its name through the component (read as the decoder asks),
// which must still be the file the source opened: its size and the time it
// was written, which the stream's statistics give, are the source's stamp's.
ComPtr<IWICStream> StreamOver(IWICImagingFactory& factory, const TPictureSource& source) {
    ComPtr<IWICStream> stream;
    if (FAILED(factory.CreateStream(stream.Out()))) {
        throw std::bad_alloc();
    }
    if (const std::vector<std::uint8_t>* bytes = source.Bytes()) {
        if (FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes->data()),
                                                static_cast<DWORD>(bytes->size())))) {
            throw std::bad_alloc();
        }
        return stream;
    }
    const std::string& name = source.FileName();
    const HRESULT opened = stream->InitializeFromFilename(WideText(name).c_str(), GENERIC_READ);
    if (FAILED(opened)) {
        const int code = HRESULT_FACILITY(opened) == FACILITY_WIN32 ? HRESULT_CODE(opened)
                                                                    : static_cast<int>(opened);
        throw std::runtime_error("Cannot read picture file " + name + ": " +
                                 InOutErrorText(code, name));
    }
    STATSTG stat{};
    if (SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME))) {
        const auto written = static_cast<std::int64_t>(
            std::uint64_t{stat.mtime.dwHighDateTime} << 32 | stat.mtime.dwLowDateTime);
        if (static_cast<std::uint64_t>(stat.cbSize.QuadPart) != source.Stamp().size ||
            (written != 0 && written != source.Stamp().modified)) {
            throw std::runtime_error(ChangedPictureFileText(name));
        }
    }
    return stream;
}

}  // namespace

TDecodedPicture DecodePicture(const PictureOrigin& origin, const TPictureSource& source,
                              int minShortSide) {
    CheckClaimedPictureSize(origin, source);
    CheckPictureComplete(origin, source);
    IWICImagingFactory* const factory = ImagingFactory();
    if (factory == nullptr || source.Size() == 0 || source.Size() > MaxPictureFileBytes) {
        throw std::runtime_error(NotAPictureText(origin));
    }
    const ComPtr<IWICStream> stream = StreamOver(*factory, source);
    ComPtr<IWICBitmapDecoder> decoder;
    const HRESULT found = factory->CreateDecoderFromStream(
        stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.Out());
    if (FAILED(found)) {
        // A format the program knows by its signature, for which the system
        // has a decoder, is damaged or cut short when no decoder takes it
        // (Wine's decoders refuse such bytes as of no format they know). A
        // WebP is of a format this system may not read.
        const PictureSignature signature = SignatureOf(source);
        const bool known =
            signature != PictureSignature::None && signature != PictureSignature::WebP;
        if (!known &&
            (found == WINCODEC_ERR_COMPONENTNOTFOUND || found == WINCODEC_ERR_UNKNOWNIMAGEFORMAT)) {
            throw std::runtime_error(NotAPictureText(origin));
        }
        throw std::runtime_error(UnreadablePictureText(origin));
    }
    ComPtr<IWICBitmapFrameDecode> frame;
    if (FAILED(decoder->GetFrame(0, frame.Out()))) {
        throw std::runtime_error(UnreadablePictureText(origin));
    }
    UINT width = 0;
    UINT height = 0;
    if (FAILED(frame->GetSize(&width, &height))) {
        throw std::runtime_error(UnreadablePictureText(origin));
    }
    CheckPictureSize(origin, width, height);

    // A JPEG may come reduced: the component's scaler lets the decoder scale
    // while it decodes where the system's decoder can.
    IWICBitmapSource* decoded = frame.get();
    ComPtr<IWICBitmapScaler> scaler;
    GUID container{};
    const auto factor = static_cast<UINT>(ReductionFactor(width, height, minShortSide));
    if (factor > 1 && SUCCEEDED(decoder->GetContainerFormat(&container)) &&
        container == GUID_ContainerFormatJpeg &&
        SUCCEEDED(factory->CreateBitmapScaler(scaler.Out())) &&
        SUCCEEDED(scaler->Initialize(frame.get(), (width + factor - 1) / factor,
                                     (height + factor - 1) / factor,
                                     WICBitmapInterpolationModeFant))) {
        decoded = scaler.get();
    }
    UINT outWidth = 0;
    UINT outHeight = 0;
    if (FAILED(decoded->GetSize(&outWidth, &outHeight))) {
        throw std::runtime_error(UnreadablePictureText(origin));
    }
    // Straight (not premultiplied) alpha, blue first in memory: the layout of
    // a pixel buffer's words. The converter takes 16-bit samples to 8 bits
    // as it copies, so no 16-bit copy of the picture is made here.
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(factory->CreateFormatConverter(converter.Out())) ||
        FAILED(converter->Initialize(decoded, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                     nullptr, 0.0, WICBitmapPaletteTypeCustom))) {
        throw std::runtime_error(UnreadablePictureText(origin));
    }
    TDecodedPicture picture;
    try {
        picture.pixels = TPixelBuffer(static_cast<int>(outWidth), static_cast<int>(outHeight), 0);
    } catch (const std::bad_alloc&) {
        throw std::runtime_error(PictureOutOfMemoryText(origin, width, height));
    }
    const UINT stride = outWidth * 4;
    for (UINT top = 0; top < outHeight; top += BandRows) {
        const UINT rows = std::min(BandRows, outHeight - top);
        const WICRect band{0, static_cast<INT>(top), static_cast<INT>(outWidth),
                           static_cast<INT>(rows)};
        const HRESULT copied = converter->CopyPixels(
            &band, stride, stride * rows,
            reinterpret_cast<BYTE*>(picture.pixels.Row(static_cast<int>(top))));
        if (OutOfMemory(copied)) {
            throw std::runtime_error(PictureOutOfMemoryText(origin, width, height));
        }
        if (FAILED(copied)) {
            throw std::runtime_error(UnreadablePictureText(origin));
        }
    }
    picture.fileWidth = static_cast<int>(width);
    picture.fileHeight = static_cast<int>(height);
    return picture;
}
