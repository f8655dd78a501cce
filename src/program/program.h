#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "board/region_board.h"
#include "catalogue/endpoints.h"
#include "catalogue/load_progress.h"
#include "catalogue/region_status_feed.h"
#include "catalogue/server_list_loader.h"
#include "history/history_bound.h"
#include "history/session_history.h"
#include "http/shared_cookies.h"
#include "latency/probe_settings.h"
#include "latency/test_pass.h"
#include "latency/worker_tracker.h"
#include "platform/net/system_network_probe.h"
#include "program/application_actions.h"
#include "program/program_status.h"

namespace quillark {

// The program's parts wired together over one region board, shared by the
// window and the headless front end: the board, the loader, the region-status
// feed with its tables, the cookies its web requests share, the test pass, the
// network probe and the session history. The front
// ends read the board's snapshots and the history; nothing here waits for them.
class Program : public ApplicationActions, private LoadProgress {
  public:
    // Each region's history keeps up to `samples_per_region` samples (grown
    // as they arrive; 0 for a front end that never shows samples), or by
    // default a day of samples at the interval the user chooses. The passes
    // measure as `probe` asks, `auto` decided once, here.
    explicit Program(const Endpoints& endpoints,
                     std::optional<std::size_t> samples_per_region = std::nullopt,
                     const ProbeSettings& probe = {});

    // Fills the board from the catalogue, sorts it and starts the first test
    // pass, on the calling thread (the window calls it on a thread of its own).
    void LoadServerList() override;
    // A pass for the button or the timer. It runs on a short-lived thread of
    // its own, so the status requests never block the calling (UI) thread.
    // While the board is empty because the catalogue could not be read, it
    // reads the catalogue again first (and the pass follows only if that works).
    void StartTestPass() override;

    // With the default bound, the history keeps a day of samples at the new
    // interval from now on, never fewer than before: what it holds stays.
    void IntervalChosen(int seconds) override;

    // What the program is doing and what went wrong; any thread may ask.
    ProgramStatus Status() const override;

    // The regions; front ends read its snapshots.
    RegionBoard& Board() { return board_; }
    const RegionBoard& Board() const { return board_; }

    // The status tables of the latest fetch; empty until the first.
    const StatusTableStore& StatusTables() const { return status_tables_; }

    // Every region's samples and statistics over this run.
    SessionHistory& History() { return history_; }
    SessionHistory* SessionHistoryOrNull() override { return &history_; }

    // Waits until the loader has run and every thread of the test passes has
    // ended; false when `timeout` ran out first.
    bool WaitUntilSettled(std::chrono::milliseconds timeout);
    // Threads of the test passes (and the loader) still running.
    int RunningThreads() const { return tracker_.Running(); }
    // How the passes measure.
    const ProbePlan& Plan() const { return plan_; }

  private:
    // The feed as the test pass sees it. A fetch made for the first pass
    // while the loader located the hosts stands in for that pass's own.
    class FeedSource : public RegionStatusSource {
      public:
        explicit FeedSource(RegionStatusFeed& feed) : feed_(feed) {}
        void FetchAhead() {
            feed_.FetchRegionStatus();
            fetched_ahead_ = true;
        }
        bool FetchRegionStatus() override {
            return fetched_ahead_.exchange(false) || feed_.FetchRegionStatus();
        }
        std::string LookupRegionStatus(const std::string& name) const override {
            return feed_.LookupRegionStatus(name);
        }

      private:
        RegionStatusFeed& feed_;
        std::atomic<bool> fetched_ahead_{false};
    };

    // LoadProgress: the loader's reports become the status.
    void DownloadingCatalogue() override;
    void CatalogueFailed(const std::string& reason) override;
    void CatalogueRead() override;
    void LocatingHosts(int located, int total) override;
    void LocationsLookedUp(const std::string& failure, int located) override;

    static void DescribeMeasureProblems(const PassProblems& problems, ProgramStatus& status);
    void RunPass();
    void ReloadOrRunPass();
    bool CatalogueFailedLastTime() const;

    const ProbeSettings probe_settings_;
    const ProbePlan plan_;
    // What the front ends say of the probe, made once.
    const std::string probe_description_;
    const std::string probe_in_use_;
    RegionBoard board_;
    // Whether the history's bound follows the interval chosen.
    const bool bound_follows_interval_;
    SessionHistory history_;
    // Before the feed and the loader, whose requests use them.
    SharedCookies cookies_;
    StatusTableStore status_tables_;
    RegionStatusFeed feed_;
    FeedSource source_;
    WorkerTracker tracker_;
    TestPass pass_;
    // After the pass it serves: its thread, which calls into the pass, ends
    // before the pass goes.
    SystemNetworkProbe probe_;
    ServerListLoader loader_;

    // Held while the loader runs: a reload never overlaps another load.
    std::mutex load_mutex_;

    std::mutex mutex_;
    std::condition_variable loaded_changed_;
    bool loaded_ = false;

    mutable std::mutex status_mutex_;
    ProgramStatus status_;
};

}  // namespace quillark
