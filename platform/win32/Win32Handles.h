// Owning guards for the Windows handles the backend makes: each handle is
// released exactly once, by the call its kind needs, on every path out of the
// scope that holds it, an exception included. For every source of the Win32
// backend (and its test support); nothing above platform/ includes it.
//
// A guard holds one handle or none; it can be moved, not copied. Guards
// declared one after the other are released in the opposite order, so a DC
// outlives the objects selected into it and a selection is undone before the
// object goes.
#pragma once

#include <utility>
#include <windows.h>

namespace win32 {

// The handle of a kind (Kind::Handle), released by Kind::Free; Kind::None()
// is the value that stands for no handle.
template <class Kind>
class OwnedHandle {
public:
    using Handle = typename Kind::Handle;

    OwnedHandle() noexcept = default;
    explicit OwnedHandle(Handle handle) noexcept : handle_(handle) {}
    ~OwnedHandle() { Reset(); }
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.Release()) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    Handle get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != Kind::None(); }
    // Gives the handle up to a new owner; the guard holds none afterwards.
    Handle Release() noexcept { return std::exchange(handle_, Kind::None()); }
    // Releases the handle held, if any, and holds the one given.
    void Reset(Handle handle = Kind::None()) noexcept {
        const Handle old = std::exchange(handle_, handle);
        if (old != Kind::None()) {
            Kind::Free(old);
        }
    }

private:
    Handle handle_ = Kind::None();
};

// A kernel object (CreateFileW's file, say): INVALID_HANDLE_VALUE is none,
// as CreateFileW returns on failure; CloseHandle.
struct KernelHandleKind {
    using Handle = HANDLE;
    static Handle None() noexcept { return INVALID_HANDLE_VALUE; }
    static void Free(Handle handle) noexcept { CloseHandle(handle); }
};

// A file and other kernel objects, with the close's own result where the
// caller must know it (a write is complete only once the file is closed).
class HandleGuard : public OwnedHandle<KernelHandleKind> {
public:
    using OwnedHandle::OwnedHandle;
    // Closes now; 0 or the error code of the close. The handle is gone
    // either way, and a second call does nothing.
    DWORD Close() noexcept {
        const HANDLE handle = Release();
        if (handle == INVALID_HANDLE_VALUE) {
            return 0;
        }
        return CloseHandle(handle) ? 0 : GetLastError();
    }
};

// A GDI object of any kind (a bitmap, a brush, a pen, a font, a region):
// DeleteObject.
template <class Object>
struct GdiObjectKind {
    using Handle = Object;
    static Handle None() noexcept { return nullptr; }
    static void Free(Handle handle) noexcept { DeleteObject(handle); }
};
template <class Object>
using GdiObject = OwnedHandle<GdiObjectKind<Object>>;
using BitmapHandle = GdiObject<HBITMAP>;
using BrushHandle = GdiObject<HBRUSH>;

// A device context made by CreateCompatibleDC or CreateDCW: DeleteDC.
struct MemoryDcKind {
    using Handle = HDC;
    static Handle None() noexcept { return nullptr; }
    static void Free(Handle handle) noexcept { DeleteDC(handle); }
};
using MemoryDc = OwnedHandle<MemoryDcKind>;

// An icon or cursor made by CreateIconIndirect: DestroyIcon.
struct IconKind {
    using Handle = HICON;
    static Handle None() noexcept { return nullptr; }
    static void Free(Handle handle) noexcept { DestroyIcon(handle); }
};
using IconHandle = OwnedHandle<IconKind>;

// A window's device context, or the screen's (no window), from GetDC; given
// back with ReleaseDC. Holds none where GetDC failed.
class WindowDc {
public:
    explicit WindowDc(HWND window) noexcept : window_(window), dc_(GetDC(window)) {}
    ~WindowDc() {
        if (dc_ != nullptr) {
            ReleaseDC(window_, dc_);
        }
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC get() const noexcept { return dc_; }
    explicit operator bool() const noexcept { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// An object selected into a device context for the guard's scope: the
// object it replaced is selected again at the end, so the DC never goes, nor
// the object is deleted, while the object is still selected.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) noexcept : dc_(dc), old_(SelectObject(dc, object)) {}
    ~SelectedObject() {
        if (old_ != nullptr && old_ != HGDI_ERROR) {
            SelectObject(dc_, old_);
        }
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// A window's painting, from BeginPaint to EndPaint: the DC to paint with and
// the part of the client area to paint.
class PaintDc {
public:
    explicit PaintDc(HWND window) noexcept : window_(window), dc_(BeginPaint(window, &paint_)) {}
    ~PaintDc() { EndPaint(window_, &paint_); }
    PaintDc(const PaintDc&) = delete;
    PaintDc& operator=(const PaintDc&) = delete;
    HDC get() const noexcept { return dc_; }
    const RECT& Area() const noexcept { return paint_.rcPaint; }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
    HDC dc_;
};

// A COM interface pointer, released when the guard goes. Out() hands its
// address to a call that makes the object (the guard must hold none then).
template <class Interface>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ~ComPtr() { Reset(); }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            Reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    Interface* operator->() const noexcept { return p_; }
    Interface* get() const noexcept { return p_; }
    Interface** Out() noexcept {
        Reset();
        return &p_;
    }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    void Reset() noexcept {
        if (Interface* old = std::exchange(p_, nullptr)) {
            old->Release();
        }
    }

private:
    Interface* p_ = nullptr;
};

// A global memory block locked for the guard's scope (GlobalLock, then
// GlobalUnlock): the clipboard's data read or written in place. Holds no
// pointer where the lock failed.
class LockedGlobal {
public:
    explicit LockedGlobal(HGLOBAL memory) noexcept
        : memory_(memory), data_(memory != nullptr ? GlobalLock(memory) : nullptr) {}
    ~LockedGlobal() {
        if (data_ != nullptr) {
            GlobalUnlock(memory_);
        }
    }
    LockedGlobal(const LockedGlobal&) = delete;
    LockedGlobal& operator=(const LockedGlobal&) = delete;
    void* get() const noexcept { return data_; }
    // The block's size in bytes (it may be more than was asked for).
    SIZE_T Size() const noexcept { return GlobalSize(memory_); }

private:
    HGLOBAL memory_;
    void* data_;
};

// A global memory block (GlobalAlloc) until someone takes it over, as the
// clipboard does once SetClipboardData succeeds: GlobalFree.
struct GlobalMemoryKind {
    using Handle = HGLOBAL;
    static Handle None() noexcept { return nullptr; }
    static void Free(Handle handle) noexcept { GlobalFree(handle); }
};
using GlobalMemory = OwnedHandle<GlobalMemoryKind>;

}  // namespace win32
