#include "latency/test_pass.h"

#include <system_error>
#include <thread>

#include "latency/row_lock.h"
#include "listview/server_list_columns.h"

namespace quillark {
using namespace server_list;

void TestPass::StartTestPass() {
    list_.ClearRowColours();
    if (status_.FetchRegionStatus()) {
        if (observer_ != nullptr) {
            observer_->PassStarted();
        }
        StartDetached([this] { StartPingWorkers(); });
    }
}

void TestPass::StartPingWorkers() {
    for (const RowId row : list_.RowIds()) {
        StartDetached([this, row] { PingWorker(row); });
    }
}

void TestPass::PingWorker(RowId row) {
    const std::string host = list_.GetCellText(row, kColumnHost);
    const std::string address = probe_.ResolveHost(host);
    list_.SetCellText(row, kColumnAddress, address);
    list_.SetCellText(row, kColumnLatency, "Scaning...");
    const std::string status = status_.LookupRegionStatus(list_.GetCellText(row, kColumnRegion));
    list_.SetCellText(row, kColumnStatus, status);
    const auto sent = std::chrono::system_clock::now();
    if (observer_ != nullptr) {
        observer_->StateShown(row, status, sent);
    }
    const int ms = probe_.EchoOnce(address, echo_timeout_ms_);
    if (observer_ != nullptr) {
        observer_->Measured(row, LatencySample{sent, ms, status});
    }
    {
        row_lock::Guard guard;
        if (ms == -1) {
            list_.SetCellText(row, kColumnLatency, "...");
            list_.SetStatePicture(row, StatePicture::kNoAnswer);
        } else {
            list_.SetCellText(row, kColumnLatency, std::to_string(ms) + "ms");
            list_.SetStatePicture(row, StatePicture::kAnswered);
        }
    }
    {
        row_lock::Guard guard;
        list_.SetRowColour(row, status_.StatusColour(status));
    }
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
