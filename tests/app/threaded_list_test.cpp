// QtListControl called from many threads while the UI thread runs.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app_test_support.h"
#include "latency/row_lock.h"
#include "listview/column_sort.h"
#include "listview/server_list_columns.h"

namespace quillark {
namespace {

using testing_support::RecordingLauncher;
using testing_support::SharedActions;
using testing_support::SpinUntil;

using ThreadedListTest = testing_support::ShownWindowTest;

// Even numbers give an answered picture and odd ones no answer, so row 7 expects kNoAnswer; the
// last test checks every row against this same rule.
StatePicture PictureOfNumber(int n) {
    return n % 2 == 0 ? StatePicture::kAnswered : StatePicture::kNoAnswer;
}

// Like a ping worker of the test pass: reads, writes and colours its row.
void Worker(QtListControl& list, RowId row, int n) {
    // The host is read before any write so that the status column can mirror it; the first test
    // checks that status equals host in every row.
    const std::string host = list.GetCellText(row, server_list::kColumnHost);
    list.SetCellText(row, server_list::kColumnAddress, "10.0.0." + std::to_string(n % 250));
    list.SetCellText(row, server_list::kColumnLatency, "Scaning...");
    list.SetCellText(row, server_list::kColumnStatus, host);
    // The guard covers only the final latency, picture and colour writes; the tests call
    // row_lock::Create before any Worker runs.
    row_lock::Guard guard;
    list.SetCellText(row, server_list::kColumnLatency, std::to_string(n) + "ms");
    list.SetStatePicture(row, PictureOfNumber(n));
    list.SetRowColour(row, Colour{255, 0, 0});
}

TEST_F(ThreadedListTest, FiftyThreadsWhileTheUiRuns) {
    constexpr int kThreads = 50;
    // Starting empty lets the later count be exactly kThreads * 4 rows.
    List().DeleteAllRows();
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    // Each thread appends its own rows, then reads and writes them.
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, so each thread tags its four rows "t<t>" and hosts "h<t>".
        threads.emplace_back([&, t] {
            std::vector<RowId> mine;
            for (int i = 0; i < 4; ++i) {
                const RowId row =
                    List().InsertRow("t" + std::to_string(t), StatePicture::kNotMeasured);
                List().SetCellText(row, server_list::kColumnHost, "h" + std::to_string(t));
                mine.push_back(row);
            }
            for (const RowId row : mine) {
                EXPECT_EQ(List().GetCellText(row, server_list::kColumnHost),
                          "h" + std::to_string(t));
                EXPECT_EQ(List().GetStatePicture(row), StatePicture::kNotMeasured);
            }
            // Only at least 4 can be asserted, because other threads may still be inserting their
            // own rows.
            EXPECT_GE(List().RowCount(), 4);
            List().SelectedRow();
            ++finished;
        });
    }
    // The counter is awaited before the joins, so this thread does not sit in join while the
    // workers' calls are still going on.
    ASSERT_TRUE(SpinUntil([&] { return finished == kThreads; }));
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_EQ(List().RowCount(), kThreads * 4);
    const std::vector<RowId> rows = List().RowIds();
    for (const RowId row : rows) {
        // The name "t12" and host "h12" both leave "12" once their first character is dropped, so
        // each row's two cells came from the same thread.
        EXPECT_EQ(List().GetCellText(row, 0).substr(1),
                  List().GetCellText(row, server_list::kColumnHost).substr(1));
    }

