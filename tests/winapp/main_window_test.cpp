// The window over the whole program and the sample data, as it is drawn:
// the header's titles and sort arrow, every row's text colour and state
// picture, the help tab; and sorts in the middle of a pass, which must leave
// every result in its own region's row.
#include "winapp/main_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "board/server_list_columns.h"
#include "program/program.h"
#include "support/endpoints_at.h"
#include "winapp/png_image.h"
#include "winapp/wide_text.h"
#include "winapp_test_support.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using testing::PumpUntil;

// The window and its program over the sample data. They live until the
// process ends: the loader's thread is not joined.
struct DemoWindow {
    testing::DemoDataServer server;
    Program program{testing::EndpointsAt(server.BaseUrl())};
    MainWindow window{program, program.Board()};
    bool settled = false;

    DemoWindow() {
        if (window.Create(SW_SHOWNORMAL)) {
            settled = PumpUntil([this] { return program.WaitUntilSettled(0ms); });
            window.List().Refresh();
        }
    }
};

DemoWindow& SharedDemo() {
    static auto* demo = new DemoWindow;
    return *demo;
}

// The window as the screenshot option saves it.
testing::Picture SavedWindow(HWND window, const std::wstring& name) {
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
    const std::wstring path = testing::ArtifactPath(name);
    const Result<void> saved = PngImage::SaveWindow(window, path);
    EXPECT_TRUE(saved.Ok()) << saved.Reason();
    return testing::Picture::ReadPng(path).value_or(testing::Picture());
}

// What is drawn in one rectangle of a picture: the columns that hold ink,
// merged into runs where glyph strokes lie close together.
struct Ink {
    std::vector<std::pair<int, int>> runs;  // [first, last] x of each run
    std::vector<int> first_run_rows;        // ink pixels per row of the first run
};

Ink InkOf(const testing::Picture& picture, const RECT& rect, int threshold) {
    const auto is_ink = [&](int x, int y) {
        const testing::Rgb pixel = picture.At(x, y);
        return (pixel.red + pixel.green + pixel.blue) / 3 < threshold;
    };
    Ink ink;
    for (int x = rect.left; x < rect.right; ++x) {
        bool inked = false;
        for (int y = rect.top; y < rect.bottom && !inked; ++y) {
            inked = is_ink(x, y);
        }
        if (!inked) {
            continue;
        }
        constexpr int kGapBetweenRuns = 3;
        if (!ink.runs.empty() && x - ink.runs.back().second <= kGapBetweenRuns) {
            ink.runs.back().second = x;
        } else {
            ink.runs.push_back({x, x});
        }
    }
    if (!ink.runs.empty()) {
        for (int y = rect.top; y < rect.bottom; ++y) {
            int count = 0;
            for (int x = ink.runs.front().first; x <= ink.runs.front().second; ++x) {
                count += is_ink(x, y) ? 1 : 0;
            }
            if (count > 0) {
                ink.first_run_rows.push_back(count);
            }
        }
    }
    return ink;
}

// The width `text` takes in `control`'s font.
int TextWidth(HWND control, const std::string& text) {
    HDC dc = GetDC(control);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    HGDIOBJ previous = SelectObject(dc, font);
    const std::wstring wide = Wide(text);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return size.cx;
}

// The width of the ink of `text` in `control`'s font: its advance less the
// space the font leaves before its first glyph and after its last.
int GlyphInkWidth(HWND control, const std::string& text) {
    const std::wstring wide = Wide(text);
    if (wide.empty()) {
        return 0;
    }
    HDC dc = GetDC(control);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    ABC first{};
    ABC last{};
    GetCharABCWidthsW(dc, wide.front(), wide.front(), &first);
    GetCharABCWidthsW(dc, wide.back(), wide.back(), &last);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return size.cx - first.abcA - last.abcC;
}

// The strongest colour in `rect`: the pixel farthest from white, where the
// text's own colour shows undiluted by smoothing.
testing::Rgb StrongestColour(const testing::Picture& picture, const RECT& rect) {
    const testing::Rgb white{255, 255, 255};
    testing::Rgb strongest = white;
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) {
            if (testing::Distance(picture.At(x, y), white) > testing::Distance(strongest, white)) {
                strongest = picture.At(x, y);
            }
        }
    }
    return strongest;
}

class MainWindowPixels : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(demo.settled) << "the first pass over the sample data did not end";
        ASSERT_EQ(demo.window.List().RowCount(), 30);
    }
    HWND List() { return demo.window.List().Handle(); }
    HWND Header() { return ListView_GetHeader(List()); }

    DemoWindow& demo = SharedDemo();
};

