/*
 * Turns a Windows error code into one line of UTF-8 text. FormatMessageW allocates the buffer
 * itself, and LocalFree releases it.
 */
#include <windows.h>

#include "platform/sys/system_message.h"
#include "platform/text/text_codec.h"

namespace quillark {

std::string SystemMessage(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // On failure the length is 0 and the buffer stays null, so the text comes out empty.
    std::u16string text(reinterpret_cast<const char16_t*>(buffer != nullptr ? buffer : L""),
                        length);
    LocalFree(buffer);
    // Trailing line breaks, spaces and dots are stripped, so a message ending in ".\r\n" fits
    // inside a longer line.
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' ' ||
                             text.back() == u'.')) {
        text.pop_back();
    }
    // A code the system has no text for, such as 5, reads "error 5".
    return text.empty() ? "error " + std::to_string(code) : TextCodec::Utf16ToUtf8(text);
}

}  // namespace quillark
