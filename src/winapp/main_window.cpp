/*
 * Builds and runs the main window over the region board. Create registers the class, makes the
 * frame and every child control, scales fonts, pictures and positions to the window's DPI, shows
 * it, then starts the status timer and the server-list load. The static Procedure finds the object
 * in the window's user data and passes each message to Handle, which routes it to the list
 * control, the tab switcher, the menus, the timers or the status strip. The user's actions go out
 * through the ApplicationActions reference, and failed link or console commands come back as a
 * timed notice in the strip. Handlers that can run before the controls exist, such as WM_SIZE
 * during creation, check list_ first.
 */
#include "winapp/main_window.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <array>

#include "board/server_list_columns.h"
#include "history/session_history.h"
#include "program/row_commands.h"
#include "winapp/console_command.h"
#include "winapp/png_image.h"
#include "winapp/resource_ids.h"
#include "winapp/strip_text.h"
#include "winapp/wide_text.h"

namespace quillark {
namespace {

// Create uses this one name both to register the class and to create the window, so the two calls
// must agree.
constexpr wchar_t kWindowClass[] = L"QuillarkMainWindow";
// The class background brush is made from this colour, and StaticColours returns that same brush
// so static controls blend with the window.
constexpr COLORREF kWindowBackground = RGB(252, 252, 254);
constexpr COLORREF kHelpBlue = RGB(0, 136, 255);
constexpr COLORREF kProblemRed = RGB(200, 0, 0);
constexpr COLORREF kStatusGrey = RGB(64, 64, 64);

// Messages and timers of the window.
constexpr UINT kAlertsWaitingMessage = WM_APP + 2;
// The tray icon posts this message, and its lparam carries the mouse event.
constexpr UINT kTrayMessage = WM_APP + 3;
// Each tick of this timer starts a test pass. It shares WM_TIMER with
// ServerListControl::kRefreshTimer, which Handle checks first.
constexpr UINT_PTR kPassTimer = 1;
// Every 250 ms this timer refreshes the strip and runs the ticker, if one is set.
constexpr UINT_PTR kStatusTimer = 2;
constexpr UINT kStatusIntervalMs = 250;
// A notice shown at tick 5000 stays in the strip until tick 15000.
constexpr ULONGLONG kNoticeMs = 10'000;

// The child window ids run from 10 to 23 in this order and are how WM_COMMAND and WM_NOTIFY find
// the sending control.
enum ControlId : int {
    kTabsId = 10,
    kListId,
    kIntervalLabelId,
    kIntervalChoiceId,
    kStripId,
    kTestButtonId,
    kGlobalListId,
    kHelpTextId,
    kLogoId,
    kDonationCodeId,
    kDonationLinkId,
    kDonationHintId,
    kUpdateLinkId,
    kRightsId,
};

// TrackPopupMenu returns 0 for no choice, so the item ids start at 1001, well clear of it.
enum MenuId : UINT {
    kContinuousPingItem = 1001,
    kRouteTraceItem,
    kWatchItem,
    kAllRegionsItem,
};

// The interval choice: text and item value (seconds).
struct IntervalItem {
    const char* text;
    int seconds;
};
// The combo box lists these in order, and the first, with 0 seconds, means no automatic passes.
constexpr IntervalItem kIntervals[] = {{"手动测速", 0}, {"5秒", 5},   {"10秒", 10},
                                       {"20秒", 20},    {"30秒", 30}, {"60秒", 60}};

// Which controls each tab shows.
enum class Tab { kServers = 0, kGlobalPing = 1, kHelp = 2 };

// A negative height asks for the character height, not the cell height: Scaled(12) at 144 DPI
// gives -18.
HFONT MakeFont(int pixels, const wchar_t* face) {
    return CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, face);
}

// The pictures go in the order given, so the position of a resource in the list is its picture
// index. The caller owns the returned list.
HIMAGELIST PictureList(int size, std::initializer_list<int> resources) {
    HIMAGELIST list =
        ImageList_Create(size, size, ILC_COLOR32, static_cast<int>(resources.size()), 0);
    for (const int resource : resources) {
        HBITMAP picture = PngImage::LoadResource(resource, size, size);
        ImageList_Add(list, picture, nullptr);
        // ImageList_Add copies the bitmap, so the loaded one can be deleted right away.
        if (picture != nullptr) {
            DeleteObject(picture);
        }
    }
    return list;
}

UINT CheckedIf(bool checked) {
    return checked ? static_cast<UINT>(MF_CHECKED) : 0U;
}

// Shows `menu` at `at` (screen coordinates) and returns the chosen item, 0 for none.
UINT ChooseFrom(HMENU menu, POINT at, HWND owner) {
    // With TPM_RETURNCMD the choice comes back as the return value and no WM_COMMAND is sent, so
    // each caller handles it with its own switch.
    return static_cast<UINT>(TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD,
                                            at.x, at.y, 0, owner, nullptr));
}

}  // namespace

