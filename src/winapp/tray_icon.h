#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>

namespace quillark {

// The program's icon in the notification area, for alert balloons. Where
// there is no notification area it is not there, and says so.
class TrayIcon {
  public:
    // `owner` receives `callback_message` for clicks on the icon.
    TrayIcon(HWND owner, UINT callback_message, HICON icon, const std::wstring& tooltip);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    bool Shown() const { return shown_; }
    // A balloon over the icon; false when it could not be shown.
    bool Balloon(const std::wstring& title, const std::wstring& text);

  private:
    NOTIFYICONDATAW Data() const;

    HWND owner_;
    bool shown_ = false;
};

}  // namespace quillark
