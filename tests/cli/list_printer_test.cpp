/*
 * Tests ListPrinter, which turns a board snapshot into PrintedRows and writes them out in three
 * forms: TSV lines ending in their pass number, one JSON object per pass, or an aligned terminal
 * table. It also tests RegionFields' number and name formatting and HeadlessOptions' argument
 * parsing. SampleBoard builds a shared fixture of four regions at different stages of a pass, and
 * TsvReader reads TSV back so that each output can be compared with the fields it came from.
 * Further cases check that remote text never reaches the terminal as a control, that tables fit a
 * width, and that rows are coloured to the terminal's depth.
 */
#include "cli/list_printer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "cli/headless_options.h"
#include "platform/sys/terminal_width.h"
#include "support/tsv_reader.h"

namespace quillark {
namespace {

using Json = nlohmann::json;
using testing::TsvReader;

// The columns in the order the table titles and the JSON regions carry them.
const std::vector<std::string> kFieldNames = {"server", "region", "host",    "address",
                                              "rtt_ms", "state",  "location"};
// TSV lines end in the number of the pass they show.
const std::vector<std::string> kTsvFieldNames = {"server", "region", "host",     "address",
                                                 "rtt_ms", "state",  "location", "pass"};

// A row answered in 5 ms whose fields are fixed apart from its location.
PrintedRow RowWithLocation(const std::string& location) {
    PrintedRow row;
    row.fields = {"name", "region", "host", "1.2.3.4", 5.0, "ok", location};
    row.outcome = LatencyState::kAnswered;
    row.colour = "default";
    return row;
}

// Splits at each newline; text after the last newline is dropped, so a trailing newline gives no
// empty last line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// Three regions as a pass leaves them: one answered in 52 µs (its name
// padded as the list pads it), one whose host does not resolve, one whose
// echo got no answer; and one the pass has not reached.
BoardSnapshot SampleBoard() {
    RegionBoard board;
    const std::vector<RowId> rows =
        board.Reset({{"电信01区 ", "艾欧尼亚", "a.example", "中国 - 杭州"},
                     {"网通02区 ", "a\tb\nc\\d", "gone.invalid", ""},
                     {"电信03区 ", "祖安", "c.example", "中国 - 天津"},
                     {"电信04区 ", "诺克萨斯", "d.example", ""}});
    // Row 0 gets an address, a state and a 52 µs answer, the only answered row.
    board.SetAddress(rows[0], "127.0.0.3");
    board.SetState(rows[0], "拥挤");
    board.SetEchoResult(rows[0], std::chrono::microseconds(52));
    // Only row 0's state colour is shown, so the colour test expects the last row's line to carry
    // no escape.
    board.ShowStateColour(rows[0]);
    board.SetState(rows[1], "正常");
    // No address plus no echo result makes the unresolved host, while row 2 has an address but no
    // result, an unanswered echo.
    board.SetEchoResult(rows[1], std::nullopt);
    board.SetAddress(rows[2], "127.0.0.4");
    board.SetState(rows[2], "维护");
    board.SetEchoResult(rows[2], std::nullopt);
    return board.Snapshot();
}

TEST(ListPrinter, TsvHasAHeaderAndReadsBackAsTheFieldsOfEachPass) {
    const std::vector<PrintedRow> rows = ListPrinter::Rows(SampleBoard());
    // One header, then the same rows as passes 7 and 8, so pass is the only field that may differ
    // between the halves.
    const TsvReader tsv(ListPrinter::TsvHeader() + ListPrinter::TsvRows(rows, 7) +
                        ListPrinter::TsvRows(rows, 8));
    EXPECT_EQ(tsv.header, kTsvFieldNames);
    EXPECT_TRUE(tsv.malformed.empty());
    ASSERT_EQ(tsv.records.size(), 2 * rows.size());
    std::vector<std::map<std::string, std::string>> first_pass;
    for (size_t i = 0; i < tsv.records.size(); ++i) {
        std::map<std::string, std::string> record = tsv.records[i];
        // The first rows.size() records are pass 7 and the rest pass 8.
        EXPECT_EQ(record["pass"], i < rows.size() ? "7" : "8") << i;
        record.erase("pass");
        if (i < rows.size()) {
            first_pass.push_back(std::move(record));
        } else {
            // With pass removed, each second-pass record must equal its first-pass twin.
            EXPECT_EQ(record, first_pass[i - rows.size()]);
        }
    }
    // Server names lose their trailing pad, the region's tab, newline and backslash survive the
    // TSV round trip, and values never measured read back empty.
    const std::vector<std::map<std::string, std::string>> expected = {
        {{"server", "电信01区"},
         {"region", "艾欧尼亚"},
         {"host", "a.example"},
         {"address", "127.0.0.3"},
         {"rtt_ms", "0.052"},
         {"state", "拥挤"},
         {"location", "中国 - 杭州"}},
        {{"server", "网通02区"},
         {"region", "a\tb\nc\\d"},
         {"host", "gone.invalid"},
         {"address", ""},
         {"rtt_ms", ""},
         {"state", "正常"},
         {"location", ""}},
        {{"server", "电信03区"},
         {"region", "祖安"},
         {"host", "c.example"},
         {"address", "127.0.0.4"},
         {"rtt_ms", ""},
         {"state", "维护"},
         {"location", "中国 - 天津"}},
        {{"server", "电信04区"},
         {"region", "诺克萨斯"},
         {"host", "d.example"},
         {"address", ""},
         {"rtt_ms", ""},
         {"state", ""},
         {"location", ""}},
    };
    EXPECT_EQ(first_pass, expected);
}

// At most three decimals with trailing zeros dropped: 40 stays 40, while 0.001 keeps the single
// microsecond.
TEST(ListPrinter, RoundTripTimesKeepTheirMicroseconds) {
    const struct {
        double rtt_ms;
        const char* written;
    } cases[] = {{0.052, "0.052"}, {0.001, "0.001"},   {23.1, "23.1"},
                 {40, "40"},       {1234.5, "1234.5"}, {0, "0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(RegionFields::FormatMilliseconds(c.rtt_ms), c.written) << c.rtt_ms;
    }
}

// Padding goes from both ends, including a multi-byte padding character, while inner spaces stay;
// an all-space name becomes empty.
TEST(ListPrinter, NamesLoseTheirPaddingOnly) {
    const struct {
        const char* name;
        const char* trimmed;
    } cases[] = {
        {"电信01区 ", "电信01区"}, {"  a b\t", "a b"}, {"\xE3\x80\x80电信\xE3\x80\x80", "电信"},
        {"中 间", "中 间"},        {"   ", ""},        {"", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(RegionFields::Trimmed(c.name), c.trimmed) << c.name;
    }
}

// A pass as one JSON object on one line: nulls where nothing was measured,
// numbers where something was, and the pass's counts.
TEST(ListPrinter, JsonIsOneObjectPerPassOnOneLine) {
    PrintedPass pass;
    pass.time = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'714'552'200'250));
    pass.pass = 3;
    pass.rows = ListPrinter::Rows(SampleBoard());
    pass.state_changes = {{"电信01区", {pass.time, "正常", "拥挤"}}};
    const std::string text = ListPrinter::Json(pass);
    // One line means a newline inside remote text, like row 1's region, is escaped and cannot
    // split the object.
    ASSERT_EQ(Lines(text).size(), 1u) << text;
    const Json parsed = Json::parse(text);
    EXPECT_EQ(parsed["time"], "2024-05-01T08:30:00.250Z");
    EXPECT_EQ(parsed["pass"], 3);
    ASSERT_EQ(parsed["regions"].size(), 4u);
    const Json& first = parsed["regions"][0];
    for (const std::string& name : kFieldNames) {
        EXPECT_TRUE(first.contains(name)) << name;
    }
    EXPECT_EQ(first["server"], "电信01区");
    EXPECT_EQ(first["address"], "127.0.0.3");
    ASSERT_TRUE(first["rtt_ms"].is_number());
    EXPECT_DOUBLE_EQ(first["rtt_ms"].get<double>(), 0.052);
    EXPECT_EQ(first["state"], "拥挤");
    // The unresolved row has neither address nor round-trip time, and both are null rather than
    // empty strings.
    EXPECT_TRUE(parsed["regions"][1]["address"].is_null());
    EXPECT_TRUE(parsed["regions"][1]["rtt_ms"].is_null());
    EXPECT_EQ(parsed["regions"][1]["region"], "a\tb\nc\\d");
    EXPECT_TRUE(parsed["regions"][2]["rtt_ms"].is_null());
    EXPECT_EQ(parsed["regions"][2]["address"], "127.0.0.4");
    // Reached by no part of the pass: nothing known, and said so the same way.
    for (const char* field : {"address", "rtt_ms", "state", "location"}) {
        EXPECT_TRUE(parsed["regions"][3][field].is_null()) << field;
    }
    // A region with no samples gives null loss, not 0 %.
    EXPECT_TRUE(parsed["regions"][3]["statistics"]["loss_percent"].is_null());
    // Counts follow the outcomes: of four regions one answered, one was unanswered and one
    // unresolved, while the unreached one counts in none.
    EXPECT_EQ(parsed["statistics"],
              Json({{"regions", 4}, {"answered", 1}, {"unanswered", 1}, {"unresolved", 1}}));
    EXPECT_EQ(parsed["state_changes"],
              Json::parse(R"([{"time": "2024-05-01T08:30:00.250Z", "server": "电信01区",
                               "kind": "state", "from": "正常", "to": "拥挤"}])"));
    // The picture and the colour are the window's; scripts get the state.
    EXPECT_FALSE(first.contains("picture"));
    EXPECT_FALSE(first.contains("colour"));
}

// A server can put any byte in a location text; none may reach the terminal
// as a control, and every output reads back as the text.
TEST(ListPrinter, ControlsFromRemoteTextNeverReachTheTerminal) {
    struct Case {
        std::string cell;
        std::string table;  // as the table shows it
    };
    const std::string kFffd = "\xEF\xBF\xBD";
    // Each case puts a control into the location, among them an ESC sequence ending in BEL, NUL,
    // DEL, a C1 control in UTF-8 form, and tab, CR and LF; in the table each control byte becomes
    // U+FFFD.
    const Case cases[] = {
        {"\x1b]0;owned\x07title", kFffd + "]0;owned" + kFffd + "title"},
        {std::string("a\0b", 3), "a" + kFffd + "b"},
        {"del\x7f", "del" + kFffd},
        {"c1\xC2\x9B"
         "2J",
         "c1" + kFffd + "2J"},
        {"tab\tcr\rlf\n", "tab" + kFffd + "cr" + kFffd + "lf" + kFffd},
        // Printable non-ASCII, including U+00A0 right after the C1 range, stays.
        {"中国\xC2\xA0x", "中国\xC2\xA0x"},
    };
    for (const Case& c : cases) {
        const std::vector<PrintedRow> rows = {RowWithLocation(c.cell)};
        const std::string tsv = ListPrinter::TsvRows(rows, 1);
        // TSV may carry these bytes only as escapes, so none appears raw and each row stays on one
        // line.
        EXPECT_EQ(tsv.find_first_of(std::string("\x1b\x07\x7f\0\r", 5)), std::string::npos);
        EXPECT_EQ(Lines(tsv).size(), 1u);
        const TsvReader read(ListPrinter::TsvHeader() + tsv);
        ASSERT_EQ(read.records.size(), 1u);
        // Read back through TsvReader, the escaped cell equals the original bytes.
        EXPECT_EQ(read.records[0].at("location"), c.cell);

        const std::string table = ListPrinter::Table(rows);
        // Index 1 is the row's line, after the title line.
        EXPECT_NE(Lines(table).at(1).find(c.table), std::string::npos) << table;
        // Only the line ends are controls in the whole table.
        std::string without_newlines = table;
        // Newlines are removed first because they end table lines; unlike TSV, the table must hold
        // no tab either.
        std::erase(without_newlines, '\n');
        EXPECT_EQ(without_newlines.find_first_of(std::string("\x1b\x07\x7f\0\t\r", 6)),
                  std::string::npos);

        PrintedPass pass;
        pass.rows = rows;
        const std::string json = ListPrinter::Json(pass);
        // The JSON keeps the exact text through its escapes, yet neither the raw C1 bytes nor DEL
        // appear in what is printed.
        EXPECT_EQ(Json::parse(json)["regions"][0]["location"], c.cell);
        EXPECT_EQ(json.find("\xC2\x9B"), std::string::npos);
        EXPECT_EQ(json.find('\x7f'), std::string::npos);
    }
}

TEST(ListPrinter, TableCapsAHugeCellAndAlignsItsColumns) {
    // A 400,000-byte location, a long one that begins with wide characters, and a short one, with
    // round-trip times of 5, 1234.567 and none.
    std::vector<PrintedRow> rows = {RowWithLocation(std::string(400'000, 'x')),
                                    RowWithLocation("中国华东 - 浙江省" + std::string(100, 'y')),
                                    RowWithLocation("short")};
    rows[1].fields.rtt_ms = 1234.567;
    rows[2].fields.rtt_ms = std::nullopt;
    rows[2].outcome = LatencyState::kNoAnswer;
    const std::vector<std::string> lines = Lines(ListPrinter::Table(rows));
    ASSERT_EQ(lines.size(), 4u);
    // Even the title line stays within 200 columns, so the huge cell cannot have set the column
    // width.
    EXPECT_LE(TerminalWidth(lines[0]), 200);
    // A capped cell keeps 57 characters and adds an ellipsis; 58 x's in a row would mean the cut
    // came later.
    EXPECT_NE(lines[1].find(std::string(57, 'x') + "..."), std::string::npos) << lines[1];
    EXPECT_EQ(lines[1].find(std::string(58, 'x')), std::string::npos);
    EXPECT_NE(lines[2].find("中国华东 - 浙江省yyy"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("y..."), std::string::npos) << lines[2];
    // Text starts where its title starts; the round-trip times end where
    // their title ends, with three decimals, so the points line up.
    const size_t state = lines[0].find("state");
    const size_t rtt_end = lines[0].find("rtt_ms") + std::string("rtt_ms").size();
    const std::string rtts[] = {"5.000", "1234.567", "-"};
    for (size_t row = 1; row < lines.size(); ++row) {
        EXPECT_EQ(lines[row].find("ok"), state) << lines[row];
        EXPECT_EQ(lines[row].find("name"), 0u) << lines[row];
        const std::string& rtt = rtts[row - 1];
        // The match is the time with one space before it and two spaces plus ok after; adding 1
        // skips the space and the time's length reaches its last character, which must sit at the
        // title's end, for "-" too.
        EXPECT_EQ(lines[row].find(" " + rtt + "  ok") + 1 + rtt.size(), rtt_end) << lines[row];
    }
}

// The columns of a table fitted into `columns`: the title line's words.
std::vector<std::string> Titles(const std::string& table) {
    std::vector<std::string> titles;
    std::istringstream line(Lines(table).at(0));
    for (std::string word; line >> word;) {
        titles.push_back(word);
    }
    return titles;
}

TEST(ListPrinter, TableFitsTheTerminalLeavingOutTheLocationFirst) {
    // Thirty regions like the sample's: the widest line takes 106 columns.
    std::vector<PrintedRow> rows;
    // Thirty rows of the same shape with wide CJK text in four of the columns.
    for (int i = 0; i < 30; ++i) {
        PrintedRow row;
        row.fields = {"电信" + std::to_string(10 + i) + "区",
                      "皮尔特沃夫",
                      "hz" + std::to_string(i) + ".lol.example.cn",
                      "127.0.0." + std::to_string(100 + i),
                      12.345,
                      "未知状态",
                      "中国华东 - 浙江省杭州市西湖区电信"};
        row.outcome = LatencyState::kAnswered;
        row.colour = "default";
        rows.push_back(row);
    }
    // A width of 0 means no limit; at 100 the location is kept but cut, and at 80 and 60 it is
    // dropped whole while the other six columns stay.
    const struct {
        int columns;
        std::vector<std::string> titles;
        bool location_cut;
    } cases[] = {
        {0, kFieldNames, false},    // no limit: as wide as it takes
        {200, kFieldNames, false},  // room to spare
        {100, kFieldNames, true},   // the location cut
        {80, {"server", "region", "host", "address", "rtt_ms", "state"}, false},
        {60, {"server", "region", "host", "address", "rtt_ms", "state"}, false},
    };
    for (const auto& c : cases) {
        // Colour is off, so escapes cannot add to the measured width.
        const std::string table = ListPrinter::Table(rows, {c.columns, ColourDepth::kNone});
        EXPECT_EQ(Titles(table), c.titles) << c.columns;
        int widest = 0;
        for (const std::string& line : Lines(table)) {
            widest = std::max(widest, TerminalWidth(line));
        }
        if (c.columns > 0) {
            EXPECT_LE(widest, c.columns) << table;
        }
        const std::string line = Lines(table).at(1);
        // A cut location keeps its start and loses its end, while a dropped one has neither, so
        // the check is false at 80 and 60 as well.
        EXPECT_EQ(line.find("西湖区电信") == std::string::npos &&
                      line.find("中国华东") != std::string::npos,
                  c.location_cut)
            << line;
        // The address is never cut.
        EXPECT_NE(line.find("127.0.0.100"), std::string::npos) << line;
    }
}

TEST(ListPrinter, TableColoursEachRowByItsStateAsNearAsTheTerminalShows) {
    const std::vector<PrintedRow> rows = ListPrinter::Rows(SampleBoard());
    // 拥挤 is orange (255, 128, 0): the palette's 208 is (255, 135, 0), and
    // of the basic colours yellow is the nearest.
    const struct {
        ColourDepth depth;
        const char* escape;
    } cases[] = {{ColourDepth::kDirect, "\x1b[38;2;255;128;0m"},
                 {ColourDepth::kPalette, "\x1b[38;5;208m"},
                 {ColourDepth::kBasic, "\x1b[33m"}};
    for (const auto& c : cases) {
        // Width 0 leaves the table unlimited, so only the colour depth changes between cases.
        const std::vector<std::string> coloured = Lines(ListPrinter::Table(rows, {0, c.depth}));
        EXPECT_TRUE(coloured.at(1).starts_with(c.escape)) << coloured.at(1);
        // Each coloured row ends in a reset, so its colour does not run into the next line.
        EXPECT_TRUE(coloured.at(1).ends_with("\x1b[0m"));
        // Rows not coloured yet stay in the terminal's colour.
        EXPECT_EQ(coloured.at(4).find('\x1b'), std::string::npos);
    }
    // With no colour depth, no escape appears anywhere in the table.
    EXPECT_EQ(ListPrinter::Table(rows, {0, ColourDepth::kNone}).find('\x1b'), std::string::npos);
}

TEST(HeadlessOptions, ParsesAndRejectsNamingTheArgument) {
    const Result<HeadlessOptions> parsed =
        HeadlessOptions::Parse({"--headless", "--interval", "5", "--format", "tsv", "--endpoints",
                                "http://127.0.0.1:1", "--status-url", "http://[::1]"});
    ASSERT_TRUE(parsed.Ok()) << parsed.Reason();
    const HeadlessOptions& options = parsed.Value();
    EXPECT_EQ(options.interval_seconds, 5);
    EXPECT_EQ(options.format, HeadlessOptions::Format::kTsv);
    // --endpoints fills the all field, and --status-url sets the status endpoint apart from it.
    EXPECT_EQ(options.endpoints.all, "http://127.0.0.1:1");
    EXPECT_EQ(options.endpoints.status, "http://[::1]");

    struct Rejected {
        std::vector<std::string> args;
        const char* named;
    };
    // Each reason must contain the argument at fault, and the option conflicts are caught in
    // either order.
    const Rejected cases[] = {
        {{"--interval", "0"}, "--interval"},
        {{"--interval", "5x"}, "--interval"},
        {{"--format", "xml"}, "--format"},
        {{"--format"}, "--format needs a value"},
        {{"--catalogue-url"}, "--catalogue-url needs a value"},
        {{"--bogus"}, "--bogus"},
        {{"--once", "--interval", "5"}, "--once and --interval"},
        {{"--interval", "5", "--once"}, "--once and --interval"},
        {{"--headless", "--screenshot", "x.png"}, "--screenshot"},
        {{"--serve"}, "--serve needs a value"},
        {{"--serve", "0", "--once"}, "--serve and --once"},
        {{"--format", "json", "--serve", "0"}, "--serve and --format"},
        {{"--serve", "65536"}, "--serve"},
        {{"--serve", "host:"}, "--serve"},
        {{"--serve", "::1:9100"}, "--serve: write an IPv6 address in brackets"},
        {{"--serve", "[::1]"}, "--serve"},
        {{"--serve", "[not-v6]:9100"}, "--serve"},
        {{"--serve", "bad host:9100"}, "--serve"},
    };
    for (const Rejected& c : cases) {
        const Result<HeadlessOptions> rejected = HeadlessOptions::Parse(c.args);
        ASSERT_FALSE(rejected.Ok()) << c.args[0];
        // The check is on a part of the reason, so its wording around the named argument may
        // change.
        EXPECT_NE(rejected.Reason().find(c.named), std::string::npos) << rejected.Reason();
    }
}

TEST(HeadlessOptions, ServeTakesAPortWithAnOptionalHost) {
    const struct {
        const char* text;
        const char* host;
        int port;
        const char* host_and_port;
    } cases[] = {
        {"9100", "127.0.0.1", 9100, "127.0.0.1:9100"},
        {":0", "127.0.0.1", 0, "127.0.0.1:0"},
        {"0.0.0.0:65535", "0.0.0.0", 65535, "0.0.0.0:65535"},
        {"localhost:9100", "localhost", 9100, "localhost:9100"},
        {"[::1]:9100", "::1", 9100, "[::1]:9100"},
    };
    for (const auto& c : cases) {
        const Result<HeadlessOptions> parsed =
            HeadlessOptions::Parse({"--serve", c.text, "--interval", "2"});
        ASSERT_TRUE(parsed.Ok()) << c.text << ": " << parsed.Reason();
        const HeadlessOptions& options = parsed.Value();
        ASSERT_TRUE(options.serve.has_value());
        EXPECT_EQ(options.serve->host, c.host);
        EXPECT_EQ(options.serve->port, c.port);
        EXPECT_EQ(options.serve->HostAndPort(), c.host_and_port);
        EXPECT_EQ(options.interval_seconds, 2);
    }
    // --serve also counts as an option that only a headless run takes.
    EXPECT_TRUE(HeadlessOptions::IsHeadlessOnly("--serve"));
}

}  // namespace
}  // namespace quillark