    // Workers of a test pass, a sort from the "loader" and clearing of colours, all at once.
    row_lock::Create();
    finished = 0;
    threads.clear();
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Thread t takes n = t, t+50, t+100 and t+150 (thread 3 takes 3, 53, 103 and 153), so
            // each of the 200 rows gets exactly one worker.
            for (int n = t; n < kThreads * 4; n += kThreads) {
                Worker(List(), rows[static_cast<size_t>(n)], n);
            }
            ++finished;
        });
    }
    // This extra thread is why the wait below counts to kThreads + 1.
    threads.emplace_back([&] {
        SortServerList(List(), 0);  // carried to the UI thread
        List().ClearRowColours();
        ++finished;
    });
    // Header clicks on the UI thread meanwhile: the sorts never wait on each other.
    int clicks = 0;
    // At most 20 header sorts run, cycling through columns 1 to 6 and then 0 as clicks grows,
    // while the workers and the background sort are running.
    ASSERT_TRUE(SpinUntil([&] {
        if (clicks++ < 20) {
            sort_state.SortListByColumn(List(), clicks % 7, SortTypeForColumn(clicks % 7));
        }
        return finished == kThreads + 1;
    }));
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(List().RowCount(), kThreads * 4);
    // Whatever the sorts did meanwhile, every worker's results are in its own row.
    for (size_t n = 0; n < rows.size(); ++n) {
        // Row n was written by Worker with n, so its latency must read "<n>ms" wherever the sorts
        // have moved it.
        EXPECT_EQ(List().GetCellText(rows[n], server_list::kColumnLatency),
                  std::to_string(n) + "ms");
        EXPECT_EQ(List().GetCellText(rows[n], server_list::kColumnStatus),
                  List().GetCellText(rows[n], server_list::kColumnHost));
    }
    List().ClearRowColours();
}

TEST_F(ThreadedListTest, FiveHundredThreadsLeaveTheWindowResponsive) {
    constexpr int kRows = 500;
    List().DeleteAllRows();
    std::vector<RowId> rows;
    for (int n = 0; n < kRows; ++n) {
        rows.push_back(List().InsertRow("r" + std::to_string(n), StatePicture::kNotMeasured));
        List().SetCellText(rows.back(), server_list::kColumnHost, "h" + std::to_string(n));
    }
    row_lock::Create();
    // The UI's heartbeat: the longest gap between 10 ms ticks while the threads write.
    QElapsedTimer clock;
    clock.start();
    // last is reset just before go is set, so the time spent creating 500 threads never counts as
    // a gap.
    qint64 last = 0, longestGap = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - last);
        last = now;
    });
    heartbeat.start(10);

    std::atomic<int> finished{0};
    // Every thread spins on this flag until all 500 exist, so their writes start together.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    threads.reserve(kRows);
    for (int n = 0; n < kRows; ++n) {
        threads.emplace_back([&, n] {
            while (!go) {
                std::this_thread::yield();
            }
            Worker(List(), rows[static_cast<size_t>(n)], n);
            ++finished;
        });
    }
    last = clock.elapsed();
    go = true;
    // The generous timeout of 120000 ms allows for slow builds.
    ASSERT_TRUE(SpinUntil([&] { return finished == kRows; }, 120000));
    for (std::thread& thread : threads) {
        thread.join();
    }
    heartbeat.stop();
    for (int n = 0; n < kRows; ++n) {
        const RowId row = rows[static_cast<size_t>(n)];
        ASSERT_EQ(List().GetCellText(row, server_list::kColumnLatency), std::to_string(n) + "ms");
        // Here, too, the picture follows the even/odd rule, so row 8 must show kAnswered.
        ASSERT_EQ(List().GetStatePicture(row), PictureOfNumber(n));
    }
    // Responsive: the event loop kept turning (generous bound for sanitizer builds).
    EXPECT_LT(longestGap, 1000) << "longest gap between UI ticks: " << longestGap << " ms";
    std::cout << "[ info ] 500 threads: " << clock.elapsed() << " ms, longest UI gap " << longestGap
              << " ms\n";
    List().ClearRowColours();
}

TEST_F(ThreadedListTest, CallsAfterDetachReturnAtOnce) {
    List().Detach();
    // After Detach, each call from another thread must return its empty value (0 rows,
    // RowId::kNone, "" or StatePicture::kNone) and the sort must return, or else join would never
    // complete.
    std::thread caller([&] {
        EXPECT_EQ(List().RowCount(), 0);
        const RowId row = List().InsertRow("x", StatePicture::kNotMeasured);
        EXPECT_EQ(row, RowId::kNone);
        EXPECT_EQ(List().GetCellText(row, 0), "");
        EXPECT_EQ(List().GetStatePicture(row), StatePicture::kNone);
        SortServerList(List(), 0);
    });
    caller.join();
}

}  // namespace
}  // namespace quillark
