#pragma once

#include <string>

#include "catalogue/source_health.h"
#include "platform/net/probe_request.h"

namespace quillark {

// What the program is doing and what went wrong, as a front end shows it: the
// window's status strip, the headless program's standard error.
struct ProgramStatus {
    enum class Phase {
        kStarting,
        kDownloadingCatalogue,
        kLocatingHosts,
        kRunningPass,
        kIdle,
    };

    Phase phase = Phase::kStarting;
    int hosts_located = 0;
    int hosts_to_locate = 0;
    // The last catalogue download failed: the reason in the user's words with
    // the failing address, e.g. "无法下载服务器列表: 连接被拒绝 (http://…)".
    bool catalogue_failed = false;
    std::string catalogue_failure;
    // The last region-status fetch, and the location lookups of the last
    // load, failed: the service's name, the reason and the failing address,
    // e.g. "无法读取大区状态: 连接被拒绝 (http://…)". Empty while they work.
    std::string status_failure;
    std::string location_failure;
    // Neither ICMP socket kind is allowed and the passes were told to send
    // echoes: what to do about it, with the program's real path. Empty when
    // echoes can be sent, or the passes make TCP connects instead.
    std::string icmp_problem;
    // The probe the passes use and, when `auto` chose it, why, e.g.
    // "测速方式: TCP 443 端口 (自动选择: 没有发送 ICMP 回显请求的权限; ...)".
    std::string probe;
    // The probe alone, e.g. "ICMP" or "TCP 443 端口".
    std::string probe_in_use;
    ProbeMethod probe_method = ProbeMethod::kIcmpEcho;
    bool probe_chosen_automatically = false;
    // Regions of the latest pass that could not be measured at all (no
    // address, no socket, a resource limit), with the first one's reason, e.g.
    // "2 个区无法测速 (共 5 个): 电信01区 域名不存在或没有 IPv4 地址". Empty when every
    // region's echo could be sent.
    std::string measure_problem;
    // The latest pass has ended and not one of its regions could be measured.
    bool nothing_measured = false;
    // The catalogue is read at start and again only while it could not be;
    // the status service is read every pass; the location service with each
    // catalogue, and counts as down when it located no host at all.
    SourceHealth catalogue_health;
    SourceHealth status_health;
    SourceHealth location_health;
};

}  // namespace quillark