TEST_F(MainWindowPixels, HeaderShowsEveryTitleAndTheArrowOfTheSortedColumn) {
    for (const bool ascending : {true, false}) {
        SCOPED_TRACE(ascending ? "ascending" : "descending");
        // Sorted by name after loading: ascending, then a click flips it.
        if (demo.window.List().Order().Ascending() != ascending) {
            demo.window.List().SortByColumn(server_list::kColumnName);
        }
        ASSERT_EQ(demo.window.List().Order().Column(), server_list::kColumnName);
        const testing::Picture picture =
            SavedWindow(demo.window.Handle(), ascending ? L"header-up.png" : L"header-down.png");
        ASSERT_GT(picture.Width(), 0);
        for (const ColumnSpec& column : server_list::kColumns) {
            SCOPED_TRACE(column.index);
            RECT section{};
            Header_GetItemRect(Header(), column.index, &section);
            InflateRect(&section, -3, -3);
            const Ink ink = InkOf(picture, testing::RectInWindowPicture(Header(), section), 200);
            ASSERT_FALSE(ink.runs.empty()) << "a blank section";
            // One run is the title: as wide as the title set in the header's font.
            const int title_width = TextWidth(Header(), std::string(column.title_utf8));
            const auto width_of = [](const std::pair<int, int>& run) {
                return run.second - run.first + 1;
            };
            const auto title = std::find_if(ink.runs.begin(), ink.runs.end(), [&](const auto& run) {
                return std::abs(width_of(run) - title_width) <= 3;
            });
            ASSERT_NE(title, ink.runs.end()) << "no run as wide as the title, " << title_width;
            // Any other ink is the arrow, on the sorted column only.
            if (column.index != server_list::kColumnName) {
                EXPECT_EQ(ink.runs.size(), 1U) << "ink beside the title of an unsorted column";
                continue;
            }
            ASSERT_EQ(ink.runs.size(), 2U) << "no arrow apart from the title";
            const auto arrow = title == ink.runs.begin() ? ink.runs.back() : ink.runs.front();
            const RECT picture_section = testing::RectInWindowPicture(Header(), section);
            const Ink arrow_ink = InkOf(
                picture,
                RECT{arrow.first, picture_section.top, arrow.second + 1, picture_section.bottom},
                200);
            const std::vector<int>& rows = arrow_ink.first_run_rows;
            ASSERT_GE(rows.size(), 3U);
            // Up (ascending) is a triangle standing on its base.
            EXPECT_EQ(rows.front() < rows.back(), ascending);
        }
    }
}

TEST_F(MainWindowPixels, EveryRowShowsItsNameItsStateColourAndItsPicture) {
    ServerListControl& list = demo.window.List();
    std::map<StatePicture, testing::Rgb> picture_colours;
    int checked = 0;
    for (int first = 0; first < list.RowCount();) {
        ListView_EnsureVisible(List(), first, FALSE);
        const int top = ListView_GetTopIndex(List());
        const int shown = ListView_GetCountPerPage(List());
        ASSERT_GT(shown, 0);
        const testing::Picture picture =
            SavedWindow(demo.window.Handle(), L"rows-" + std::to_wstring(top) + L".png");
        for (int row = std::max(first, top); row < std::min(top + shown, list.RowCount()); ++row) {
            SCOPED_TRACE(row);
            const Region& region = *list.RegionAt(row);
            RECT label{};
            ListView_GetItemRect(List(), row, &label, LVIR_LABEL);
            RECT name_cell = testing::RectInWindowPicture(List(), label);
            InflateRect(&name_cell, -1, -1);
            // The row's own name, in its state's colour (black until measured).
            const Ink ink = InkOf(picture, name_cell, 240);
            ASSERT_FALSE(ink.runs.empty());
            // Light (grey) glyphs lose their faintest edge pixels to the threshold.
            EXPECT_NEAR(ink.runs.back().second - ink.runs.front().first + 1,
                        GlyphInkWidth(List(), region.display_name), 3);
            const Colour expected = TextColourOf(region).value_or(Colour{});
            EXPECT_LE(testing::Distance(StrongestColour(picture, name_cell),
                                        {expected.red, expected.green, expected.blue}),
                      60)
                << region.display_name << " " << region.state_label;
            // One picture per state: every row with the same state shows the same.
            RECT icon{};
            ListView_GetItemRect(List(), row, &icon, LVIR_ICON);
            const RECT at = testing::RectInWindowPicture(List(), icon);
            const testing::Rgb centre =
                picture.At((at.left + at.right) / 2, (at.top + at.bottom) / 2);
            const auto [known, inserted] = picture_colours.emplace(PictureOf(region), centre);
            EXPECT_LE(testing::Distance(known->second, centre), 30);
            ++checked;
        }
        first = top + shown;
    }
    EXPECT_EQ(checked, 30);
    // The sample holds answered and unanswered hosts: two pictures, apart.
    ASSERT_EQ(picture_colours.size(), 2U);
    EXPECT_GT(testing::Distance(picture_colours.begin()->second,
                                std::next(picture_colours.begin())->second),
              60);
}

TEST_F(MainWindowPixels, TheTitleBarShowsTheSameCaptionAsTheOtherWindow) {
    wchar_t caption[64] = {};
    GetWindowTextW(demo.window.Handle(), caption, 64);
    EXPECT_STREQ(caption, L"Quillark v1.3");
}

