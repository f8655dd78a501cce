#include "latency/test_pass.h"

#include <system_error>
#include <thread>

#include "platform/text_codec.h"

namespace quillark {

void TestPass::StartTestPass() {
    board_.ClearColours();
    if (status_.FetchRegionStatus()) {
        if (observer_ != nullptr) {
            observer_->PassStarted();
        }
        for (const RowId row : board_.Ids()) {
            StartDetached([this, row] { PingWorker(row); });
        }
    }
}

void TestPass::PingWorker(RowId row) {
    const std::shared_ptr<const Region> region = board_.Find(row);
    if (region == nullptr) {
        return;  // the list was loaded again meanwhile
    }
    const std::string address = probe_.ResolveHost(region->host);
    board_.SetAddress(row, address);
    board_.StartEcho(row);
    const std::string status = CapLabel(status_.LookupRegionStatus(region->region_name));
    board_.SetState(row, status);
    const auto sent = std::chrono::system_clock::now();
    // The history keeps its labels as GBK.
    const std::string status_gbk = TextCodec::Utf8ToGbk(status);
    if (observer_ != nullptr) {
        observer_->StateShown(row, status_gbk, sent);
    }
    const int ms = probe_.EchoOnce(address, echo_timeout_ms_);
    if (observer_ != nullptr) {
        observer_->Measured(row, LatencySample{sent, ms, status_gbk});
    }
    board_.SetEchoResult(
        row, ms < 0 ? std::nullopt : std::optional(std::chrono::microseconds(ms) * 1000));
    board_.ShowStateColour(row);
}

void TestPass::StartDetached(std::function<void()> body) {
    tracker_.Started();
    try {
        std::thread([this, body = std::move(body)] {
            body();
            tracker_.Finished();
        }).detach();
    } catch (const std::system_error&) {
        tracker_.Finished();
    }
}

}  // namespace quillark
