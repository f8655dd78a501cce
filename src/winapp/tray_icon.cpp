/*
 * Adds one notification-area icon for an owner window on construction, removes it on destruction,
 * and can pop an information balloon over it. Each call fills its data through Data(), so the
 * shell always sees the same owner and icon id, while shown_ records whether the add worked and
 * gates removal and balloons.
 */
#include "winapp/tray_icon.h"

namespace quillark {
namespace {

constexpr UINT kIconId = 1;

}  // namespace

TrayIcon::TrayIcon(HWND owner, UINT callback_message, HICON icon, const std::wstring& tooltip)
    : owner_(owner) {
    NOTIFYICONDATAW data = Data();
    data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
    data.uCallbackMessage = callback_message;
    data.hIcon = icon;
    // lstrcpynW cuts a longer tooltip to fit the fixed buffer and keeps it nul-terminated.
    lstrcpynW(data.szTip, tooltip.c_str(), ARRAYSIZE(data.szTip));
    shown_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
}

TrayIcon::~TrayIcon() {
    if (shown_) {
        NOTIFYICONDATAW data = Data();
        Shell_NotifyIconW(NIM_DELETE, &data);
    }
}

NOTIFYICONDATAW TrayIcon::Data() const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = owner_;
    data.uID = kIconId;
    return data;
}

bool TrayIcon::Balloon(const std::wstring& title, const std::wstring& text) {
    if (!shown_) {
        return false;
    }
    NOTIFYICONDATAW data = Data();
    data.uFlags = NIF_INFO;
    data.dwInfoFlags = NIIF_INFO;
    lstrcpynW(data.szInfoTitle, title.c_str(), ARRAYSIZE(data.szInfoTitle));
    lstrcpynW(data.szInfo, text.c_str(), ARRAYSIZE(data.szInfo));
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

}  // namespace quillark
