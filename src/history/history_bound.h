#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace quillark {

// How many samples each region's history keeps: the number the user set
// (the --history-samples option over the settings file's [history] samples
// key), or else a day of samples at the interval in use.
class HistoryBound {
  public:
    static constexpr std::size_t kMinSamples = 1;
    // 16 MB a region at 16 bytes a sample.
    static constexpr std::size_t kMaxSamples = 1'000'000;
    static constexpr int kSecondsPerDay = 86'400;
    // Until an interval is chosen: a day at the window's longest interval.
    static constexpr std::size_t kSamplesBeforeAnInterval = kSecondsPerDay / 60;
    // The option and the settings file's section and key.
    static constexpr std::string_view kOption = "--history-samples";
    static constexpr std::string_view kSection = "history";
    static constexpr std::string_view kKey = "samples";

    // A day of samples at a pass every `interval_seconds` (at least one).
    static std::size_t DayAt(int interval_seconds);

    // The option's value; a failure naming the option when it is not a whole
    // number from kMinSamples to kMaxSamples.
    static Result<std::size_t> ParseOption(std::string_view value);
    // The samples key of the settings file's [history] section, or nothing
    // when it is not there; a failure naming the file, the line and the key
    // for a bad value, an unknown key in that section or the key given twice.
    // Other sections are left to their readers.
    static Result<std::optional<std::size_t>> ReadSettings(std::string_view text,
                                                           const std::string& path);

    // The user's number: the option's, else the settings file's (`settings`,
    // its text when there is one, checked either way), else none. A failure
    // as ReadSettings gives it.
    static Result<std::optional<std::size_t>> Choose(std::optional<std::size_t> option,
                                                     const std::optional<std::string>& settings,
                                                     const std::string& path);

    // What --help says about the option and the key (lines of at most 80 columns).
    static std::string HelpText();
};

}  // namespace quillark
