#include "cli/list_printer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/headless_options.h"
#include "platform/terminal_width.h"
#include "platform/text_codec.h"

namespace quillark {
namespace {

PrintedRow RowWithLocation(const std::string& location) {
    PrintedRow row;
    row.picture = 0;
    row.colour = "default";
    row.cells = {"name", "region", "host", "1.2.3.4", "5ms", "ok", location};
    return row;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

TEST(ListPrinter, TsvHasPictureColourAndEscapedUtf8Cells) {
    RegionBoard board;
    const RowId first =
        board.Reset({{"艾欧01区 ", "a\tb\nc\\d", "", ""}, {"plain", "", "", ""}})[0];
    board.SetState(first, "拥挤");
    board.SetEchoResult(first, std::chrono::microseconds(5'300));
    board.ShowStateColour(first);

    EXPECT_EQ(ListPrinter::Tsv(ListPrinter::Rows(board.Snapshot())),
              "0\t#FF8000\t艾欧01区 \ta\\tb\\nc\\\\d\t\t\t5ms\t拥挤\t\n"
              "2\tdefault\tplain\t\t\t\t\t\t\n");
}

TEST(ListPrinter, TableAlignsWideCharactersAndJsonNamesTheColumns) {
    RegionBoard board;
    const RowId row = board.Reset({{"祖安", "", "", ""}})[0];
    board.SetEchoResult(row, std::chrono::milliseconds(5));
    std::vector<PrintedRow> rows = ListPrinter::Rows(board.Snapshot());
    std::string table = ListPrinter::Table(rows, false);
    // The title 服务器名称 is ten columns wide; 祖安 (four) is padded to it.
    EXPECT_NE(table.find("\n祖安      "), std::string::npos) << table;
    std::string json = ListPrinter::Json(rows);
    EXPECT_NE(json.find("\"name\": \"祖安\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"latency\": \"5ms\""), std::string::npos);
    EXPECT_NE(json.find("\"picture\": 0"), std::string::npos);
}

// A server can put any byte in a location text; none may reach the terminal
// as a control.
TEST(ListPrinter, ControlsFromRemoteTextNeverReachTheTerminal) {
    struct Case {
        std::string cell;
        std::string tsv;    // as the TSV writes it
        std::string table;  // as the table shows it
    };
    const std::string kFffd = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"\x1b]0;owned\x07title", "\\x1b]0;owned\\x07title", kFffd + "]0;owned" + kFffd + "title"},
        {std::string("a\0b", 3), "a\\x00b", "a" + kFffd + "b"},
        {"del\x7f", "del\\x7f", "del" + kFffd},
        {"c1\xC2\x9B"
         "2J",
         "c1\\xc2\\x9b2J", "c1" + kFffd + "2J"},
        {"tab\tcr\rlf\n", "tab\\tcr\\rlf\\n", "tab" + kFffd + "cr" + kFffd + "lf" + kFffd},
        // Printable non-ASCII, including U+00A0 right after the C1 range, stays.
        {"中国\xC2\xA0x", "中国\xC2\xA0x", "中国\xC2\xA0x"},
    };
    for (const Case& c : cases) {
        const std::vector<PrintedRow> rows = {RowWithLocation(c.cell)};
        const std::string tsv = ListPrinter::Tsv(rows);
        EXPECT_EQ(tsv, "0\tdefault\tname\tregion\thost\t1.2.3.4\t5ms\tok\t" + c.tsv + "\n");

        const std::string table = ListPrinter::Table(rows, false);
        EXPECT_NE(Lines(table).at(1).find(c.table), std::string::npos) << table;
        // Only the line ends are controls in the whole table.
        std::string without_newlines = table;
        std::erase(without_newlines, '\n');
        EXPECT_EQ(without_newlines.find_first_of(std::string("\x1b\x07\x7f\0\t\r", 6)),
                  std::string::npos);

        const std::string json = ListPrinter::Json(rows);
        const nlohmann::json parsed = nlohmann::json::parse(json);
        EXPECT_EQ(parsed[0]["location"], c.cell);
        EXPECT_EQ(json.find("\xC2\x9B"), std::string::npos);
        EXPECT_EQ(json.find('\x7f'), std::string::npos);
    }
}

TEST(ListPrinter, TableCapsAHugeCellAndKeepsItsLinesAligned) {
    const std::vector<PrintedRow> rows = {
        RowWithLocation(std::string(400'000, 'x')),
        RowWithLocation("中国华东 - 浙江省" + std::string(100, 'y')), RowWithLocation("short")};
    const std::vector<std::string> lines = Lines(ListPrinter::Table(rows, false));
    ASSERT_EQ(lines.size(), 4u);
    // Every line is padded to the same width, which the cap keeps small.
    const int title_width = TerminalWidth(lines[0]);
    EXPECT_LE(title_width, 200);
    for (const std::string& line : lines) {
        EXPECT_EQ(TerminalWidth(line), title_width) << line;
    }
    EXPECT_NE(lines[1].find(std::string(57, 'x') + "..."), std::string::npos) << lines[1];
    EXPECT_EQ(lines[1].find(std::string(58, 'x')), std::string::npos);
    EXPECT_NE(lines[2].find("中国华东 - 浙江省yyy"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("y..."), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("short"), std::string::npos);
}

TEST(HeadlessOptions, ParsesAndRejectsNamingTheArgument) {
    HeadlessOptions options;
    std::string error;
    ASSERT_TRUE(
        HeadlessOptions::Parse({"--headless", "--interval", "5", "--format", "tsv", "--endpoints",
                                "http://127.0.0.1:1", "--status-url", "http://[::1]"},
                               options, error))
        << error;
    EXPECT_EQ(options.interval_seconds, 5);
    EXPECT_EQ(options.format, HeadlessOptions::Format::kTsv);
    EXPECT_EQ(options.endpoints.all, "http://127.0.0.1:1");
    EXPECT_EQ(options.endpoints.status, "http://[::1]");

    struct Rejected {
        std::vector<std::string> args;
        const char* named;
    };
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
        HeadlessOptions rejected;
        EXPECT_FALSE(HeadlessOptions::Parse(c.args, rejected, error)) << c.args[0];
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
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
        HeadlessOptions options;
        std::string error;
        ASSERT_TRUE(HeadlessOptions::Parse({"--serve", c.text, "--interval", "2"}, options, error))
            << c.text << ": " << error;
        ASSERT_TRUE(options.serve.has_value());
        EXPECT_EQ(options.serve->host, c.host);
        EXPECT_EQ(options.serve->port, c.port);
        EXPECT_EQ(options.serve->HostAndPort(), c.host_and_port);
        EXPECT_EQ(options.interval_seconds, 2);
    }
    EXPECT_TRUE(HeadlessOptions::IsHeadlessOnly("--serve"));
}

}  // namespace
}  // namespace quillark
