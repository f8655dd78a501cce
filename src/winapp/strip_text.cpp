#include "winapp/strip_text.h"

namespace quillark {

std::string StripText::PhaseText(const ProgramStatus& status) {
    switch (status.phase) {
        case ProgramStatus::Phase::kStarting:
            return "正在启动…";
        case ProgramStatus::Phase::kDownloadingCatalogue:
            return "正在下载服务器列表…";
        case ProgramStatus::Phase::kLocatingHosts:
            return "正在查询服务器位置 " + std::to_string(status.hosts_located) + "/" +
                   std::to_string(status.hosts_to_locate);
        case ProgramStatus::Phase::kRunningPass:
            return status.probe_in_use.empty() ? "正在测速…"
                                               : "正在测速… (" + status.probe_in_use + ")";
        case ProgramStatus::Phase::kIdle:
            break;
    }
    // TCP connects stand in for echoes: say so, and why, while nothing else
    // needs saying.
    return status.probe_method == ProbeMethod::kTcpConnect ? status.probe : std::string();
}

StripText StripText::Of(const ProgramStatus& status) {
    std::string failures;
    for (const std::string* failure :
         {&status.catalogue_failure, &status.status_failure, &status.location_failure}) {
        if (failure->empty() ||
            (failure == &status.catalogue_failure && !status.catalogue_failed)) {
            continue;
        }
        failures += (failures.empty() ? "" : "；") + *failure;
    }
    if (!failures.empty()) {
        // The next pass (the button) reads the catalogue and the status again;
        // locations are looked up when the catalogue is loaded.
        const bool retry_helps = status.catalogue_failed || !status.status_failure.empty();
        return {failures + (retry_helps ? " — 点击“手动测速”重试" : ""), true};
    }
    if (!status.icmp_problem.empty()) {
        return {status.icmp_problem, true};
    }
    if (!status.measure_problem.empty()) {
        // A few regions without an address are the regions' trouble, shown
        // plainly; a problem is a pass that could measure nothing at all.
        return {status.measure_problem, status.nothing_measured};
    }
    return {PhaseText(status), false};
}

}  // namespace quillark
