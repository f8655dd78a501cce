/*
 * Splits a metrics page into lines, drops blank and comment lines, and parses every other line
 * into a name, a label map and a double. The constructor does all the parsing; Find and Value only
 * filter the stored samples by name and by a subset of labels. A line that fails to parse is kept
 * word for word in the public unreadable list.
 */
#pragma once

// Reads the samples of a metrics page back (the text exposition format):
// each sample line as its metric name, its labels unescaped and its value.
// Comment lines are skipped; a line that does not parse is kept in
// `unreadable`, so a test can insist there is none.

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillark::testing {

struct ExpositionSample {
    std::string name;
    std::map<std::string, std::string> labels;
    double value = 0;
};

class ExpositionReader {
  public:
    explicit ExpositionReader(std::string_view page) {
        while (!page.empty()) {
            const size_t end = page.find('\n');
            const std::string_view line = page.substr(0, end);
            // Without a trailing newline, the last line takes the rest of the page, which ends the
            // loop.
            page.remove_prefix(end == std::string_view::npos ? page.size() : end + 1);
            if (line.empty() || line.front() == '#') {
                continue;
            }
            if (std::optional<ExpositionSample> sample = Parse(line)) {
                samples_.push_back(std::move(*sample));
            } else {
                unreadable.emplace_back(line);
            }
        }
    }

    const std::vector<ExpositionSample>& Samples() const { return samples_; }

    // The samples named `name` whose labels include every one of `labels`.
    std::vector<ExpositionSample> Find(
        std::string_view name, const std::map<std::string, std::string>& labels = {}) const {
        std::vector<ExpositionSample> found;
        for (const ExpositionSample& sample : samples_) {
            // Extra labels on the sample do not prevent a match, but every requested key must be
            // present with an equal value.
            bool matches = sample.name == name;
            for (const auto& [key, value] : labels) {
                const auto label = sample.labels.find(key);
                matches = matches && label != sample.labels.end() && label->second == value;
            }
            if (matches) {
                found.push_back(sample);
            }
        }
        return found;
    }
    // The value of the one sample that matches; none unless exactly one does.
    std::optional<double> Value(std::string_view name,
                                const std::map<std::string, std::string>& labels = {}) const {
        const std::vector<ExpositionSample> found = Find(name, labels);
        // No match and several matches both give nullopt.
        return found.size() == 1 ? std::optional(found[0].value) : std::nullopt;
    }

    std::vector<std::string> unreadable;

  private:
    static std::optional<ExpositionSample> Parse(std::string_view line) {
        ExpositionSample sample;
        // The name ends at the first brace or space, so a line that starts with either is
        // rejected.
        size_t at = line.find_first_of("{ ");
        if (at == std::string_view::npos || at == 0) {
            return std::nullopt;
        }
        sample.name = line.substr(0, at);
        if (line[at] == '{') {
            ++at;
            while (at < line.size() && line[at] != '}') {
                const size_t equals = line.find("=\"", at);
                if (equals == std::string_view::npos) {
                    return std::nullopt;
                }
                const std::string key(line.substr(at, equals - at));
                std::string value;
                at = equals + 2;
                for (; at < line.size() && line[at] != '"'; ++at) {
                    // A backslash followed by n becomes a newline, and any other escaped character
                    // is kept literally; for example a\"b yields a"b.
                    if (line[at] == '\\' && at + 1 < line.size()) {
                        ++at;
                        value += line[at] == 'n' ? '\n' : line[at];
                    } else {
                        value += line[at];
                    }
                }
                // Reaching the end of the line without a closing quote rejects it.
                if (at == line.size()) {
                    return std::nullopt;
                }
                ++at;  // the closing quote
                // At most one comma is skipped, so {a="1",} is accepted before the brace.
                if (at < line.size() && line[at] == ',') {
                    ++at;
                }
                // A repeated label key rejects the whole line.
                if (!sample.labels.emplace(key, std::move(value)).second) {
                    return std::nullopt;
                }
            }
            if (at == line.size()) {
                return std::nullopt;
            }
            ++at;  // the closing brace
        }
        // One space separates the name or labels from the value, and everything after it is the
        // value text; "m 1 123" therefore fails at strtod and is kept as unreadable.
        if (at >= line.size() || line[at] != ' ') {
            return std::nullopt;
        }
        const std::string value(line.substr(at + 1));
        if (value == "NaN") {
            sample.value = std::nan("");
        } else if (value == "+Inf" || value == "-Inf") {
            sample.value = value[0] == '+' ? HUGE_VAL : -HUGE_VAL;
        } else {
            char* end = nullptr;
            sample.value = std::strtod(value.c_str(), &end);
            // An empty value, or characters left after the number, rejects the line.
            if (value.empty() || *end != '\0') {
                return std::nullopt;
            }
        }
        return sample;
    }

    std::vector<ExpositionSample> samples_;
};

}  // namespace quillark::testing
