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
#include "latency/measurement_pass.h"
#include "latency/probe_settings.h"
#include "latency/worker_tracker.h"
#include "platform/net/system_network_probe.h"
#include "program/application_actions.h"
#include "program/program_status.h"
#include "program/run_owner.h"

namespace quillark {

// The program's parts wired together over one region board, shared by the
// window and the headless front end: the board, the loader, the region-status
// feed with its tables, the cookies its web requests share, the measurement
// pass, the network probe and the session history. The front
// ends read the board's snapshots and the history; nothing here waits for them.
//
// Every thread of the run (the run's own, the request pools', the prober's)
// ends with the Program: its destructor stops them through the run owner's
// stop request, which aborts requests and name queries under way, and joins
// them, so a front end may destroy it at any moment.
class Program : public ApplicationActions, private LoadProgress {
  public:
    // Each region's history keeps up to `samples_per_region` samples (grown
    // as they arrive; 0 for a front end that never shows samples), or by
    // default a day of samples at the interval the user chooses. The passes
    // measure as `probe` asks, `auto` decided once, here.
    explicit Program(const Endpoints& endpoints,
                     std::optional<std::size_t> samples_per_region = std::nullopt,
                     const ProbeSettings& probe = {});
    ~Program() override;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Fills the board from the catalogue, sorts it and starts the first test
    // pass, on the run's thread; returns at once.
    void LoadServerList() override;
    // A pass for the button or the timer, on the run's thread after the work
    // queued before it, so the status requests never block the calling (UI)
    // thread. A pass asked for while another waits its turn joins that one.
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
    // Loads and passes queued or running, and probes still out.
    int RunningThreads() const { return tracker_.Running(); }
    // Threads started over the run for its own work and its requests (the
    // prober's two and the two each catalogue load starts aside): they do not
    // grow with the passes.
    int ThreadsStarted() const {
        return run_.ThreadsStarted() + feed_.RequestThreadsStarted() +
               loader_.RequestThreadsStarted();
    }
    // How the passes measure.
    const ProbePlan& Plan() const { return plan_; }

  private:
    // The feed as the test pass sees it.
    class FeedSource : public RegionStatusSource {
      public:
        explicit FeedSource(RegionStatusFeed& feed) : feed_(feed) {}
        bool FetchRegionStatus() override { return feed_.FetchRegionStatus(); }
        std::string LookupRegionStatus(const std::string& name) const override {
            return feed_.LookupRegionStatus(name);
        }

      private:
        RegionStatusFeed& feed_;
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

    // First: the parts below are made with its stop request.
    RunOwner run_;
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
    MeasurementPass pass_;
    // After the pass it serves: its thread, which calls into the pass, ends
    // before the pass goes.
    SystemNetworkProbe probe_;
    ServerListLoader loader_;

    // A pass is queued and has not started yet.
    std::atomic<bool> pass_queued_{false};

    std::mutex mutex_;
    std::condition_variable loaded_changed_;
    bool loaded_ = false;

    mutable std::mutex status_mutex_;
    ProgramStatus status_;
};

}  // namespace quillark