std::string MainWindow::HelpText() {
    return "【Quillark】\r\n\r\n服务器列表、大区状态读取自英雄联盟官方服务器，保证数据最准确。\r\n"
           "\r\n"
           "全球Ping功能可同时从全国乃至全球上百个地区测试LOL服务器ping值，此功能在开发中。\r\n\r\n"
           "注意：某些大区（比如影流）拥有多个IP用于负载均衡，测速时IP会随机变化。\r\n\r\n\r\n\r\n"
           "【大区状态说明】\r\n\r\n正常： 该区服务器可正常登入\r\n\r\n"
           "拥挤： 该区服务器拥挤，可能需短时排队\r\n\r\n"
           "满载： 该区服务器满载，可能需长时间排队\r\n\r\n"
           "维护： 该区服务器正在维护，建议选择正常大区游戏\r\n";
}

// The product's fixed caption, the same as the other window's; the build's
// own version is what --version and the file's version resource give.
std::wstring MainWindow::Caption() {
    return L"Quillark v1.3";
}

// Only the background brush is made here; no window exists until Create is called.
MainWindow::MainWindow(ApplicationActions& actions, RegionBoard& board)
    : actions_(actions), board_(board), background_(CreateSolidBrush(kWindowBackground)) {}

MainWindow::~MainWindow() {
    // The alerts and the list stop listening before the window goes.
    alerts_.reset();
    tray_.reset();
    list_.reset();
    // Clearing the user data first means Procedure passes the destroy messages to DefWindowProcW.
    // The WM_DESTROY case, which kills the timers and posts a quit message, therefore does not run
    // from here.
    if (window_ != nullptr) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

// The order matters. Controls must exist before ApplyDpi sets their fonts and places them.
// PlaceOnMonitor needs dpi_. OnCreated starts the timers and the load only once the window is
// shown.
bool MainWindow::Create(int show_command) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &MainWindow::Procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(QUILLARK_ICON));
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = background_.Get();
    window_class.lpszClassName = kWindowClass;
    RegisterClassExW(&window_class);
    // A fixed frame: no sizing border, no maximise button.
    window_ = CreateWindowExW(
        0, kWindowClass, Caption().c_str(),
        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, CW_USEDEFAULT,
        CW_USEDEFAULT, kOuterWidth, kOuterHeight, nullptr, nullptr, window_class.hInstance, this);
    // The caller reads GetLastError for the reason.
    if (window_ == nullptr) {
        return false;
    }
    CreateControls();
    ApplyDpi(static_cast<int>(GetDpiForWindow(window_)));
    PlaceOnMonitor();
    ShowWindow(window_, show_command);
    UpdateWindow(window_);
    OnCreated();
    return true;
}

