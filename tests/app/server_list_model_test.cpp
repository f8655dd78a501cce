// The list's model over a region board that writer threads change meanwhile.

#include "app/server_list_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <thread>
#include <vector>

#include "app_test_support.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using testing_support::SpinUntil;

std::vector<RegionBoard::Entry> Entries(int count, const std::string& name = "") {
    std::vector<RegionBoard::Entry> entries;
    for (int i = 0; i < count; ++i) {
        entries.push_back(
            {name.empty() ? "r" + std::to_string(i) : name, "", "h" + std::to_string(i), ""});
    }
    return entries;
}

// What the model shows in a row, and what the board holds for that row's region.
// The rows' identities in their shown order.
std::vector<RowId> RowIds(const ServerListModel& model) {
    std::vector<RowId> ids;
    for (int position = 0; position < model.rowCount(); ++position) {
        ids.push_back(model.IdAt(position));
    }
    return ids;
}

void ExpectRowShowsItsRegion(const ServerListModel& model, const RegionBoard& board, int position) {
    const RowId id = model.IdAt(position);
    const std::shared_ptr<const Region> region = board.Find(id);
    ASSERT_NE(region, nullptr) << position;
    for (int column = 0; column < server_list::kColumnCount; ++column) {
        EXPECT_EQ(model.index(position, column).data().toString().toStdString(),
                  CellText(*region, column))
            << "row " << position << " column " << column;
    }
}

TEST(ServerListModel, SignalsOnlyTheRowsThatChanged) {
    RegionBoard board;
    ServerListModel model(board);
    const std::vector<RowId> ids = board.Reset(Entries(30));
    model.Refresh();
    ASSERT_EQ(model.rowCount(), 30);
    model.SortByColumn(server_list::kColumnName);
    model.SortByColumn(server_list::kColumnName);  // descending: no row where the board has it

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    board.SetEchoResult(ids[3], 12ms);
    board.SetAddress(ids[3], "10.0.0.3");
    board.SetEchoResult(ids[17], std::nullopt);
    model.Refresh();
    EXPECT_EQ(reset.count(), 0);
    std::vector<int> rows;
    for (const QList<QVariant>& signal : changed) {
        const auto top_left = signal[0].value<QModelIndex>();
        const auto bottom_right = signal[1].value<QModelIndex>();
        for (int row = top_left.row(); row <= bottom_right.row(); ++row) {
            rows.push_back(row);
        }
    }
    std::sort(rows.begin(), rows.end());
    std::vector<int> expected = {*model.PositionOf(ids[3]), *model.PositionOf(ids[17])};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(model.index(*model.PositionOf(ids[3]), server_list::kColumnLatency).data().toString(),
              "12ms");

    // Nothing changed: no signal at all.
    changed.clear();
    model.Refresh();
    EXPECT_EQ(changed.count(), 0);
}

// More rows than an insertion sort handles alone, all with the same key:
// every sort keeps the order they had, in both directions.
TEST(ServerListModel, RowsWithEqualKeysKeepTheirOrder) {
    RegionBoard board;
    ServerListModel model(board);
    board.Reset(Entries(40, "同名"));
    model.Refresh();
    model.SortByColumn(server_list::kColumnHost);  // h0, h1, h10, h11, ...: a fixed order
    const std::vector<RowId> before = RowIds(model);
    for (int column : {server_list::kColumnName, server_list::kColumnLatency,
                       server_list::kColumnAddress, server_list::kColumnName}) {
        model.SortByColumn(column);
        EXPECT_EQ(RowIds(model), before) << "column " << column;
    }
}

// Writers never wait for the UI thread: they finish while it processes no
// event at all; then the model catches up within a few frames, every row
// still showing its own region, while the user sorts meanwhile.
TEST(ServerListModel, WritersNeverWaitAndRowsKeepTheirRegionsThroughSorts) {
    RegionBoard board;
    ServerListModel model(board);
    constexpr int kRegions = 200;
    const std::vector<RowId> ids = board.Reset(Entries(kRegions));
    model.Refresh();
    model.SortByColumn(server_list::kColumnName);

    auto write_all = [&](int round) {
        std::vector<std::thread> writers;
        for (int t = 0; t < 8; ++t) {
            writers.emplace_back([&, t] {
                for (int i = t; i < kRegions; i += 8) {
                    const RowId row = ids[static_cast<size_t>(i)];
                    board.SetAddress(
                        row, "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250));
                    board.StartEcho(row);
                    board.SetState(row, i % 2 == 0 ? "正常" : "拥挤");
                    board.SetEchoResult(row, std::chrono::milliseconds((i * 7 + round) % 97));
                    board.ShowStateColour(row);
                }
            });
        }
        for (std::thread& writer : writers) {
            writer.join();  // no event is processed while they run
        }
    };
    write_all(0);
    ASSERT_TRUE(SpinUntil(
        [&] {
            return model.Find(ids.back()) != nullptr &&
                   CellText(*model.Find(ids.back()), server_list::kColumnLatency) != "";
        },
        5000));

    for (int round = 1; round <= 3; ++round) {
        std::thread writers([&] { write_all(round); });
        // The user sorts while the writes go on.
        for (int column : {server_list::kColumnLatency, server_list::kColumnAddress,
                           server_list::kColumnStatus}) {
            model.SortByColumn(column);
            QCoreApplication::processEvents();
        }
        writers.join();
    }
    ASSERT_TRUE(SpinUntil(
        [&] {
            for (const RowId id : ids) {
                if (model.Find(id) == nullptr || *model.Find(id) != *board.Find(id)) {
                    return false;
                }
            }
            return true;
        },
        5000));
    ASSERT_EQ(model.rowCount(), kRegions);
    for (int position = 0; position < kRegions; ++position) {
        ExpectRowShowsItsRegion(model, board, position);
    }
}

TEST(ServerListModel, AModelThatGoesStopsListening) {
    RegionBoard board;
    const std::vector<RowId> ids = board.Reset(Entries(5));
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            board.SetEchoResult(ids[static_cast<size_t>(i % 5)], std::chrono::microseconds(i));
        }
    });
    for (int i = 0; i < 20; ++i) {
        auto model = std::make_unique<ServerListModel>(board);
        QCoreApplication::processEvents();
        EXPECT_EQ(model->rowCount(), 5);
    }
    QTest::qWait(50);  // refreshes queued for the models that went are dropped
    stop = true;
    writer.join();
}

}  // namespace
}  // namespace quillark
