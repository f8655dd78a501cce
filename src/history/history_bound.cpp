/*
 * Works out how many samples a region's history keeps. It parses the command-line option, reads
 * the key from the settings file's section through SettingsReader, chooses between the two, and
 * gives the default of a day's samples at an interval. Option and file both validate through
 * SampleCount, so they accept the same range and their errors quote the same Range text.
 */
#include "history/history_bound.h"

#include <algorithm>

#include "platform/sys/settings_reader.h"
#include "platform/sys/whole_number.h"

namespace quillark {
namespace {

std::optional<std::size_t> SampleCount(std::string_view text) {
    // The bounds go to WholeNumber, so the range is checked in one place for option and file
    // alike.
    return WholeNumber(text, HistoryBound::kMinSamples, HistoryBound::kMaxSamples);
}

std::string Range() {
    return "a whole number of samples from " + std::to_string(HistoryBound::kMinSamples) + " to " +
           std::to_string(HistoryBound::kMaxSamples);
}

}  // namespace

std::size_t HistoryBound::DayAt(int interval_seconds) {
    // An interval of 0 or below counts as 1 second, giving 86400. Example: 60 gives 1440 and 7
    // gives 12342, rounded down. Anything over 86400 divides to 0 and is raised to kMinSamples.
    const int interval = std::max(interval_seconds, 1);
    return std::max<std::size_t>(kMinSamples, static_cast<std::size_t>(kSecondsPerDay / interval));
}

Result<std::size_t> HistoryBound::ParseOption(std::string_view value) {
    const std::optional<std::size_t> parsed = SampleCount(value);
    if (!parsed) {
        return Fail(std::string(kOption) + " takes " + Range() + ", not \"" + std::string(value) +
                    "\"");
    }
    return *parsed;
}

Result<std::optional<std::size_t>> HistoryBound::ReadSettings(std::string_view text,
                                                              const std::string& path) {
    std::optional<std::size_t> samples;
    // The line that set the key, kept for the message when the key appears twice; it stays 0 until
    // the key is read.
    int samples_line = 0;
    const SettingsReader::Section section{kSection};
    const Result<void> read = SettingsReader::Read(
        text, path, section, [&](const SettingsReader::Line& line) -> Result<void> {
            // Any other key in this section fails, and the message names the one key known.
            if (line.key != kKey) {
                std::string problem = line.where;
                problem.append(": unknown key \"").append(line.key).append("\" in [");
                problem.append(kSection).append("] (known: ").append(kKey).append(")");
                return Fail(std::move(problem));
            }
            // A second samples line fails, naming both line numbers, rather than letting the later
            // one win.
            if (samples_line != 0) {
                std::string problem = line.where;
                problem.append(": \"").append(line.key).append("\" is given twice in [");
                problem.append(kSection)
                    .append("], on lines ")
                    .append(std::to_string(samples_line));
                problem.append(" and ").append(std::to_string(line.number)).append(": keep one");
                return Fail(std::move(problem));
            }
            const std::optional<std::size_t> parsed = SampleCount(line.value);
            if (!parsed) {
                return Fail(line.where + " (" + std::string(kKey) + " in [" +
                            std::string(kSection) + "]): \"" + line.value + "\" is not " + Range());
            }
            samples = *parsed;
            samples_line = line.number;
            return {};
        });
    if (!read.Ok()) {
        return Fail(read.Reason());
    }
    return samples;
}

Result<std::optional<std::size_t>> HistoryBound::Choose(std::optional<std::size_t> option,
                                                        const std::optional<std::string>& settings,
                                                        const std::string& path) {
    std::optional<std::size_t> from_file;
    // The file is read and checked even when the option is given, so a bad file fails the run
    // either way.
    if (settings) {
        Result<std::optional<std::size_t>> read = ReadSettings(*settings, path);
        if (!read.Ok()) {
            return read;
        }
        from_file = read.Value();
    }
    // The option wins. Option 500 with a file saying 2000 gives 500, no option gives 2000, and
    // neither gives none.
    return option ? option : from_file;
}

std::string HistoryBound::HelpText() {
    // The numbers here are written out, not taken from kSecondsPerDay, kSamplesBeforeAnInterval,
    // kMinSamples or kMaxSamples, so a change to those must be repeated here.
    return "Each region's history keeps its latest samples for the history window: a\n"
           "day of them at the interval chosen (86400 / SECONDS; 1440 before one is\n"
           "chosen, never fewer after a shorter one), or the number set by\n"
           "--history-samples N or, in the settings file, by samples = N in a [history]\n"
           "section; N from 1 to 1000000, 16 bytes a sample.\n";
}

}  // namespace quillark