// Messages that arrive before WM_NCCREATE find no pointer in the user data and go to
// DefWindowProcW.
LRESULT CALLBACK MainWindow::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        // window_ is set here so Handle can use it during creation, before CreateWindowExW
        // returns.
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self != nullptr ? self->Handle(message, wparam, lparam)
                           : DefWindowProcW(window, message, wparam, lparam);
}

LRESULT MainWindow::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_NOTIFY:
            return Notify(*reinterpret_cast<NMHDR*>(lparam));
        case WM_COMMAND:
            // The low word holds the control or menu id, and the high word holds the notification
            // code.
            Command(LOWORD(wparam), HIWORD(wparam));
            return 0;
        case WM_CTLCOLORSTATIC:
            return StaticColours(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam));
        case WM_SETCURSOR:
            // Returning TRUE keeps the default handling from putting the class arrow back.
            if (SetHandCursor(reinterpret_cast<HWND>(wparam))) {
                return TRUE;
            }
            break;
        case WM_CONTEXTMENU:
            // Only a right-click on the server list opens the row menu. Anywhere else, the default
            // handling runs.
            if (list_ && reinterpret_cast<HWND>(wparam) == list_->Handle()) {
                ShowRowMenu();
                return 0;
            }
            break;
        case WM_TIMER:
            if (wparam == ServerListControl::kRefreshTimer && list_) {
                list_->Refresh();
            } else if (wparam == kPassTimer) {
                actions_.StartTestPass();
            } else if (wparam == kStatusTimer) {
                RefreshStatus();
                if (ticker_) {
                    ticker_();
                }
            }
            return 0;
        case ServerListControl::kBoardChangedMessage:
            if (list_) {
                list_->ScheduleRefresh();
            }
            return 0;
        case kAlertsWaitingMessage:
            ShowAlerts();
            return 0;
        case kTrayMessage:
            // Reading the low word gives the mouse event whether or not the high word carries more
            // data.
            if (LOWORD(lparam) == WM_RBUTTONUP || LOWORD(lparam) == WM_CONTEXTMENU) {
                ShowTrayMenu();
            }
            return 0;
        // The suggested rectangle is applied first. ApplyDpi then rescales everything and lays it
        // out again for the new DPI, which comes from the high word of wparam.
        case WM_DPICHANGED: {
            const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            ApplyDpi(HIWORD(wparam));
            return 0;
        }
        case WM_SIZE:
            // WM_SIZE can arrive during CreateWindowExW, before any controls exist, and LayOut
            // returns at once in that case.
            LayOut();
            return 0;
        case WM_DESTROY:
            KillTimer(window_, kPassTimer);
            KillTimer(window_, kStatusTimer);
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wparam, lparam);
}

