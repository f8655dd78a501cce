/*
 * Runs one test pass over the board's rows on a detached thread, resolving every row's host. As
 * each host resolves, the pass writes the row's address and state and starts one echo, whose
 * handler writes the result. A shared Tally counts the rows that end, whether by a result, by a
 * failure to send or because the region is gone, and the call that brings the count to the pass's
 * total triggers PassEnded. The tracker is told of each thread and each echo in flight.
 */
#include "latency/test_pass.h"

#include <system_error>
#include <thread>
#include <vector>

#include "board/advertised_state.h"
#include "platform/text_codec.h"

namespace quillark {

// One pass's count of regions ended and regions that could not be measured.
class TestPass::Tally {
  public:
    explicit Tally(int regions) { problems_.regions = regions; }

    // Each gives true for the pass's last region.
    bool Ended() {
        std::lock_guard lock(mutex_);
        // True only for the call that brings the count to the total, for example the third of
        // three.
        return ++problems_.ended == problems_.regions;
    }
    bool NotMeasured(const std::string& region, const std::string& reason) {
        std::lock_guard lock(mutex_);
        // Post-increment: only the first failure of the pass records its region and reason.
        if (problems_.not_measured++ == 0) {
            problems_.first_region = region;
            problems_.first_reason = reason;
        }
        return ++problems_.ended == problems_.regions;
    }
    PassProblems Problems() const {
        std::lock_guard lock(mutex_);
        return problems_;
    }

  private:
    mutable std::mutex mutex_;
    PassProblems problems_;
};

void TestPass::StartTestPass() {
    board_.ClearColours();
    // The colours are cleared even when the states cannot be read; then no pass starts and latest_
    // still holds the previous pass.
    if (!status_.FetchRegionStatus()) {
        return;
    }
    if (observer_ != nullptr) {
        observer_->PassStarted();
    }
    const std::vector<RowId> rows = board_.Ids();
    auto tally = std::make_shared<Tally>(static_cast<int>(rows.size()));
    {
        std::lock_guard lock(latest_mutex_);
        // Replaced before any row is measured, so LastPassProblems reports this pass's counts as
        // they grow.
        latest_ = tally;
    }
    if (rows.empty()) {
        PassEnded();
        return;
    }
    // `rows` and the tally are captured by value, which keeps the tally alive while the thread
    // runs.
    StartDetached([this, rows, tally] { MeasureRows(rows, tally); });
}

PassProblems TestPass::LastPassProblems() const {
    std::lock_guard lock(latest_mutex_);
    return latest_ ? latest_->Problems() : PassProblems{};
}

void TestPass::MeasureRows(const std::vector<RowId>& rows, const std::shared_ptr<Tally>& tally) {
    std::vector<std::string> hosts;
    hosts.reserve(rows.size());
    for (const RowId row : rows) {
        const std::shared_ptr<const Region> region = board_.Find(row);
        // A region gone since (the list was loaded again) has an empty host:
        // it fails without a query, and its writes find no region.
        hosts.push_back(region != nullptr ? region->host : std::string());
    }
    // The callback's index points into `hosts`, which was built in the order of `rows`, so rows[i]
    // is the row of that host.
    probe_.ResolveHosts(hosts, [&](std::size_t i, const HostResolution& resolution) {
        StartEcho(rows[i], resolution, tally);
    });
}

void TestPass::StartEcho(RowId row, const HostResolution& resolution,
                         const std::shared_ptr<Tally>& tally) {
    const std::shared_ptr<const Region> region = board_.Find(row);
    if (region == nullptr) {
        // The list was loaded again meanwhile.
        if (tally->Ended()) {
            // A vanished row still counts as ended; without that the pass could not reach its
            // total.
            PassEnded();
        }
        return;
    }
    board_.SetAddress(row, resolution.address);
    board_.StartEcho(row);
    const std::string status = CapLabel(status_.LookupRegionStatus(region->region_name));
    board_.SetState(row, status);
    // Taken once and shared by the state report and every sample written for this row.
    const auto sent = std::chrono::system_clock::now();
    if (observer_ != nullptr) {
        observer_->StateShown(row, status, sent);
    }
    // An unresolved row sends nothing and takes no tracker slot; it is written as unanswered and
    // counted as not measured.
    if (!resolution.Resolved()) {
        LatencySample sample{sent, -1, status, false};
        sample.unresolved = true;
        NotMeasured(row, sample, resolution.Reason(), *tally);
        return;
    }
    tracker_.Started();
    NetworkProbe::EchoHandlers handlers;
    handlers.sent = [this, row] {
        if (observer_ != nullptr) {
            observer_->EchoSent(row);
        }
    };
    // The handler holds its own copy of the tally, so the count lives on after this call until the
    // echo ends.
    handlers.done = [this, row, status, sent, tally](const EchoResult& result) {
        const bool answered = result.outcome == EchoOutcome::kAnswered;
        // Whole milliseconds, rounded down: 0.4 ms is "0ms", 40.7 ms is "40ms".
        const int rtt_ms =
            answered
                ? static_cast<int>(
                      std::chrono::duration_cast<std::chrono::milliseconds>(result.rtt).count())
                : -1;
        // An echo that never left is counted as a problem rather than a silent host; NotMeasured
        // also counts it as ended.
        if (result.outcome == EchoOutcome::kNotSent) {
            NotMeasured(row, LatencySample{sent, -1, status, false}, result.Reason(), *tally);
        } else {
            if (observer_ != nullptr) {
                observer_->Measured(row, LatencySample{sent, rtt_ms, status, true,
                                                       answered ? result.rtt.count() : -1});
            }
            WriteResult(row, answered ? std::optional(result.rtt) : std::nullopt);
            if (tally->Ended()) {
                PassEnded();
            }
        }
        // Matches the Started above on every outcome.
        tracker_.Finished();
    };
    probe_.StartEcho(resolution.address, std::chrono::milliseconds(echo_timeout_ms_),
                     std::move(handlers));
}

void TestPass::NotMeasured(RowId row, const LatencySample& sample, const std::string& reason,
                           Tally& tally) {
    if (observer_ != nullptr) {
        observer_->Measured(row, sample);
    }
    WriteResult(row, std::nullopt);
    // A region gone since gives an empty name, yet the row is still counted.
    const std::shared_ptr<const Region> region = board_.Find(row);
    // The reasons and the strip's texts are GBK.
    if (tally.NotMeasured(region != nullptr ? TextCodec::Utf8ToGbk(region->display_name) : "",
                          reason)) {
        PassEnded();
    }
}

void TestPass::PassEnded() {
    if (observer_ != nullptr) {
        observer_->PassEnded(std::chrono::system_clock::now());
    }
}

void TestPass::WriteResult(RowId row, std::optional<std::chrono::microseconds> rtt) {
    board_.SetEchoResult(row, rtt);
    // The state colour is shown only once the result is in, after ClearColours emptied it at the
    // start.
    board_.ShowStateColour(row);
}

void TestPass::StartDetached(const std::function<void()>& body) {
    tracker_.Started();
    try {
        std::thread([this, body] {
            body();
            tracker_.Finished();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: measure on this one rather than skip the pass.
        body();
        // The Started above is matched here too, so the tracker's count stays balanced without a
        // thread.
        tracker_.Finished();
    }
}

}  // namespace quillark
