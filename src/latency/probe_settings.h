#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "latency/probe_plan.h"
#include "support/result.h"

namespace quillark {

// How the user asked the regions to be measured: --probe, --tcp-port,
// --count and --timeout, or the keys of the same names in the settings
// file's [probe] section. The command line beats the file.
//
// `auto`, the default, decides by permission, not by reachability: it uses
// ICMP echoes when this process may send them (a ping socket or a raw socket
// can be opened) and TCP connects otherwise; a network that drops ICMP keeps
// ICMP, and its hosts show as unanswered.
class ProbeSettings {
  public:
    enum class Choice { kAuto, kIcmp, kTcp };
    // Options as given on the command line: name and value, in order.
    using Options = std::vector<std::pair<std::string, std::string>>;

    static constexpr std::string_view kSettingsSection = "probe";
    static constexpr double kMaxTimeoutSeconds = 3600;

    // True when `name` is one of the options above.
    static bool IsOption(const std::string& name);
    // Takes the value of option `name` (--probe, --tcp-port, --count,
    // --timeout); a failure naming the option and the values it takes.
    Result<void> SetOption(const std::string& name, const std::string& value);
    // Appends option `name` with `value` to `options` once SetOption would
    // take it; the failure SetOption gives otherwise.
    static Result<void> AddOption(Options& options, const std::string& name,
                                  const std::string& value);
    // Takes the [probe] section of the settings file's text (`path` for
    // messages); a failure naming the file, line and key for a line that is
    // not "key = value", an unknown key, a key given twice or a bad value.
    // Other sections are left alone.
    Result<void> ReadSettings(std::string_view text, const std::string& path);

    // The settings file's [probe] section (when there is a file) with the
    // command line's `options` over it; a failure for a bad value.
    Result<void> Assemble(const std::optional<std::string>& settings_text,
                          const std::string& settings_path, const Options& options);

    // The plan for this process, `auto` decided now (once per process: the
    // permission does not change while it runs).
    ProbePlan Resolve() const;
    // The probe in use for the status strip and the tooltip, e.g. "ICMP" or
    // "TCP 443 端口", with the count when more than one.
    static std::string InUse(const ProbePlan& plan);
    // One line saying which probe the plan uses and why, e.g.
    // "测速方式: TCP 443 端口 (自动选择: 没有发送 ICMP 回显请求的权限; ...)".
    std::string Describe(const ProbePlan& plan) const;

    Choice choice() const { return choice_; }
    std::uint16_t tcp_port() const { return tcp_port_; }
    int count() const { return count_; }
    std::chrono::milliseconds timeout() const { return timeout_; }

  private:
    // `what` names the option or the settings file's key in messages.
    Result<void> SetValue(std::string_view key, const std::string& value, const std::string& what);

    Choice choice_ = Choice::kAuto;
    std::uint16_t tcp_port_ = ProbePlan::kDefaultTcpPort;
    int count_ = 1;
    std::chrono::milliseconds timeout_{NetworkProbe::kDefaultEchoTimeoutMs};
};

}  // namespace quillark