// Controls start at zero size and get their place from LayOut. WS_CLIPSIBLINGS keeps overlapping
// pages and the tab control from painting over each other.
HWND MainWindow::AddControl(const wchar_t* kind, const std::wstring& text, DWORD style, int id,
                            DWORD extended_style) {
    return CreateWindowExW(extended_style, kind, text.c_str(), WS_CHILD | WS_CLIPSIBLINGS | style,
                           0, 0, 0, 0, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
}

void MainWindow::CreateControls() {
    tabs_ = AddControl(WC_TABCONTROLW, L"", WS_VISIBLE | WS_TABSTOP, kTabsId);
    for (const char* title : {"LOL服务器", "全球Ping", "帮助信息"}) {
        std::wstring text = Wide(title);
        TCITEMW item{};
        item.mask = TCIF_TEXT | TCIF_IMAGE;
        item.pszText = text.data();
        // The image index is the item count before insertion, so tab i shows picture i of the list
        // that ApplyDpi sets later.
        item.iImage = TabCtrl_GetItemCount(tabs_);
        TabCtrl_InsertItem(tabs_, item.iImage, &item);
    }
    CreateServerTab();
    CreateGlobalPingTab();
    CreateHelpTab();
    // The tab control lies under every page's controls.
    SetWindowPos(tabs_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // SelectTab reaches into list_, so it must come after CreateServerTab.
    SelectTab(static_cast<int>(Tab::kServers));
}

void MainWindow::CreateServerTab() {
    // The list is not made through AddControl, so WS_CLIPSIBLINGS is added to its style here.
    list_ = std::make_unique<ServerListControl>(window_, kListId, board_);
    SetWindowLongPtrW(list_->Handle(), GWL_STYLE,
                      GetWindowLongPtrW(list_->Handle(), GWL_STYLE) | WS_CLIPSIBLINGS);
    interval_label_ =
        AddControl(WC_STATICW, Wide("自动测速间隔："), SS_LEFT | SS_CENTERIMAGE, kIntervalLabelId);
    interval_choice_ = AddControl(WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP,
                                  kIntervalChoiceId);
    for (const IntervalItem& item : kIntervals) {
        const auto index = SendMessageW(interval_choice_, CB_ADDSTRING, 0,
                                        reinterpret_cast<LPARAM>(Wide(item.text).c_str()));
        // Each item stores its seconds, and Command reads them back from the selected index.
        SendMessageW(interval_choice_, CB_SETITEMDATA, static_cast<WPARAM>(index), item.seconds);
    }
    SendMessageW(interval_choice_, CB_SETCURSEL, 0, 0);
    strip_ = AddControl(WC_STATICW, L"", SS_LEFT | SS_CENTERIMAGE | SS_ENDELLIPSIS | SS_NOPREFIX,
                        kStripId);
    test_button_ =
        AddControl(WC_BUTTONW, Wide("手动测速"), BS_PUSHBUTTON | WS_TABSTOP, kTestButtonId);
}

void MainWindow::CreateGlobalPingTab() {
    global_list_ = AddControl(WC_LISTVIEWW, L"", LVS_REPORT | LVS_SINGLESEL | WS_TABSTOP,
                              kGlobalListId, WS_EX_CLIENTEDGE);
    ListView_SetExtendedListViewStyle(global_list_, LVS_EX_FULLROWSELECT);
    // These widths are unscaled; ApplyDpi sets the scaled widths.
    for (const ColumnSpec& heading : global_ping_list::kColumns) {
        std::wstring title = Wide(heading.title_utf8);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.fmt = LVCFMT_LEFT;
        column.cx = heading.width;
        column.pszText = title.data();
        ListView_InsertColumn(global_list_, heading.index, &column);
    }
}

void MainWindow::CreateHelpTab() {
    help_text_ = AddControl(WC_STATICW, Wide(HelpText()), SS_LEFT | SS_NOPREFIX, kHelpTextId);
    logo_ = AddControl(WC_STATICW, L"", SS_BITMAP, kLogoId);
    donation_code_ = AddControl(WC_STATICW, L"", SS_BITMAP, kDonationCodeId);
    // Clicks on this link come to Notify as NM_CLICK or NM_RETURN, carrying the href.
    donation_link_ = AddControl(WC_LINK,
                                L"<a href=\"" + Wide(kDonationAddress) + L"\">" +
                                    Wide("觉得好用？请作者喝杯咖啡") + L"</a>",
                                WS_TABSTOP, kDonationLinkId);
    donation_hint_ = AddControl(WC_STATICW, Wide("← 用手机扫描左侧二维码即可捐助，谢谢支持！"),
                                SS_LEFT | SS_NOTIFY | SS_NOPREFIX, kDonationHintId);
    // SS_NOTIFY makes this static control send STN_CLICKED, which Command turns into opening the
    // update page.
    update_link_ = AddControl(WC_STATICW, Wide("更新下载： ") + Wide(kUpdatePageAddress) + L"\r\n",
                              SS_LEFT | SS_NOTIFY | SS_NOPREFIX, kUpdateLinkId);
    rights_ = AddControl(WC_STATICW, Wide("Quillark © 本程序作者 保留所有权利"),
                         SS_LEFT | SS_NOPREFIX, kRightsId);
}

// MulDiv rounds to the nearest value: 515 at 120 DPI gives 644, and 864 gives 1080.
int MainWindow::Scaled(int pixels) const {
    return MulDiv(pixels, dpi_, USER_DEFAULT_SCREEN_DPI);
}

void MainWindow::ApplyDpi(int dpi) {
    // GetDpiForWindow gives 0 on failure, and any value that is not positive falls back to 96.
    dpi_ = dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
    // The design's fonts are 12 pixels high (the button's 14) at 96 DPI, in
    // the Song face for the GB2312 character set.
    list_font_ = MakeFont(Scaled(12), L"宋体");
    text_font_ = MakeFont(Scaled(12), L"宋体");
    button_font_ = MakeFont(Scaled(14), L"宋体");
    for (HWND control : {tabs_, interval_label_, interval_choice_, strip_, global_list_, help_text_,
                         donation_link_, donation_hint_, update_link_, rights_}) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(text_font_.Get()), TRUE);
    }
    SendMessageW(list_->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(list_font_.Get()), TRUE);
    SendMessageW(test_button_, WM_SETFONT, reinterpret_cast<WPARAM>(button_font_.Get()), TRUE);

    list_->SetStatePictures(PictureList(
        Scaled(12), {QUILLARK_PNG_STATE_GREEN, QUILLARK_PNG_STATE_GREY, QUILLARK_PNG_STATE_AMBER}));
    // The server list is given the raw DPI, while the widths of the global list are scaled here.
    list_->SetColumnWidths(dpi_);
    for (const ColumnSpec& heading : global_ping_list::kColumns) {
        ListView_SetColumnWidth(global_list_, heading.index, Scaled(heading.width));
    }
    tab_pictures_ = PictureList(
        Scaled(16), {QUILLARK_PNG_TAB_SERVERS, QUILLARK_PNG_TAB_GLOBAL, QUILLARK_PNG_TAB_HELP});
    TabCtrl_SetImageList(tabs_, tab_pictures_.Get());
    button_picture_ = PictureList(Scaled(24), {QUILLARK_PNG_BUTTON_TEST});
    BUTTON_IMAGELIST button_list{};
    button_list.himl = button_picture_.Get();
    button_list.uAlign = BUTTON_IMAGELIST_ALIGN_LEFT;
    Button_SetImageList(test_button_, &button_list);
    // The logo and the code are reloaded at the scaled size and replace the earlier bitmaps.
    logo_picture_ = PngImage::LoadResource(QUILLARK_PNG_LOGO, Scaled(96), Scaled(96));
    SendMessageW(logo_, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(logo_picture_.Get()));
    code_picture_ = PngImage::LoadResource(QUILLARK_PNG_QR_CODE, Scaled(150), Scaled(150));
    SendMessageW(donation_code_, STM_SETIMAGE, IMAGE_BITMAP,
                 reinterpret_cast<LPARAM>(code_picture_.Get()));
    // The layout comes last so every control is placed at the new scale.
    LayOut();
}

