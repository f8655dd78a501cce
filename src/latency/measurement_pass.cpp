/*
 * Runs one latency pass over the board's regions. Begin fetches region status, announces the pass
 * and makes a Tally that becomes latest_. Each resolved region then goes to StartProbes, which
 * shows its address and state and starts plan_.count probes. Every probe's done handler reaches
 * ProbeEnded, which gathers results in the region's RegionRound and, at the region's last probe,
 * writes the median or a not-measured result. The Tally counts ended regions, so the observer's
 * PassEnded comes when the last region ends. Both helpers lock their state because probe handlers
 * update them, and the handlers hold them by shared_ptr.
 */
#include "latency/measurement_pass.h"

#include <algorithm>
#include <vector>

#include "board/advertised_state.h"

namespace quillark {

// One pass's count of regions ended and regions that could not be measured.
class MeasurementPass::Tally {
  public:
    explicit Tally(int regions) { problems_.regions = regions; }

    // Each gives true for the pass's last region.
    bool Ended() {
        std::lock_guard lock(mutex_);
        // True only on the call that reaches the region count; with 3 regions, the third call.
        return ++problems_.ended == problems_.regions;
    }
    bool NotMeasured(const std::string& region, const std::string& reason) {
        std::lock_guard lock(mutex_);
        // Only the first region that could not be measured is named; later ones are just counted.
        // This also counts the region as ended, so a region goes through either this or Ended,
        // never both.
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

// One region's probes of one pass: what they gave so far.
class MeasurementPass::RegionRound {
  public:
    explicit RegionRound(int count) : left_(count) {}

    // Counts one ended probe; true for the region's last.
    bool Add(const EchoResult& result) {
        std::lock_guard lock(mutex_);
        // An answer keeps its round-trip time, a probe not sent keeps only the first reason, and
        // every other outcome counts as lost.
        if (result.outcome == EchoOutcome::kAnswered) {
            answered_.push_back(result.rtt);
        } else if (result.outcome == EchoOutcome::kNotSent) {
            if (reason_.empty()) {
                reason_ = result.Reason();
            }
        } else {
            ++lost_;
        }
        return --left_ == 0;
    }
    // The median of the answered probes (of an even number, the mean of the
    // middle two); none when no probe was answered.
    std::optional<std::chrono::microseconds> Median() {
        std::lock_guard lock(mutex_);
        if (answered_.empty()) {
            return std::nullopt;
        }
        // Sorts in place. Example: 10, 30, 20 gives 20; 10, 20, 30, 40 gives (20 + 30) / 2 = 25.
        std::sort(answered_.begin(), answered_.end());
        const std::size_t middle = answered_.size() / 2;
        return answered_.size() % 2 == 1 ? answered_[middle]
                                         : (answered_[middle - 1] + answered_[middle]) / 2;
    }
    bool AnyAnswered() {
        std::lock_guard lock(mutex_);
        return !answered_.empty();
    }
    // Why not one probe of the region could be sent; nothing when one was.
    std::optional<std::string> NoneSentBecause() {
        std::lock_guard lock(mutex_);
        // No answers and no losses means that every probe of the region went unsent.
        if (answered_.empty() && lost_ == 0) {
            return reason_;
        }
        return std::nullopt;
    }

  private:
    std::mutex mutex_;
    int left_;
    int lost_ = 0;
    std::vector<std::chrono::microseconds> answered_;
    std::string reason_;
};

void MeasurementPass::Run() {
    board_.ClearColours();
    const std::vector<RowId> rows = board_.Ids();
    // Begin gives no tally when the status fetch fails or the board has no rows.
    if (const std::shared_ptr<Tally> tally = Begin(rows.size())) {
        ResolveAndMeasure(rows, tally);
    }
}

void MeasurementPass::Run(ResolutionQueue& resolved) {
    board_.ClearColours();
    // The tally is sized by the board's current rows, and regions start in the order the queue
    // hands them out until Take gives nothing.
    if (const std::shared_ptr<Tally> tally = Begin(board_.Ids().size())) {
        while (const std::optional<ResolutionQueue::Resolved> next = resolved.Take()) {
            StartProbes(next->row, next->resolution, tally);
        }
    }
}

std::shared_ptr<MeasurementPass::Tally> MeasurementPass::Begin(std::size_t rows) {
    // Without region status there is no pass, and the observer hears nothing.
    if (!status_.FetchRegionStatus()) {
        return nullptr;
    }
    if (observer_ != nullptr) {
        observer_->PassStarted();
    }
    auto tally = std::make_shared<Tally>(static_cast<int>(rows));
    {
        std::lock_guard lock(latest_mutex_);
        // latest_ is replaced even for an empty pass, so LastPassProblems reports the pass just
        // begun.
        latest_ = tally;
    }
    if (rows == 0) {
        PassEnded();
        return nullptr;
    }
    return tally;
}

PassProblems MeasurementPass::LastPassProblems() const {
    std::lock_guard lock(latest_mutex_);
    return latest_ ? latest_->Problems() : PassProblems{};
}

void MeasurementPass::ResolveAndMeasure(const std::vector<RowId>& rows,
                                        const std::shared_ptr<Tally>& tally) {
    std::vector<std::string> hosts;
    hosts.reserve(rows.size());
    for (const RowId row : rows) {
        const std::shared_ptr<const Region> region = board_.Find(row);
        // A region gone since (the list was loaded again) has an empty host:
        // it fails without a query, and its writes find no region.
        hosts.push_back(region != nullptr ? region->host : std::string());
    }
    probe_.ResolveHosts(hosts, [&](std::size_t i, const HostResolution& resolution) {
        // The callback's index maps the resolution back to its row in `rows`.
        StartProbes(rows[i], resolution, tally);
    });
}

void MeasurementPass::StartProbes(RowId row, const HostResolution& resolution,
                                  const std::shared_ptr<Tally>& tally) {
    const std::shared_ptr<const Region> region = board_.Find(row);
    // Counting a vanished region as ended keeps the tally able to reach its total, but it writes
    // no result.
    if (region == nullptr) {
        // The list was loaded again meanwhile.
        if (tally->Ended()) {
            PassEnded();
        }
        return;
    }
    board_.SetAddress(row, resolution.address);
    board_.StartEcho(row);
    const std::string status = CapLabel(status_.LookupRegionStatus(region->region_name));
    board_.SetState(row, status);
    const auto started = std::chrono::system_clock::now();
    if (observer_ != nullptr) {
        observer_->StateShown(row, status, started);
    }
    // At least one probe is planned even when plan_.count is 0 or negative.
    const int count = std::max(plan_.count, 1);
    if (!resolution.Resolved()) {
        // Every planned probe counts as not sent, so sent plus not sent is
        // always the passes times the count.
        LatencySample sample{started, -1, status, false};
        sample.unresolved = true;
        for (int i = 0; observer_ != nullptr && i < count; ++i) {
            observer_->Measured(row, sample);
        }
        NotMeasured(row, resolution.Reason(), *tally);
        return;
    }
    auto round = std::make_shared<RegionRound>(count);
    for (int i = 0; i < count; ++i) {
        const ProbeRequest request = plan_.Request(i);
        // Each sample is stamped with the planned send time, the start plus the request's delay.
        const auto sent = started + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                        request.delay);
        tracker_.Started();
        NetworkProbe::EchoHandlers handlers;
        handlers.sent = [this, row] {
            if (observer_ != nullptr) {
                observer_->EchoSent(row);
            }
        };
        // The handler holds `round` and `tally` by shared_ptr, so they outlive this call until the
        // last probe ends.
        handlers.done = [this, row, status, sent, round, tally](const EchoResult& result) {
            const bool answered = result.outcome == EchoOutcome::kAnswered;
            // Whole milliseconds, rounded down: 0.4 ms is "0ms", 40.7 ms is "40ms".
            const int rtt_ms =
                answered
                    ? static_cast<int>(
                          std::chrono::duration_cast<std::chrono::milliseconds>(result.rtt).count())
                    : -1;
            ProbeEnded(row, result,
                       LatencySample{sent, rtt_ms, status, result.outcome != EchoOutcome::kNotSent,
                                     answered ? result.rtt.count() : -1},
                       *round, *tally);
            tracker_.Finished();
        };
        probe_.StartProbe(resolution.address, request, std::move(handlers));
    }
}

void MeasurementPass::ProbeEnded(RowId row, const EchoResult& result, LatencySample sample,
                                 RegionRound& round, Tally& tally) {
    const bool last = round.Add(result);
    // A lone probe keeps the defaults, ends_pass true and no pass_answered, and tells by its own
    // answer.
    if (plan_.count > 1) {
        sample.ends_pass = last;
        if (last) {
            sample.pass_answered = round.AnyAnswered();
        }
    }
    if (observer_ != nullptr) {
        observer_->Measured(row, sample);
    }
    if (!last) {
        return;
    }
    // Some lost and none answered is not this case: the median is then empty and the region still
    // ends through Ended.
    if (const std::optional<std::string> reason = round.NoneSentBecause()) {
        NotMeasured(row, *reason, tally);
        return;
    }
    WriteResult(row, round.Median());
    if (tally.Ended()) {
        PassEnded();
    }
}

void MeasurementPass::NotMeasured(RowId row, const std::string& reason, Tally& tally) {
    WriteResult(row, std::nullopt);
    const std::shared_ptr<const Region> region = board_.Find(row);
    // A region removed meanwhile is recorded with an empty name.
    if (tally.NotMeasured(region != nullptr ? region->display_name : "", reason)) {
        PassEnded();
    }
}

void MeasurementPass::PassEnded() {
    if (observer_ != nullptr) {
        observer_->PassEnded(std::chrono::system_clock::now());
    }
}

void MeasurementPass::WriteResult(RowId row, std::optional<std::chrono::microseconds> rtt) {
    board_.SetEchoResult(row, rtt);
    board_.ShowStateColour(row);
}

}  // namespace quillark
