/*
 * After a pass, counts the board's rows, resolved addresses, failed locations, answered echoes and
 * unknown states. It then turns those counts and the program's status into findings: whether any
 * source failed, and a message for each failure the status does not already name.
 */
#include "cli/source_check.h"

namespace quillark {

SourceCheck::Findings SourceCheck::Check(const BoardSnapshot& board, const ProgramStatus& status,
                                         const StatusTables& tables,
                                         const ResolvedEndpoints& endpoints) {
    // The text a region's location holds when its lookup found nothing; it is compared only on
    // rows whose address resolved.
    constexpr std::string_view kFailedLocation = "获取地理位置失败!";
    int rows = 0;
    int resolved = 0;
    int failed_locations = 0;
    int answered = 0;
    int unknown_states = 0;
    for (const auto& region : board.regions) {
        ++rows;
        unknown_states += region->state == AdvertisedState::kUnknown ? 1 : 0;
        if (!region->address.empty()) {
            ++resolved;
            failed_locations += region->location == kFailedLocation ? 1 : 0;
        }
        answered += region->outcome == LatencyState::kAnswered ? 1 : 0;
    }
    Findings findings;
    // An empty board gives findings with failed false and no messages.
    if (rows == 0) {
        return findings;  // the catalogue's failure says it all
    }
    findings.failed = !status.status_failure.empty() || !status.location_failure.empty();
    // The two status messages exclude each other, since unusable tables already explain unknown
    // states. Example: 10 rows, all unknown, usable tables and no status failure give the second
    // message.
    if (status.status_failure.empty() && !tables.Usable()) {
        findings.unreported.push_back("the status service at " + endpoints.status_base +
                                      " gave no usable answer (states show as 未知状态): check "
                                      "what it serves, or choose another with --status-url");
    } else if (status.status_failure.empty() && unknown_states == rows) {
        findings.unreported.push_back(
            "the status service at " + endpoints.status_base +
            " names no region of the catalogue (every state is 未知状态): "
            "check that both come from the same service, or choose "
            "another with --status-url");
    }
    // Needs at least one resolved address, so a board where nothing resolved is reported below
    // instead of as a location failure.
    if (status.location_failure.empty() && resolved > 0 && failed_locations == resolved) {
        findings.unreported.push_back(
            "the location service at " + endpoints.location_base +
            " located no address (every location is 获取地理位置失败!): "
            "check what it serves, or choose another with --location-url");
    }
    if (answered == 0) {
        findings.unreported.push_back(
            resolved == 0 ? "no host of the catalogue resolved to an address: "
                            "nothing could be measured"
                          : "no region answered a probe: nothing could be measured");
    }
    // Any message added above marks the check failed, even when the status named no failure.
    findings.failed = findings.failed || !findings.unreported.empty();
    return findings;
}

}  // namespace quillark
