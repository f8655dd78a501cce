#pragma once

// PNG pictures through the Windows Imaging Component: the pictures the
// program carries as resources, and the window saved as a file.

#include <windows.h>

#include <string>

#include "support/result.h"

namespace quillark {

class PngImage {
  public:
    // The PNG resource `id` (RCDATA) as a 32-bit top-down DIB section with
    // premultiplied alpha, scaled to `width` x `height` (0: as stored); null
    // when it cannot be read.
    static HBITMAP LoadResource(int id, int width = 0, int height = 0);
    // The window `window` as it is drawn now, frame and caption included,
    // saved as a PNG file; a failure saying what went wrong (UTF-8).
    static Result<void> SaveWindow(HWND window, const std::wstring& path);
};

}  // namespace quillark