TEST_F(MainWindowPixels, HelpTabShowsItsTextInBlueAndItsPictures) {
    HWND tabs = FindWindowExW(demo.window.Handle(), nullptr, WC_TABCONTROLW, nullptr);
    ASSERT_NE(tabs, nullptr);
    const auto click_tab = [tabs](int tab) {
        RECT rect{};
        TabCtrl_GetItemRect(tabs, tab, &rect);
        const LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        SendMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(tabs, WM_LBUTTONUP, 0, at);
    };
    click_tab(2);
    EXPECT_FALSE(IsWindowVisible(List()));
    const testing::Picture picture = SavedWindow(demo.window.Handle(), L"help-tab.png");
    click_tab(0);
    EXPECT_TRUE(IsWindowVisible(List()));

    HWND help = nullptr;
    HWND logo = nullptr;
    for (HWND child = GetWindow(demo.window.Handle(), GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t text[64] = {};
        GetWindowTextW(child, text, 64);
        if (Utf8(text).starts_with("【Quillark】")) {
            help = child;
        }
        if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP && logo == nullptr) {
            logo = child;
        }
    }
    ASSERT_NE(help, nullptr);
    ASSERT_NE(logo, nullptr);
    RECT client{};
    GetClientRect(help, &client);
    const RECT text = testing::RectInWindowPicture(help, client);
    int blue = 0;
    for (int y = text.top; y < text.bottom; ++y) {
        for (int x = text.left; x < text.right; ++x) {
            blue += testing::Distance(picture.At(x, y), {0, 136, 255}) < 90 ? 1 : 0;
        }
    }
    // Eleven lines of blue glyphs (black text would give none).
    EXPECT_GT(blue, 300);
    GetClientRect(logo, &client);
    const RECT drawn = testing::RectInWindowPicture(logo, client);
    int painted = 0;
    for (int y = drawn.top; y < drawn.bottom; ++y) {
        for (int x = drawn.left; x < drawn.right; ++x) {
            painted += testing::Distance(picture.At(x, y), {252, 252, 254}) > 30 ? 1 : 0;
        }
    }
    EXPECT_GT(painted, (drawn.right - drawn.left) * (drawn.bottom - drawn.top) / 5);
}

// The sample's service answers slowly here, so that a pass takes a while and
// the sorts fall in its middle.
TEST(MainWindowSorting, SortsInTheMiddleOfAPassLeaveEveryResultInItsRegionsRow) {
    testing::DemoDataServer server(400ms);
    Program program(testing::EndpointsAt(server.BaseUrl()));
    MainWindow window(program, program.Board());
    ASSERT_TRUE(window.Create(SW_SHOWNORMAL));
    ASSERT_TRUE(PumpUntil([&] { return program.WaitUntilSettled(0ms); }));
    // Each region's state and address as the first pass left them, by name.
    std::map<std::string, std::pair<std::string, std::string>> first_pass;
    for (const auto& region : program.Board().Snapshot().regions) {
        first_pass[region->display_name] = {region->state_label, region->address};
    }
    ASSERT_EQ(first_pass.size(), 30U);

    ServerListControl& list = window.List();
    const auto row_order = [&list] {
        std::vector<RowId> ids;
        for (int row = 0; row < list.RowCount(); ++row) {
            ids.push_back(list.IdAt(row));
        }
        return ids;
    };
    program.StartTestPass();
    int sorts_in_pass = 0;
    std::vector<RowId> sorted_order;
    for (int column = 0; !program.WaitUntilSettled(0ms); column = (column + 1) % 7) {
        list.SortByColumn(column);
        sorted_order = row_order();
        ++sorts_in_pass;
        testing::Pump(5ms);
    }
    EXPECT_GE(sorts_in_pass, 3);
    list.Refresh();
    // Results change what rows show, never where they stand: the last sort's order holds.
    EXPECT_EQ(row_order(), sorted_order);

    ASSERT_EQ(list.RowCount(), 30);
    std::set<std::string> names;
    for (int row = 0; row < list.RowCount(); ++row) {
        // What the list draws in each cell, asked of the control itself.
        std::array<std::string, server_list::kColumnCount> shown;
        for (int column = 0; column < server_list::kColumnCount; ++column) {
            wchar_t text[512] = {};
            ListView_GetItemText(list.Handle(), row, column, text, 512);
            shown[static_cast<std::size_t>(column)] = Utf8(text);
        }
        const auto region = program.Board().Find(list.IdAt(row));
        ASSERT_NE(region, nullptr);
        for (int column = 0; column < server_list::kColumnCount; ++column) {
            EXPECT_EQ(shown[static_cast<std::size_t>(column)], CellText(*region, column));
        }
        // The row's state and address are its own region's, as the first
        // pass found them, not another's written while the rows moved.
        const std::string& name = shown[server_list::kColumnName];
        ASSERT_TRUE(first_pass.contains(name)) << name;
        names.insert(name);
        EXPECT_EQ(shown[server_list::kColumnStatus], first_pass[name].first) << name;
        EXPECT_EQ(shown[server_list::kColumnAddress], first_pass[name].second) << name;
        if (!shown[server_list::kColumnAddress].empty()) {
            EXPECT_EQ(shown[server_list::kColumnHost], shown[server_list::kColumnAddress]);
        }
    }
    EXPECT_EQ(names.size(), 30U);
}

}  // namespace
}  // namespace quillark
