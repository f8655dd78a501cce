#pragma once

// Doubles and helpers shared by the window tests.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "board/region_board.h"
#include "history/session_history.h"
#include "platform/sys/process_launcher.h"
#include "program/application_actions.h"

namespace quillark::testing_support {

// Records the window's calls. Lives for the whole test run: the loader
// thread the window starts is detached.
class RecordingActions : public ApplicationActions {
  public:
    void LoadServerList() override {
        std::lock_guard guard(lock_);
        ++loads_;
        changed_.notify_all();
    }
    void StartTestPass() override {
        std::lock_guard guard(lock_);
        ++passes_;
    }
    void IntervalChosen(int seconds) override {
        std::lock_guard guard(lock_);
        intervals_.push_back(seconds);
    }
    int Loads() {
        std::lock_guard guard(lock_);
        return loads_;
    }
    // Every interval chosen so far, in order.
    std::vector<int> Intervals() {
        std::lock_guard guard(lock_);
        return intervals_;
    }
    int Passes() {
        std::lock_guard guard(lock_);
        return passes_;
    }
    bool WaitForLoads(int count, int milliseconds) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                 [&] { return loads_ >= count; });
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    int loads_ = 0;
    int passes_ = 0;
    std::vector<int> intervals_;
};

inline RecordingActions& SharedActions() {
    static auto* actions = new RecordingActions;
    return *actions;
}

// Recording actions with a session history of their own, as the program has.
class HistoryActions : public RecordingActions {
  public:
    SessionHistory* SessionHistoryOrNull() override { return &history; }
    SessionHistory history;
};

// Lives for the whole test run, like SharedActions().
inline HistoryActions& SharedHistoryActions() {
    static auto* actions = new HistoryActions;
    return *actions;
}

// Starts nothing; records every argv.
class RecordingLauncher : public ProcessLauncher {
  public:
    std::set<std::string> programs{"ping", "traceroute", "xterm", "xdg-open", "sh"};
    std::vector<std::vector<std::string>> started;

    bool Start(const std::vector<std::string>& argv) override {
        started.push_back(argv);
        return true;
    }
    std::string FindProgram(const std::string& name) const override {
        return programs.count(name) ? "/usr/bin/" + name : std::string();
    }
    std::string GetEnvironment(const std::string&) const override { return {}; }
};

// Processes events until `done` or the timeout; false on timeout.
template <typename Predicate>
bool SpinUntil(Predicate done, int milliseconds = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Picks item `index` of a combo box as a user does: opens its list, moves to
// the item and presses Enter, so the box emits what it emits for a user
// (`activated`, also when the item was already chosen).
inline void ChooseInComboBox(QComboBox* combo, int index) {
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    SpinUntil([&] { return list->isVisible(); }, 2000);
    list->setCurrentIndex(list->model()->index(index, 0));
    QTest::keyClick(list, Qt::Key_Return);
    SpinUntil([&] { return !list->isVisible(); }, 2000);
}

// Counts the pixels of `rect` whose colour is within `tolerance` of `colour`.
inline int PixelsNear(const QImage& image, const QRect& rect, const QColor& colour,
                      int tolerance = 40) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) <= tolerance &&
                std::abs(pixel.green() - colour.green()) <= tolerance &&
                std::abs(pixel.blue() - colour.blue()) <= tolerance) {
                ++count;
            }
        }
    }
    return count;
}

// A shown main window over a board of its own, with a recording launcher.
class ShownWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window = std::make_unique<MainWindow>(SharedActions(), board, launcher);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ServerListModel& Model() { return *window->ListModel(); }
    // Loads the board with `entries` and shows it at once.
    std::vector<RowId> Load(const std::vector<RegionBoard::Entry>& entries) {
        const std::vector<RowId> ids = board.Reset(entries);
        Model().Refresh();
        return ids;
    }
    // A cell's text as the list shows it, UTF-8.
    std::string Shown(int position, int column) {
        return Model().index(position, column).data().toString().toStdString();
    }
    std::vector<std::string> ShownColumn(int column) {
        std::vector<std::string> texts;
        for (int position = 0; position < Model().rowCount(); ++position) {
            texts.push_back(Shown(position, column));
        }
        return texts;
    }

    RecordingLauncher launcher;
    RegionBoard board;  // outlives the window
    std::unique_ptr<MainWindow> window;
};

#ifdef QUILLARK_ARTIFACT_DIR
inline QString ArtifactPath(const QString& name) {
    QDir().mkpath(QUILLARK_ARTIFACT_DIR);
    return QString(QUILLARK_ARTIFACT_DIR) + "/" + name;
}
#endif

}  // namespace quillark::testing_support
