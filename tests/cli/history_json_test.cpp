#include "cli/history_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/history_snapshot.h"
#include "cli/list_printer.h"
#include "history/session_history.h"

namespace quillark {
namespace {

using Json = nlohmann::json;

// 2024-05-01T08:30:00.250Z plus `seconds`.
std::chrono::system_clock::time_point At(int seconds) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(1'714'552'200'250) +
                                                 std::chrono::seconds(seconds));
}

TEST(HistoryJson, EachRowGetsItsEchoStatisticsAndStateChanges) {
    RegionBoard board;
    SessionHistory history;
    const std::vector<RowId> ids = board.Reset({{"spiky", "", "", ""},
                                                {"answered once", "", "", ""},
                                                {"never answered", "", "", ""},
                                                {"not measured yet", "", "", ""}});
    struct Echo {
        int second;
        int rtt_ms;
        const std::string& state;
    };
    auto add_row = [&](const char* name, std::vector<Echo> echoes) {
        RowId row = RowId::kNone;
        for (const RowId id : ids) {
            if (board.Find(id)->display_name == name) {
                row = id;
            }
        }
        for (const Echo& echo : echoes) {
            history.Measured(row, {At(echo.second), echo.rtt_ms, echo.state});
        }
    };
    // A spike between two losses, the state changing twice, the last echo lost.
    add_row("spiky",
            {{0, 12, "维护"}, {1, -1, "维护"}, {2, 480, "正常"}, {3, 14, "正常"}, {4, -1, "拥挤"}});
    add_row("answered once", {{0, 7, "正常"}});
    add_row("never answered", {{0, -1, "停机"}, {1, -1, "停机"}});
    add_row("not measured yet", {});

    const HistorySnapshot snapshot =
        HistorySnapshot::Take(history, HistorySnapshot::Detail::kWithStateChanges);
    const std::vector<PrintedRow> rows = ListPrinter::Rows(board.Snapshot(), &snapshot);
    const Json printed = Json::parse(ListPrinter::Json(rows));

    const Json expected_stats[] = {
        {{"sent", 5},
         {"received", 3},
         {"loss", 40.0},
         {"last_ms", nullptr},
         {"last_us", nullptr},
         {"min_ms", 12},
         {"avg_ms", (12 + 480 + 14) / 3.0},
         {"max_ms", 480},
         {"jitter_ms", (468 + 466) / 2.0}},
        {{"sent", 1},
         {"received", 1},
         {"loss", 0.0},
         {"last_ms", 7},
         {"last_us", 7000},
         {"min_ms", 7},
         {"avg_ms", 7.0},
         {"max_ms", 7},
         {"jitter_ms", 0.0}},
        {{"sent", 2},
         {"received", 0},
         {"loss", 100.0},
         {"last_ms", nullptr},
         {"last_us", nullptr},
         {"min_ms", nullptr},
         {"avg_ms", nullptr},
         {"max_ms", nullptr},
         {"jitter_ms", nullptr}},
        {{"sent", 0},
         {"received", 0},
         {"loss", 0.0},
         {"last_ms", nullptr},
         {"last_us", nullptr},
         {"min_ms", nullptr},
         {"avg_ms", nullptr},
         {"max_ms", nullptr},
         {"jitter_ms", nullptr}},
    };
    ASSERT_EQ(printed.size(), std::size(expected_stats));
    for (size_t i = 0; i < printed.size(); ++i) {
        EXPECT_EQ(printed[i]["stats"], expected_stats[i]) << printed[i]["name"];
        // The cells keep their keys beside the new ones.
        EXPECT_EQ(printed[i]["picture"], 2);
        EXPECT_TRUE(printed[i].contains("location"));
    }
    EXPECT_EQ(printed[0]["state_history"],
              Json::parse(R"([{"time": "2024-05-01T08:30:02.250Z", "from": "维护", "to": "正常"},
                              {"time": "2024-05-01T08:30:04.250Z", "from": "正常", "to": "拥挤"}])"));
    for (size_t i = 1; i < printed.size(); ++i) {
        EXPECT_EQ(printed[i]["state_history"], Json::array()) << printed[i]["name"];
    }

    // TSV and the table show no statistics.
    const std::vector<PrintedRow> without_history = ListPrinter::Rows(board.Snapshot());
    EXPECT_EQ(ListPrinter::Tsv(rows), ListPrinter::Tsv(without_history));
    EXPECT_EQ(ListPrinter::Table(rows, false), ListPrinter::Table(without_history, false));
}

TEST(HistoryJson, IsoTimeIsUtcWithMillisecondsOnBothSidesOfTheEpoch) {
    using std::chrono::milliseconds;
    const struct {
        std::int64_t ms;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1'714'552'200'250, "2024-05-01T08:30:00.250Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HistoryJson::IsoTime(std::chrono::system_clock::time_point(milliseconds(c.ms))),
                  c.text);
    }
}

}  // namespace
}  // namespace quillark
