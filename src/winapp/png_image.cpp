/*
 * Loads PNG pictures stored as RCDATA resources into 32-bit DIB sections, and saves a window's
 * current pixels as a PNG file, both through WIC. Loading runs from the resource bytes to a WIC
 * memory stream, then the decoder's first frame, a scaler to the requested size, and a converter
 * to premultiplied BGRA. Its last step copies the result into a top-down DIB section. Saving goes
 * the other way: the window's DC is copied into a DIB section, alpha is forced opaque, and the
 * pixels go to a PNG encoder writing to a file stream. Each call creates its own WIC factory.
 */
#include "winapp/png_image.h"

#include <wincodec.h>

#include <vector>

#include "winapp/com_pointer.h"
#include "winapp/wide_text.h"

namespace quillark {
namespace {

// The HRESULT is not kept: a failed creation (for instance on a thread without COM initialized)
// leaves the pointer empty, which both callers test before use.
ComPointer<IWICImagingFactory> Factory() {
    ComPointer<IWICImagingFactory> factory;
    CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                     IID_PPV_ARGS(factory.Receive()));
    return factory;
}

// The negative height makes the section top-down, so its first row in memory is the picture's top
// row, the same order WIC's CopyPixels and WritePixels use. At 32 bits per pixel rows need no
// padding, so the stride is exactly width * 4.
HBITMAP TopDownSection(int width, int height, void** bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

// The resource's bytes; they live as long as the module.
bool ResourceBytes(int id, const BYTE*& data, DWORD& size) {
    // The module of the running executable, so the resource has to be linked into the program
    // itself.
    const HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));  // RT_RCDATA
    if (found == nullptr) {
        return false;
    }
    HGLOBAL loaded = ::LoadResource(module, found);
    // LockResource gives a pointer into the loaded module; nothing has to be unlocked or freed
    // afterwards.
    data = static_cast<const BYTE*>(LockResource(loaded));
    size = SizeofResource(module, found);
    // An empty resource counts as missing, as does a failed lock.
    return data != nullptr && size > 0;
}

}  // namespace

HBITMAP PngImage::LoadResource(int id, int width, int height) {
    const BYTE* data = nullptr;
    DWORD size = 0;
    ComPointer<IWICImagingFactory> factory = Factory();
    ComPointer<IWICStream> stream;
    ComPointer<IWICBitmapDecoder> decoder;
    ComPointer<IWICBitmapFrameDecode> frame;
    ComPointer<IWICBitmapScaler> scaler;
    ComPointer<IWICFormatConverter> converter;
    // The short-circuit chain stops at the first failing step; the ComPointers release whatever
    // was already created.
    if (!ResourceBytes(id, data, size) || !factory ||
        FAILED(factory->CreateStream(stream.Receive())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(data), size)) ||
        FAILED(factory->CreateDecoderFromStream(
            stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.Receive())) ||
        FAILED(decoder->GetFrame(0, frame.Receive()))) {
        return nullptr;
    }
    UINT stored_width = 0;
    UINT stored_height = 0;
    frame->GetSize(&stored_width, &stored_height);
    // Each axis falls back to the stored size on its own, so a 64x48 picture loaded with width 32
    // and height 0 comes out 32x48.
    const UINT shown_width = width > 0 ? static_cast<UINT>(width) : stored_width;
    const UINT shown_height = height > 0 ? static_cast<UINT>(height) : stored_height;
    // Fant interpolation does the scaling; the converter then gives 32bppPBGRA, premultiplied
    // BGRA, the layout GDI's AlphaBlend takes with per-pixel alpha.
    if (FAILED(factory->CreateBitmapScaler(scaler.Receive())) ||
        FAILED(scaler->Initialize(frame.Get(), shown_width, shown_height,
                                  WICBitmapInterpolationModeFant)) ||
        FAILED(factory->CreateFormatConverter(converter.Receive())) ||
        FAILED(converter->Initialize(scaler.Get(), GUID_WICPixelFormat32bppPBGRA,
                                     WICBitmapDitherTypeNone, nullptr, 0,
                                     WICBitmapPaletteTypeCustom))) {
        return nullptr;
    }
    void* bits = nullptr;
    HBITMAP bitmap =
        TopDownSection(static_cast<int>(shown_width), static_cast<int>(shown_height), &bits);
    if (bitmap == nullptr ||
        FAILED(converter->CopyPixels(nullptr, shown_width * 4, shown_width * shown_height * 4,
                                     static_cast<BYTE*>(bits)))) {
        // On a failed copy the section is freed so the caller never gets a half-filled bitmap; a
        // returned bitmap belongs to the caller, who must delete it.
        if (bitmap != nullptr) {
            DeleteObject(bitmap);
        }
        return nullptr;
    }
    return bitmap;
}

Result<void> PngImage::SaveWindow(HWND window, const std::wstring& path) {
    RECT bounds{};
    // The window rectangle includes the frame and caption, so the picture is the outer size of the
    // window.
    GetWindowRect(window, &bounds);
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    void* bits = nullptr;
    HBITMAP bitmap = TopDownSection(width, height, &bits);
    if (bitmap == nullptr) {
        return Fail("no memory for a picture of the window");
    }
    // The window's own drawing, frame included: PrintWindow is not used, as
    // some systems give only the background through it.
    HDC window_dc = GetWindowDC(window);
    HDC memory_dc = CreateCompatibleDC(window_dc);
    HGDIOBJ previous = SelectObject(memory_dc, bitmap);
    BitBlt(memory_dc, 0, 0, width, height, window_dc, 0, 0, SRCCOPY);
    // The previous bitmap goes back into the memory DC before it is deleted, so the section is
    // selected nowhere when it is freed below.
    SelectObject(memory_dc, previous);
    DeleteDC(memory_dc);
    ReleaseDC(window, window_dc);
    // GDI may batch its drawing; flushing makes sure the BitBlt has reached the section's bits
    // before the loop reads and writes them directly.
    GdiFlush();
    // The screen has no alpha: every pixel is opaque.
    auto* pixels = static_cast<BYTE*>(bits);
    // Every fourth byte is the alpha of one pixel: for an 800x600 window bytes 3, 7, 11 and so on
    // up to 480000 pixels are set to 255.
    for (int i = 0; i < width * height; ++i) {
        pixels[i * 4 + 3] = 255;
    }

    ComPointer<IWICImagingFactory> factory = Factory();
    ComPointer<IWICStream> stream;
    ComPointer<IWICBitmapEncoder> encoder;
    ComPointer<IWICBitmapFrameEncode> frame;
    // Straight (not premultiplied) BGRA; with every alpha at 255 the two forms hold the same
    // values.
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    const UINT stride = static_cast<UINT>(width) * 4;
    // The stream opens the file at `path` for writing; as at the load, the chain stops at the
    // first failing step.
    const bool written =
        factory && SUCCEEDED(factory->CreateStream(stream.Receive())) &&
        SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
        SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Receive())) &&
        SUCCEEDED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder->CreateNewFrame(frame.Receive(), nullptr)) &&
        SUCCEEDED(frame->Initialize(nullptr)) &&
        SUCCEEDED(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height))) &&
        SUCCEEDED(frame->SetPixelFormat(&format)) &&
        SUCCEEDED(frame->WritePixels(static_cast<UINT>(height), stride,
                                     stride * static_cast<UINT>(height), pixels)) &&
        SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
    // The section is freed whether or not the file was written.
    DeleteObject(bitmap);
    if (!written) {
        return Fail("cannot write " + Utf8(path) + " (is its folder there and writable?)");
    }
    return {};
}

}  // namespace quillark
