// Decoding picture files through the Windows Imaging Component: its decoders
// for BMP, PNG, JPEG, GIF, TIFF, ICO and whatever else the system has
// installed. ole32 is loaded with the first picture, not when the program
// starts: the main window needs none of it.
#include "platform/PictureReader.h"
#include "platform/win32/Win32Native.h"

// The component's identifiers are defined here, in the one source that uses
// them.
#include <algorithm>
#include <initguid.h>
#include <set>
#include <stdexcept>
#include <wincodec.h>

using namespace win32;

namespace {

// The two COM calls, from ole32 loaded on first use.
struct ComCalls {
    decltype(&CoInitializeEx) initialize = nullptr;
    decltype(&CoCreateInstance) create = nullptr;
};

// A COM interface pointer released on every path.
template <class Interface>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() {
        if (p_ != nullptr) {
            p_->Release();
        }
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    Interface* operator->() const { return p_; }
    Interface* get() const { return p_; }
    Interface** out() { return &p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    Interface* p_ = nullptr;
};

// The imaging factory of the program's one thread; none when the component
// cannot be had.
IWICImagingFactory* Factory() {
    static IWICImagingFactory* const factory = []() -> IWICImagingFactory* {
        const HMODULE library = LoadLibraryW(L"ole32.dll");
        if (library == nullptr) {
            return nullptr;
        }
        ComCalls calls;
        // The casts from FARPROC are the documented use of GetProcAddress.
        calls.initialize = reinterpret_cast<decltype(&CoInitializeEx)>(
            reinterpret_cast<void*>(GetProcAddress(library, "CoInitializeEx")));
        calls.create = reinterpret_cast<decltype(&CoCreateInstance)>(
            reinterpret_cast<void*>(GetProcAddress(library, "CoCreateInstance")));
        if (calls.initialize == nullptr || calls.create == nullptr) {
            return nullptr;
        }
        // The window's thread is a single-threaded apartment for the rest of
        // the run (S_FALSE: it was already).
        const HRESULT joined = calls.initialize(nullptr, COINIT_APARTMENTTHREADED);
        if (FAILED(joined) && joined != RPC_E_CHANGED_MODE) {
            return nullptr;
        }
        IWICImagingFactory* made = nullptr;
        if (FAILED(calls.create(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(&made)))) {
            return nullptr;
        }
        return made;
    }();
    return factory;
}

IWICImagingFactory& RequireFactory(const std::string& fileName) {
    IWICImagingFactory* factory = Factory();
    if (factory == nullptr) {
        throw std::runtime_error(NotAPictureText(fileName));
    }
    return *factory;
}

// The whole factor (1, 2, 4 or 8) a picture can be reduced by and keep at
// least minShortSide pixels on its shorter side.
UINT ReductionFactor(UINT width, UINT height, int minShortSide) {
    if (minShortSide <= 0) {
        return 1;
    }
    const UINT shorter = std::min(width, height);
    UINT factor = 1;
    while (factor < 8 && shorter / (factor * 2) >= static_cast<UINT>(minShortSide)) {
        factor *= 2;
    }
    return factor;
}

std::string Narrow(const std::wstring& text) {
    return Utf8Text(text);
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
    if (IWICImagingFactory* factory = Factory()) {
        // Every decoder the system has, with the extensions it names.
        ComPtr<IEnumUnknown> decoders;
        if (SUCCEEDED(factory->CreateComponentEnumerator(WICDecoder, WICComponentEnumerateDefault,
                                                         decoders.out()))) {
            for (;;) {
                ComPtr<IUnknown> item;
                ULONG fetched = 0;
                if (decoders->Next(1, item.out(), &fetched) != S_OK || fetched == 0) {
                    break;
                }
                ComPtr<IWICBitmapDecoderInfo> info;
                if (FAILED(item->QueryInterface(IID_IWICBitmapDecoderInfo,
                                                reinterpret_cast<void**>(info.out())))) {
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

TDecodedPicture DecodePicture(const std::string& fileName, const std::vector<std::uint8_t>& bytes,
                              int minShortSide) {
    CheckClaimedPictureSize(fileName, bytes);
    IWICImagingFactory& factory = RequireFactory(fileName);
    if (bytes.empty() || bytes.size() > MaxPictureFileBytes) {
        throw std::runtime_error(NotAPictureText(fileName));
    }
    ComPtr<IWICStream> stream;
    if (FAILED(factory.CreateStream(stream.out())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()),
                                            static_cast<DWORD>(bytes.size())))) {
        throw std::bad_alloc();
    }
    ComPtr<IWICBitmapDecoder> decoder;
    const HRESULT found = factory.CreateDecoderFromStream(
        stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.out());
    if (found == WINCODEC_ERR_COMPONENTNOTFOUND || found == WINCODEC_ERR_UNKNOWNIMAGEFORMAT) {
        throw std::runtime_error(NotAPictureText(fileName));
    }
    if (FAILED(found)) {
        throw std::runtime_error(UnreadablePictureText(fileName));
    }
    ComPtr<IWICBitmapFrameDecode> frame;
    if (FAILED(decoder->GetFrame(0, frame.out()))) {
        throw std::runtime_error(UnreadablePictureText(fileName));
    }
    UINT width = 0;
    UINT height = 0;
    if (FAILED(frame->GetSize(&width, &height))) {
        throw std::runtime_error(UnreadablePictureText(fileName));
    }
    CheckPictureSize(fileName, width, height);

    // A JPEG may come reduced: the component's scaler lets the decoder scale
    // while it decodes where the system's decoder can.
    IWICBitmapSource* source = frame.get();
    ComPtr<IWICBitmapScaler> scaler;
    GUID container{};
    const UINT factor = ReductionFactor(width, height, minShortSide);
    if (factor > 1 && SUCCEEDED(decoder->GetContainerFormat(&container)) &&
        container == GUID_ContainerFormatJpeg &&
        SUCCEEDED(factory.CreateBitmapScaler(scaler.out())) &&
        SUCCEEDED(scaler->Initialize(frame.get(), (width + factor - 1) / factor,
                                     (height + factor - 1) / factor,
                                     WICBitmapInterpolationModeFant))) {
        source = scaler.get();
    }
    UINT outWidth = 0;
    UINT outHeight = 0;
    if (FAILED(source->GetSize(&outWidth, &outHeight))) {
        throw std::runtime_error(UnreadablePictureText(fileName));
    }
    // Straight (not premultiplied) alpha, blue first in memory: the layout of
    // a pixel buffer's words.
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(factory.CreateFormatConverter(converter.out())) ||
        FAILED(converter->Initialize(source, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                     nullptr, 0.0, WICBitmapPaletteTypeCustom))) {
        throw std::runtime_error(UnreadablePictureText(fileName));
    }
    TDecodedPicture picture;
    picture.pixels = TPixelBuffer(static_cast<int>(outWidth), static_cast<int>(outHeight), 0);
    const UINT stride = outWidth * 4;
    if (FAILED(converter->CopyPixels(nullptr, stride, stride * outHeight,
                                     reinterpret_cast<BYTE*>(picture.pixels.Data())))) {
        throw std::runtime_error(UnreadablePictureText(fileName));
    }
    picture.fileWidth = static_cast<int>(width);
    picture.fileHeight = static_cast<int>(height);
    return picture;
}
