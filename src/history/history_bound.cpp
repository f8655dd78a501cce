#include "history/history_bound.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace quillark {
namespace {

std::string_view Trim(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return lower;
}

std::optional<std::size_t> SampleCount(std::string_view text) {
    std::size_t value = 0;
    const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || code != std::errc() || end != text.data() + text.size() ||
        value < HistoryBound::kMinSamples || value > HistoryBound::kMaxSamples) {
        return std::nullopt;
    }
    return value;
}

std::string Range() {
    return "a whole number of samples from " + std::to_string(HistoryBound::kMinSamples) + " to " +
           std::to_string(HistoryBound::kMaxSamples);
}

}  // namespace

std::size_t HistoryBound::DayAt(int interval_seconds) {
    const int interval = std::max(interval_seconds, 1);
    return std::max<std::size_t>(kMinSamples, static_cast<std::size_t>(kSecondsPerDay / interval));
}

bool HistoryBound::ParseOption(std::string_view value, std::size_t& samples, std::string& error) {
    const std::optional<std::size_t> parsed = SampleCount(value);
    if (!parsed) {
        error = std::string(kOption) + " takes " + Range() + ", not \"" + std::string(value) + "\"";
        return false;
    }
    samples = *parsed;
    return true;
}

bool HistoryBound::ReadSettings(std::string_view text, const std::string& path,
                                std::optional<std::size_t>& samples, std::string& error) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    std::istringstream in{std::string(text)};
    bool in_section = false;
    int line_number = 0;
    int samples_line = 0;
    for (std::string raw; std::getline(in, raw);) {
        ++line_number;
        const std::string_view line = Trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') {
            continue;
        }
        if (line.front() == '[') {
            // A malformed section line is the endpoints reader's to report.
            in_section =
                line.back() == ']' && AsciiLower(Trim(line.substr(1, line.size() - 2))) == kSection;
            continue;
        }
        if (!in_section) {
            continue;
        }
        const std::string where = path + ", line " + std::to_string(line_number);
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            error = where + ": expected KEY = VALUE";
            return false;
        }
        const std::string key = AsciiLower(Trim(line.substr(0, equals)));
        if (key != kKey) {
            error = where;
            error.append(": unknown key \"").append(key).append("\" in [").append(kSection);
            error.append("] (known: ").append(kKey).append(")");
            return false;
        }
        if (samples_line != 0) {
            error = where;
            error.append(": \"").append(key).append("\" is given twice in [").append(kSection);
            error.append("], on lines ").append(std::to_string(samples_line));
            error.append(" and ").append(std::to_string(line_number)).append(": keep one");
            return false;
        }
        const std::string_view value = Trim(line.substr(equals + 1));
        const std::optional<std::size_t> parsed = SampleCount(value);
        if (!parsed) {
            error = where + " (" + std::string(kKey) + " in [" + std::string(kSection) + "]): \"" +
                    std::string(value) + "\" is not " + Range();
            return false;
        }
        samples = *parsed;
        samples_line = line_number;
    }
    return true;
}

bool HistoryBound::Choose(std::optional<std::size_t> option,
                          const std::optional<std::string>& settings, const std::string& path,
                          std::optional<std::size_t>& samples, std::string& error) {
    std::optional<std::size_t> from_file;
    if (settings && !ReadSettings(*settings, path, from_file, error)) {
        return false;
    }
    samples = option ? option : from_file;
    return true;
}

std::string HistoryBound::HelpText() {
    return "Each region's history keeps its latest samples for the history window: a\n"
           "day of them at the interval chosen (86400 / SECONDS; 1440 before one is\n"
           "chosen, never fewer after a shorter one), or the number set by\n"
           "--history-samples N or, in the settings file, by samples = N in a [history]\n"
           "section; N from 1 to 1000000, 16 bytes a sample.\n";
}

}  // namespace quillark
