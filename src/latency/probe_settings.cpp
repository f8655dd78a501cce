/*
 * Turns the probe options from the command line and the settings file's [probe] section into one
 * ProbePlan. Every value goes through SetValue, which parses it with the small parsers below and
 * leaves the stored setting as it was when parsing fails. Assemble applies the file first and then
 * the options in their order, so the last value given wins. Resolve decides `auto` only when it is
 * called, and InUse and Describe turn a plan into display text.
 */
#include "latency/probe_settings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "platform/net/system_network_probe.h"
#include "platform/sys/settings_reader.h"
#include "platform/sys/whole_number.h"

namespace quillark {
namespace {

// The known settings keys, in the order ReadSettings uses to index its record of the line where
// each was first given.
constexpr std::array<std::string_view, 4> kKeys = {"probe", "tcp-port", "count", "timeout"};

// The whole of `text` as a number from `low` to `high`.
bool ParseWhole(std::string_view text, int low, int high, int& number) {
    const std::optional<int> value = WholeNumber(text, low, high);
    // On failure `number` keeps what it held, so a caller's current setting survives a bad value.
    number = value.value_or(number);
    return value.has_value();
}

bool ParsePort(std::string_view text, std::uint16_t& port) {
    int value = 0;
    if (!ParseWhole(text, 1, 65535, value)) {
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

// Seconds, whole or decimal ("2", "0.5"), from a millisecond to an hour.
bool ParseSeconds(std::string_view text, std::chrono::milliseconds& timeout) {
    double seconds = 0;
    const auto [end, code] =
        std::from_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed);
    // std::chars_format::fixed reads no exponent, so "1e3" stops at the "e" and fails the end
    // check; "-1" and "0" fail the lower bound.
    if (text.empty() || code != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(seconds) || seconds < 0.001 || seconds > ProbeSettings::kMaxTimeoutSeconds) {
        return false;
    }
    // Rounded to the nearest millisecond: "0.5" gives 500 ms, "0.0014" gives 1 ms.
    timeout = std::chrono::milliseconds(std::llround(seconds * 1000));
    return true;
}

}  // namespace

bool ProbeSettings::IsOption(const std::string& name) {
    return name == "--probe" || name == "--tcp-port" || name == "--count" || name == "--timeout";
}

Result<void> ProbeSettings::SetOption(const std::string& name, const std::string& value) {
    // Drops the two leading dashes, so "--count" is handled as the settings key "count" while
    // messages still name the option as given.
    return SetValue(std::string_view(name).substr(2), value, name);
}

Result<void> ProbeSettings::AddOption(Options& options, const std::string& name,
                                      const std::string& value) {
    // Checked on a scratch object so that only a value SetOption accepts is kept, as its raw text,
    // for Assemble to replay later.
    ProbeSettings checked;
    if (Result<void> taken = checked.SetOption(name, value); !taken.Ok()) {
        return taken;
    }
    options.emplace_back(name, value);
    return {};
}

Result<void> ProbeSettings::SetValue(std::string_view key, const std::string& value,
                                     const std::string& what) {
    const std::string quoted = "\"" + value + "\"";
    if (key == "probe") {
        // "tcp" keeps the current port, and "tcp:PORT" writes the parsed one; a bad PORT leaves
        // both the choice and the port as they were.
        std::uint16_t port = tcp_port_;
        if (value == "auto" || value == "icmp" || value == "tcp" ||
            (value.starts_with("tcp:") && ParsePort(std::string_view(value).substr(4), port))) {
            // Any value that reaches here and is neither "auto" nor "icmp" is "tcp" or a valid
            // "tcp:PORT", and both give kTcp.
            choice_ = value == "auto"   ? Choice::kAuto
                      : value == "icmp" ? Choice::kIcmp
                                        : Choice::kTcp;
            tcp_port_ = port;
            return {};
        }
        return Fail(what + " takes auto, icmp, tcp or tcp:PORT (PORT from 1 to 65535), not " +
                    quoted);
    }
    if (key == "tcp-port") {
        if (ParsePort(value, tcp_port_)) {
            return {};
        }
        return Fail(what + " takes a port from 1 to 65535, not " + quoted);
    }
    if (key == "count") {
        if (ParseWhole(value, 1, ProbePlan::kMaxCount, count_)) {
            return {};
        }
        return Fail(what + " takes a whole number of probes from 1 to " +
                    std::to_string(ProbePlan::kMaxCount) + ", not " + quoted);
    }
    if (key == "timeout") {
        if (ParseSeconds(value, timeout_)) {
            return {};
        }
        return Fail(what + " takes seconds from 0.001 to 3600 (e.g. 2 or 0.5), not " + quoted);
    }
    return Fail(what + ": unknown key \"" + std::string(key) +
                "\" (known: probe, tcp-port, count, timeout)");
}

Result<void> ProbeSettings::ReadSettings(std::string_view text, const std::string& path) {
    // The line on which each known key was first seen; 0 means not yet seen, so line numbers are
    // taken to start at 1.
    std::array<int, kKeys.size()> given_on{};
    const SettingsReader::Section section{kSettingsSection};
    return SettingsReader::Read(
        text, path, section, [&](const SettingsReader::Line& line) -> Result<void> {
            const auto known = std::find(kKeys.begin(), kKeys.end(), line.key);
            if (known != kKeys.end()) {
                int& first = given_on[static_cast<size_t>(known - kKeys.begin())];
                if (first != 0) {
                    std::string problem = line.where;
                    problem += ": \"" + line.key + "\" is given twice, on lines ";
                    problem += std::to_string(first) + " and " + std::to_string(line.number);
                    problem += ": keep one";
                    return Fail(std::move(problem));
                }
                first = line.number;
            }
            // Unknown keys are not tracked for repeats here; SetValue rejects them with the list
            // of known ones.
            return SetValue(line.key, line.value, line.where + " (" + line.key + ")");
        });
}

Result<void> ProbeSettings::Assemble(const std::optional<std::string>& settings_text,
                                     const std::string& settings_path, const Options& options) {
    if (settings_text) {
        Result<void> read = ReadSettings(
            *settings_text, settings_path.empty() ? std::string("settings file") : settings_path);
        if (!read.Ok()) {
            return read;
        }
    }
    // Applied after the file and in the order given, so a later option overrides both the file and
    // an earlier option; the first failure stops here, with the earlier values already taken.
    for (const auto& [name, value] : options) {
        if (Result<void> set = SetOption(name, value); !set.Ok()) {
            return set;
        }
    }
    return {};
}

ProbePlan ProbeSettings::Resolve() const {
    ProbePlan plan;
    plan.tcp_port = tcp_port_;
    plan.count = count_;
    plan.timeout = timeout_;
    // Only `auto` asks the system; an explicit "icmp" is kept even where echoes cannot be sent.
    const bool icmp = choice_ == Choice::kIcmp ||
                      (choice_ == Choice::kAuto && SystemNetworkProbe::CanSendEchoes());
    plan.method = icmp ? ProbeMethod::kIcmpEcho : ProbeMethod::kTcpConnect;
    return plan;
}

std::string ProbeSettings::InUse(const ProbePlan& plan) {
    std::string text = plan.method == ProbeMethod::kIcmpEcho
                           ? std::string("ICMP")
                           : "TCP " + std::to_string(plan.tcp_port) + " 端口";
    // For example, a TCP plan on port 443 with a count of 3 reads "TCP 443 端口, 每轮 3 次".
    if (plan.count > 1) {
        text += ", 每轮 " + std::to_string(plan.count) + " 次";
    }
    return text;
}

std::string ProbeSettings::Describe(const ProbePlan& plan) const {
    std::string text = "测速方式: " + InUse(plan);
    // An explicit choice needs no reason, so only `auto` gets the explanation and, when it fell
    // back to TCP, how to allow ICMP.
    if (choice_ != Choice::kAuto) {
        return text;
    }
    if (plan.method == ProbeMethod::kIcmpEcho) {
        return text + " (自动选择: 本程序可以发送 ICMP 回显请求)";
    }
    return text + " (自动选择: 没有发送 ICMP 回显请求的权限, 改用 TCP 连接测速; 如要用 ICMP: " +
           SystemNetworkProbe::EchoPermissionFix() + ")";
}

}  // namespace quillark
