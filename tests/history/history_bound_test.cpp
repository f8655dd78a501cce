/*
 * Tests how HistoryBound picks the number of samples kept for each region. By default it keeps a
 * day of samples at the measurement interval. The --history-samples option is parsed strictly, and
 * a [history] samples key can come from a settings text. Choose lets the option win but still
 * checks the file. Failures come back as a Result whose Reason is compared word for word, so
 * changing a message means changing these strings too.
 */
#include "history/history_bound.h"

#include <gtest/gtest.h>

namespace quillark {
namespace {

// The cases show whole samples in 86,400 seconds, rounded down: 7 s gives 86,400 / 7 = 12,342.857,
// so 12,342. An interval of zero or below counts as 1 s, and one longer than a day still keeps 1.
TEST(HistoryBound, ADayOfSamplesAtTheInterval) {
    const struct {
        int seconds;
        std::size_t samples;
    } cases[] = {{1, 86'400}, {5, 17'280}, {10, 8'640},  {60, 1'440}, {7, 12'342},
                 {86'400, 1}, {0, 86'400}, {-5, 86'400}, {100'000, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(HistoryBound::DayAt(c.seconds), c.samples) << c.seconds;
    }
    // Ties the constant to a one-minute interval, which is 1,440 samples.
    EXPECT_EQ(HistoryBound::kSamplesBeforeAnInterval, HistoryBound::DayAt(60));
}

TEST(HistoryBound, OptionValues) {
    const struct {
        std::string value;
        std::optional<std::size_t> samples;
    } cases[] = {
        {"1", 1},
        {"17280", 17'280},
        {"1000000", 1'000'000},
        {"0", std::nullopt},
        {"1000001", std::nullopt},
        {"-1", std::nullopt},
        {"+5", std::nullopt},
        {"5 ", std::nullopt},
        {" 5", std::nullopt},
        {"5k", std::nullopt},
        {"0x10", std::nullopt},
        {"", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        const Result<std::size_t> parsed = HistoryBound::ParseOption(c.value);
        // Only plain decimal digits from 1 to 1,000,000 pass. A sign, a space, a suffix, a hex
        // prefix, an empty string, or a value too large for size_t must all fail rather than wrap
        // or be trimmed.
        EXPECT_EQ(parsed.Ok(), c.samples.has_value()) << c.value;
        if (c.samples) {
            EXPECT_EQ(parsed.Value(), *c.samples);
        } else {
            EXPECT_EQ(parsed.Reason(),
                      "--history-samples takes a whole number of samples from 1 to "
                      "1000000, not \"" +
                          c.value + "\"");
        }
    }
}

TEST(HistoryBound, SettingsFileKey) {
    const struct {
        std::string text;
        std::optional<std::size_t> samples;
        std::string error;  // after "quillark.ini, line "; empty when none
    } cases[] = {
        {"", std::nullopt, ""},
        {"[endpoints]\nendpoints = http://127.0.0.1:8080\n", std::nullopt, ""},
        {"[history]\nsamples = 500\n", 500, ""},
        {"\xEF\xBB\xBF[History]\r\n  SAMPLES\t=\t500 \r\n", 500, ""},
        {"[history]\n# samples = x\n; note\n\nsamples=7", 7, ""},
        // The key belongs to its section only.
        {"samples = 5\n[other]\nsamples = x\n", std::nullopt, ""},
        {"[history]\nsamples = 5\n[history2]\nkey = 1\n", 5, ""},
        {"[history]\nsamples = 0\n", std::nullopt,
         "2 (samples in [history]): \"0\" is not a whole number of samples from 1 to 1000000"},
        {"[history]\nsamples = 5 # five\n", std::nullopt,
         "2 (samples in [history]): \"5 # five\" is not a whole number of samples from 1 to "
         "1000000"},
        {"[history]\nsamples =\n", std::nullopt,
         "2 (samples in [history]): \"\" is not a whole number of samples from 1 to 1000000"},
        {"[history]\nsamples = 5\nsamples = 6\n", std::nullopt,
         "3: \"samples\" is given twice in [history], on lines 2 and 3: keep one"},
        {"[history]\nsampels = 5\n", std::nullopt,
         "2: unknown key \"sampels\" in [history] (known: samples)"},
        {"[endpoints]\n[history]\nsamples 5\n", std::nullopt, "3: expected KEY = VALUE"},
    };
    // Section and key names match in any case, and a BOM, CRLF and tabs are accepted. Whole-line #
    // and ; comments are skipped, but a trailing "# five" stays part of the value. A missing key
    // gives no count and no error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Result<std::optional<std::size_t>> read =
            HistoryBound::ReadSettings(c.text, "quillark.ini");
        // Asserted so that Value or Reason is never read from the wrong branch.
        ASSERT_EQ(read.Ok(), c.error.empty());
        if (read.Ok()) {
            EXPECT_EQ(read.Value(), c.samples);
        } else {
            EXPECT_EQ(read.Reason(), "quillark.ini, line " + c.error);
        }
    }
}

// The option wins over the file, whose [history] section is checked even
// then; nothing from either leaves the bound to the interval.
TEST(HistoryBound, TheOptionWinsAndTheFileIsCheckedAnyway) {
    const std::string good = "[history]\nsamples = 300\n";
    const std::string bad = "[history]\nsamples = none\n";
    const struct {
        std::optional<std::size_t> option;
        std::optional<std::string> settings;
        bool chosen;
        std::optional<std::size_t> samples;
    } cases[] = {
        {std::nullopt, std::nullopt, true, std::nullopt},
        {std::nullopt, "[endpoints]\n", true, std::nullopt},
        {std::nullopt, good, true, 300},
        {50, good, true, 50},
        {50, std::nullopt, true, 50},
        {50, bad, false, std::nullopt},
        {std::nullopt, bad, false, std::nullopt},
    };
    for (const auto& c : cases) {
        const Result<std::optional<std::size_t>> chosen =
            HistoryBound::Choose(c.option, c.settings, "quillark.ini");
        // A bad [history] file fails even when the option supplies 50, so a broken file is never
        // silently ignored.
        ASSERT_EQ(chosen.Ok(), c.chosen);
        if (chosen.Ok()) {
            EXPECT_EQ(chosen.Value(), c.samples);
        } else {
            // Only a non-empty reason is required; its exact wording is pinned by the settings
            // test above.
            EXPECT_NE(chosen.Reason(), "");
        }
    }
}

}  // namespace
}  // namespace quillark
