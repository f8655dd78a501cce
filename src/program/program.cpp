/*
 * Runs the application's work on one thread owned by run_: the UI-facing calls mark the tracker
 * busy, post a task and return at once. The tracker counts each queued or running load and pass,
 * so Status and WaitUntilSettled can tell when the work has ended. The loader reports progress
 * through the LoadProgress overrides, which write status_ under status_mutex_. Status copies that
 * snapshot and adds the feed's, the probe's and the last pass's state. The destructor stops run_
 * before any member is destroyed.
 */
#include "program/program.h"

#include <algorithm>

namespace quillark {

// Members are built in their declaration order in the header, not in this list's order; a missing
// samples_per_region makes the history bound follow the chosen interval, starting from
// HistoryBound::kSamplesBeforeAnInterval.
Program::Program(const Endpoints& endpoints, std::optional<std::size_t> samples_per_region,
                 const ProbeSettings& probe)
    : probe_settings_(probe),
      plan_(probe.Resolve()),
      probe_description_(probe.Describe(plan_)),
      probe_in_use_(ProbeSettings::InUse(plan_)),
      bound_follows_interval_(!samples_per_region.has_value()),
      history_(samples_per_region.value_or(HistoryBound::kSamplesBeforeAnInterval)),
      feed_(endpoints, status_tables_, &cookies_, run_.Token()),
      source_(feed_),
      pass_(board_, source_, probe_, tracker_, plan_),
      probe_(HostResolver::Limits{}, run_.Token()),
      // The load's own pass leaves the phase to the load, which says when
      // the hosts are located.
      loader_(
          board_, endpoints, probe_, [this](ResolutionQueue& resolved) { pass_.Run(resolved); },
          this, &cookies_, run_.Token()) {
    // The history receives the pass's results as its observer.
    pass_.SetObserver(&history_);
}

Program::~Program() {
    // Before any part goes: the run's thread uses them all.
    run_.Stop();
}

void Program::LoadServerList() {
    // The tracker is marked busy before the task is posted, so Status and WaitUntilSettled count
    // the load while it is still queued.
    tracker_.Started();
    run_.Post([this](const std::stop_token&) {
        loader_.LoadServerList();
        {
            // loaded_ is set under mutex_ before the notify, so WaitUntilSettled's predicate
            // cannot miss it.
            std::lock_guard lock(mutex_);
            loaded_ = true;
        }
        loaded_changed_.notify_all();
        tracker_.Finished();
    });
}

void Program::IntervalChosen(int seconds) {
    // Only with the default bound and a positive interval; std::max keeps the capacity from ever
    // shrinking.
    if (bound_follows_interval_ && seconds > 0) {
        history_.SetCapacity(std::max(history_.Capacity(), HistoryBound::DayAt(seconds)));
    }
}

void Program::StartTestPass() {
    // One waiting pass measures for every request made while it waits.
    if (pass_queued_.exchange(true)) {
        return;
    }
    tracker_.Started();
    run_.Post([this](const std::stop_token& stop) {
        // Cleared as the task starts, so a request arriving during this pass queues a new one.
        pass_queued_ = false;
        // Once a stop is requested the pass is skipped, but Finished still runs to balance the
        // Started call above.
        if (!stop.stop_requested()) {
            ReloadOrRunPass();
        }
        tracker_.Finished();
    });
}

void Program::ReloadOrRunPass() {
    // After a failed catalogue download the board is empty, so the catalogue is read again instead
    // of running a pass.
    if (CatalogueFailedLastTime()) {
        loader_.LoadServerList();  // its own pass follows when it works
    } else {
        RunPass();
    }
}

void Program::RunPass() {
    {
        std::lock_guard lock(status_mutex_);
        // The phase stays kRunningPass after the pass returns; Status reports kIdle once the
        // tracker is idle.
        status_.phase = ProgramStatus::Phase::kRunningPass;
    }
    pass_.Run();
}

ProgramStatus Program::Status() const {
    ProgramStatus status;
    {
        std::lock_guard lock(status_mutex_);
        status = status_;
    }
    // Every queued or running pass, and every probe out, holds the tracker,
    // so a pass is over when it is idle.
    if (status.phase == ProgramStatus::Phase::kRunningPass && tracker_.Running() == 0) {
        status.phase = ProgramStatus::Phase::kIdle;
    }
    status.status_failure = feed_.LastFailure();
    status.status_health = feed_.Health();
    // The echo permission problem is reported only when the passes send ICMP echoes.
    if (plan_.method == ProbeMethod::kIcmpEcho) {
        status.icmp_problem = SystemNetworkProbe::EchoPermissionProblem();
    }
    status.probe = probe_description_;
    status.probe_in_use = probe_in_use_;
    status.probe_method = plan_.method;
    status.probe_chosen_automatically = probe_settings_.choice() == ProbeSettings::Choice::kAuto;
    DescribeMeasureProblems(pass_.LastPassProblems(), status);
    return status;
}

void Program::DescribeMeasureProblems(const PassProblems& problems, ProgramStatus& status) {
    // nothing_measured is set only once the pass has finished, never while it runs.
    status.nothing_measured = problems.Finished() && problems.NothingMeasured();
    // When every region was measured, measure_problem keeps its default empty value.
    if (problems.not_measured == 0) {
        return;
    }
    status.measure_problem = std::to_string(problems.not_measured) + " 个区无法测速 (共 " +
                             std::to_string(problems.regions) + " 个): " + problems.first_region +
                             " " + problems.first_reason;
}

bool Program::CatalogueFailedLastTime() const {
    std::lock_guard lock(status_mutex_);
    return status_.catalogue_failed;
}

void Program::DownloadingCatalogue() {
    std::lock_guard lock(status_mutex_);
    status_.phase = ProgramStatus::Phase::kDownloadingCatalogue;
    status_.hosts_located = 0;
    status_.hosts_to_locate = 0;
}

void Program::CatalogueFailed(const std::string& reason) {
    std::lock_guard lock(status_mutex_);
    // The flag set here makes the next StartTestPass reload the catalogue.
    status_.phase = ProgramStatus::Phase::kIdle;
    status_.catalogue_failed = true;
    status_.catalogue_failure = reason;
    status_.catalogue_health.Record(false, std::chrono::system_clock::now());
}

void Program::CatalogueRead() {
    std::lock_guard lock(status_mutex_);
    status_.catalogue_health.Record(true, std::chrono::system_clock::now());
}

void Program::LocatingHosts(int located, int total) {
    std::lock_guard lock(status_mutex_);
    status_.phase = ProgramStatus::Phase::kLocatingHosts;
    status_.hosts_located = located;
    status_.hosts_to_locate = total;
    // Locating hosts means the catalogue was read, so an earlier failure is cleared.
    status_.catalogue_failed = false;
    status_.catalogue_failure.clear();
}

void Program::LocationsLookedUp(const std::string& failure, int located) {
    std::lock_guard lock(status_mutex_);
    // The load's first pass has been measuring meanwhile; it is over once
    // nothing is left running.
    status_.phase = ProgramStatus::Phase::kRunningPass;
    status_.location_failure = failure;
    // A lookup with no failure that located no host is still recorded as down; e.g. an empty
    // failure with located 0 records false.
    status_.location_health.Record(failure.empty() && located > 0,
                                   std::chrono::system_clock::now());
}

bool Program::WaitUntilSettled(std::chrono::milliseconds timeout) {
    // One deadline covers both waits, so the total never exceeds timeout.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    {
        std::unique_lock lock(mutex_);
        // The predicate also covers a load that had already finished and any spurious wakeup.
        if (!loaded_changed_.wait_until(lock, deadline, [this] { return loaded_; })) {
            return false;
        }
    }
    // The time left is clamped at zero, so WaitIdle never receives a negative timeout.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return tracker_.WaitIdle(std::max(left, std::chrono::milliseconds(0)));
}

}  // namespace quillark