// Design coordinates are at 96 DPI. At 120 DPI, the test button's 720, 515, 104, 32 become 900,
// 644, 130, 40.
void MainWindow::Place(HWND control, int x, int y, int width, int height) const {
    SetWindowPos(control, nullptr, Scaled(x), Scaled(y), Scaled(width), Scaled(height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Every page is positioned, shown or hidden; whether a control is visible is up to SelectTab.
void MainWindow::LayOut() {
    if (list_ == nullptr) {
        return;
    }
    RECT client{};
    GetClientRect(window_, &client);
    // The client area's left edge is 0, so client.right is its width.
    Place(tabs_, 0, 1, 864, 560);
    // The list is as wide as the client area; its height is the design's.
    SetWindowPos(list_->Handle(), nullptr, 0, Scaled(23), client.right, Scaled(kListHeight),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    Place(interval_label_, 9, 520, 80, 24);
    // A drop-down list's height includes its open list.
    Place(interval_choice_, 92, 522, 112, 200);
    Place(strip_, 214, 522, 498, 20);
    Place(test_button_, 720, 515, 104, 32);
    Place(global_list_, 0, 23, 872, 554);
    Place(help_text_, 221, 72, 488, 264);
    Place(logo_, 53, 69, 96, 96);
    Place(donation_code_, 211, 382, 150, 150);
    Place(donation_link_, 413, 392, 192, 24);
    Place(donation_hint_, 413, 432, 288, 16);
    Place(update_link_, 413, 467, 264, 16);
    Place(rights_, 413, 503, 257, 21);
}

void MainWindow::PlaceOnMonitor() {
    // Centred on the work area of the monitor the window is on, never with
    // its title bar above or left of it, and never larger than it.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // GetMonitorInfoW fills this only when cbSize is set.
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    const int width = std::min<int>(Scaled(kOuterWidth), work.right - work.left);
    const int height = std::min<int>(Scaled(kOuterHeight), work.bottom - work.top);
    // With a work area from 0 to 1920 and a width of 1080, left is 420. A window wider than the
    // area is clamped to its width, so left equals work.left.
    const int left = std::max<int>(work.left, work.left + (work.right - work.left - width) / 2);
    const int top = std::max<int>(work.top, work.top + (work.bottom - work.top - height) / 2);
    SetWindowPos(window_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::SelectTab(int tab) {
    const auto show = [](HWND control, bool shown) {
        // SW_SHOWNA shows a control without activating it, so switching tabs does not move the
        // focus.
        ShowWindow(control, shown ? SW_SHOWNA : SW_HIDE);
    };
    const bool servers = tab == static_cast<int>(Tab::kServers);
    const bool help = tab == static_cast<int>(Tab::kHelp);
    for (HWND control :
         {list_->Handle(), interval_label_, interval_choice_, strip_, test_button_}) {
        show(control, servers);
    }
    show(global_list_, tab == static_cast<int>(Tab::kGlobalPing));
    for (HWND control : {help_text_, logo_, donation_code_, donation_link_, donation_hint_,
                         update_link_, rights_}) {
        show(control, help);
    }
    // Setting the selection this way sends no TCN_SELCHANGE, so it does not lead back into Notify.
    TabCtrl_SetCurSel(tabs_, tab);
}

LRESULT MainWindow::Notify(NMHDR& header) {
    LRESULT result = 0;
    // The list control gets the first chance. When it handles the notification, it sets result and
    // returns true.
    if (list_ && list_->HandleNotify(header, result)) {
        return result;
    }
    // A double-click or Enter on a row runs a continuous ping on the selected row.
    if (list_ && header.hwndFrom == list_->Handle() && header.code == LVN_ITEMACTIVATE) {
        RunRowCommand(RowTool::kContinuousPing);
        return 0;
    }
    if (header.hwndFrom == tabs_ && header.code == TCN_SELCHANGE) {
        SelectTab(TabCtrl_GetCurSel(tabs_));
        return 0;
    }
    if (header.hwndFrom == global_list_ && header.code == LVN_ITEMACTIVATE) {
        const int row = reinterpret_cast<NMITEMACTIVATE&>(header).iItem;
        // Column 1 of the activated row is opened as a link. Text longer than 2047 characters is
        // cut short.
        wchar_t address[2048] = {};
        ListView_GetItemText(global_list_, row, 1, address, ARRAYSIZE(address));
        Report(ConsoleCommand::OpenLink(Utf8(address)));
        return 0;
    }
    if (header.hwndFrom == donation_link_ &&
        (header.code == NM_CLICK || header.code == NM_RETURN)) {
        // The cast is valid because only the WC_LINK control passes the hwndFrom check.
        Report(ConsoleCommand::OpenLink(Utf8(reinterpret_cast<NMLINK&>(header).item.szUrl)));
        return 0;
    }
    return 0;
}

void MainWindow::Command(int id, int code) {
    switch (id) {
        case kIntervalChoiceId:
            if (code == CBN_SELCHANGE) {
                // Choosing "10秒", at index 2, passes 10 to SetPassInterval.
                const auto index = SendMessageW(interval_choice_, CB_GETCURSEL, 0, 0);
                SetPassInterval(static_cast<int>(
                    SendMessageW(interval_choice_, CB_GETITEMDATA, static_cast<WPARAM>(index), 0)));
            }
            break;
        case kTestButtonId:
            if (code == BN_CLICKED) {
                actions_.StartTestPass();
                RefreshStatus();
            }
            break;
        case kUpdateLinkId:
            if (code == STN_CLICKED) {
                Report(ConsoleCommand::OpenLink(std::string(kUpdatePageAddress)));
            }
            break;
        default:
            break;
    }
}

void MainWindow::SetPassInterval(int seconds) {
    // A negative value becomes 0. Choosing the same value again returns early, while a new value
    // restarts the timer with a full period: 30 gives 30000 ms, and 0 leaves no timer running.
    seconds = std::max(0, seconds);
    if (seconds == pass_period_seconds_) {
        return;  // a running timer keeps its countdown
    }
    pass_period_seconds_ = seconds;
    KillTimer(window_, kPassTimer);
    if (seconds > 0) {
        SetTimer(window_, kPassTimer, static_cast<UINT>(seconds) * 1000U, nullptr);
    }
    // The actions are told about the interval even when it is 0.
    actions_.IntervalChosen(seconds);
}

// Text is drawn without its own background, and the returned brush paints the rest. The help text
// is blue, the strip is red or grey depending on strip_problem_, and other statics are black.
LRESULT MainWindow::StaticColours(HDC dc, HWND control) {
    SetBkMode(dc, TRANSPARENT);
    COLORREF colour = RGB(0, 0, 0);
    if (control == help_text_) {
        colour = kHelpBlue;
    } else if (control == strip_) {
        colour = strip_problem_ ? kProblemRed : kStatusGrey;
    }
    SetTextColor(dc, colour);
    return reinterpret_cast<LRESULT>(background_.Get());
}

bool MainWindow::SetHandCursor(HWND control) {
    // Only the test button, the update link and the donation hint show a hand. For any other
    // control, the default cursor handling runs.
    if (control != test_button_ && control != update_link_ && control != donation_hint_) {
        return false;
    }
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    return true;
}

void MainWindow::ShowRowMenu() {
    // The row is read before the menu opens, and the watch toggle later applies to that same row.
    const RowId row = list_->SelectedRow();
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, kContinuousPingItem, Wide("持续 Ping").c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kRouteTraceItem, Wide("路由追踪").c_str());
    // The watch item exists only when alerts exist. It is greyed out with no selected row and
    // checked when the row is watched.
    if (alerts_) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu,
                    MF_STRING | (row == RowId::kNone ? static_cast<UINT>(MF_GRAYED) : 0U) |
                        CheckedIf(alerts_->IsWatched(row)),
                    kWatchItem, Wide("状态变化提醒").c_str());
    }
    POINT cursor{};
    GetCursorPos(&cursor);
    // Beside the pointer, not under it.
    const UINT chosen = ChooseFrom(menu, POINT{cursor.x + 3, cursor.y + 3}, window_);
    DestroyMenu(menu);
    switch (chosen) {
        case kContinuousPingItem:
            RunRowCommand(RowTool::kContinuousPing);
            break;
        case kRouteTraceItem:
            RunRowCommand(RowTool::kRouteTrace);
            break;
        case kWatchItem:
            alerts_->SetWatched(row, !alerts_->IsWatched(row));
            break;
        default:
            break;
    }
}

void MainWindow::ShowTrayMenu() {
    HMENU menu = CreatePopupMenu();
    // The item is checked only when alerts exist and cover all regions.
    AppendMenuW(menu, MF_STRING | CheckedIf(alerts_ && alerts_->AllRegions()), kAllRegionsItem,
                Wide("所有大区").c_str());
    POINT cursor{};
    GetCursorPos(&cursor);
    // The menu closes when the user clicks elsewhere only if the window is in front.
    SetForegroundWindow(window_);
    const UINT chosen = ChooseFrom(menu, cursor, window_);
    DestroyMenu(menu);
    if (chosen == kAllRegionsItem && alerts_) {
        alerts_->SetAllRegions(!alerts_->AllRegions());
    }
}

// RegionAlerts posts kAlertsWaitingMessage to this window, which brings control here.
void MainWindow::ShowAlerts() {
    if (!alerts_) {
        return;
    }
    for (const StateChange& change : alerts_->TakeWatchedChanges()) {
        // A row the list cannot find gets an empty display name in the text.
        const Region* region = list_->Find(change.row);
        const std::string text =
            RegionAlerts::ChangeText(region != nullptr ? region->display_name : "", change);
        // When there is no tray icon or the balloon fails, the text goes to the strip as a notice
        // instead.
        if (!tray_ || !tray_->Balloon(Wide(RegionAlerts::Title()), Wide(text))) {
            ShowNotice(text);
        }
    }
}

void MainWindow::RunRowCommand(RowTool tool) {
    // With no selected row, Find yields null and the command gets an empty host.
    const Region* region = list_->Find(list_->SelectedRow());
    Report(ConsoleCommand::Start({tool, region != nullptr ? region->host : std::string()}));
}

void MainWindow::Report(const Result<void>& outcome) {
    if (!outcome.Ok()) {
        // Only failures are shown; a success changes nothing.
        ShowNotice(outcome.Reason());
    }
}

void MainWindow::ShowNotice(const std::string& text) {
    notice_ = text;
    // The deadline is measured against GetTickCount64 in RefreshStatus.
    notice_until_ = GetTickCount64() + kNoticeMs;
    RefreshStatus();
}

void MainWindow::RefreshStatus() {
    const ProgramStatus status = actions_.Status();
    list_->SetProbeInUse(status.probe_in_use);
    StripText shown = StripText::Of(status);
    // An unexpired notice replaces the status text and is always shown as a problem, in red.
    if (!notice_.empty() && GetTickCount64() < notice_until_) {
        shown = {notice_, true};
    }
    const std::wstring text = Wide(shown.text);
    wchar_t current[1024] = {};
    GetWindowTextW(strip_, current, ARRAYSIZE(current));
    // The strip is rewritten only when its text or colour changes, which keeps the 250 ms
    // refreshes from repainting it each time.
    if (text != current || shown.problem != strip_problem_) {
        strip_problem_ = shown.problem;
        SetWindowTextW(strip_, text.c_str());
        // Erasing the background makes the new colour from StaticColours cover the whole strip.
        InvalidateRect(strip_, nullptr, TRUE);
    }
}

void MainWindow::OnCreated() {
    // Without session history there is no tray icon and no alerts, so the row menu has no watch
    // item and tray messages do not arrive.
    if (SessionHistory* history = actions_.SessionHistoryOrNull()) {
        list_->SetHistory(history);
        tray_ = std::make_unique<TrayIcon>(
            window_, kTrayMessage,
            LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(QUILLARK_ICON)), Caption());
        alerts_ = std::make_unique<RegionAlerts>(*history, window_, kAlertsWaitingMessage);
    }
    // A ticker set with SetTicker runs only once this timer is going.
    SetTimer(window_, kStatusTimer, kStatusIntervalMs, nullptr);
    RefreshStatus();
    // Returns at once: the program loads on its own thread and joins it when
    // it ends.
    actions_.LoadServerList();
    SetFocus(test_button_);
}

}  // namespace quillark
