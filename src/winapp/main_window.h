#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "board/region_board.h"
#include "program/application_actions.h"
#include "program/row_commands.h"
#include "support/result.h"
#include "winapp/gdi_object.h"
#include "winapp/region_alerts.h"
#include "winapp/server_list_control.h"
#include "winapp/tray_icon.h"

namespace quillark {

// The main window in the system's own controls: the tab control with the
// server list, the interval choice, the test button and the status strip;
// the empty "全球Ping" list; the help tab. It is a thin reader of the region
// board: the list asks the board for snapshots, the strip asks the actions
// for their status.
class MainWindow {
  public:
    // The design's outer size at 96 DPI.
    static constexpr int kOuterWidth = 848;
    static constexpr int kOuterHeight = 583;
    static constexpr int kListHeight = 483;

    // The list shows `board`, which outlives the window.
    MainWindow(ApplicationActions& actions, RegionBoard& board);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates and shows the window and starts loading the server list; false
    // when the window could not be created.
    bool Create(int show_command);
    HWND Handle() const { return window_; }
    ServerListControl& List() { return *list_; }

    // Runs on the UI thread four times a second, after the strip is shown.
    void SetTicker(std::function<void()> ticker) { ticker_ = std::move(ticker); }
    // Shows the program's status in the strip now.
    void RefreshStatus();
    // A message over the status for a while (a command that could not start).
    void ShowNotice(const std::string& text);

    // The help text, exactly (UTF-8, CR LF line breaks).
    static std::string HelpText();
    static std::wstring Caption();

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);

    void CreateControls();
    void CreateServerTab();
    void CreateGlobalPingTab();
    void CreateHelpTab();
    HWND AddControl(const wchar_t* kind, const std::wstring& text, DWORD style, int id,
                    DWORD extended_style = 0);
    // Sizes, fonts and pictures for the window's DPI.
    void ApplyDpi(int dpi);
    void LayOut();
    void PlaceOnMonitor();
    void Place(HWND control, int x, int y, int width, int height) const;
    int Scaled(int pixels) const;
    void SelectTab(int tab);

    LRESULT Notify(NMHDR& header);
    void Command(int id, int code);
    LRESULT StaticColours(HDC dc, HWND control);
    bool SetHandCursor(HWND control);
    void SetPassInterval(int seconds);
    void ShowRowMenu();
    void ShowTrayMenu();
    // Each waiting change of a watched region as a balloon (or in the strip).
    void ShowAlerts();
    void RunRowCommand(RowTool tool);
    // Shows in the strip why a command or a link did not start; nothing when it did.
    void Report(const Result<void>& outcome);
    void OnCreated();

    ApplicationActions& actions_;
    RegionBoard& board_;
    HWND window_ = nullptr;
    int dpi_ = USER_DEFAULT_SCREEN_DPI;
    int pass_period_seconds_ = 0;

    HWND tabs_ = nullptr;
    std::unique_ptr<ServerListControl> list_;
    HWND interval_label_ = nullptr;
    HWND interval_choice_ = nullptr;
    HWND strip_ = nullptr;
    HWND test_button_ = nullptr;
    HWND global_list_ = nullptr;
    HWND help_text_ = nullptr;
    HWND logo_ = nullptr;
    HWND donation_code_ = nullptr;
    HWND donation_link_ = nullptr;
    HWND donation_hint_ = nullptr;
    HWND update_link_ = nullptr;
    HWND rights_ = nullptr;

    GdiObject<HFONT> list_font_;
    GdiObject<HFONT> text_font_;
    GdiObject<HFONT> button_font_;
    GdiObject<HBRUSH> background_;
    GdiObject<HBITMAP> logo_picture_;
    GdiObject<HBITMAP> code_picture_;
    ImageListHandle tab_pictures_;
    ImageListHandle button_picture_;

    bool strip_problem_ = false;
    std::string notice_;
    ULONGLONG notice_until_ = 0;
    std::function<void()> ticker_;
    std::unique_ptr<TrayIcon> tray_;
    std::unique_ptr<RegionAlerts> alerts_;
};

}  // namespace quillark
