/*
 * Checks SettingsReader::Read by collecting each line it hands to its visitor as key, value and
 * line number, or else the read's error. The cases show that section names match regardless of
 * case and keys are lowercased. Blanks, tabs and a trailing carriage return are trimmed, comment
 * and blank lines are skipped, and a leading byte-order mark is ignored. Line numbers count every
 * line of the text.
 */
#include "platform/sys/settings_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace quillark {
namespace {

// "key=value@line" for every line the reader hands over, or the error.
std::string Visited(std::string_view text, const SettingsReader::Section& section) {
    std::string seen;
    const Result<void> read =
        SettingsReader::Read(text, "q.ini", section, [&seen](const SettingsReader::Line& line) {
            // The trailing space ends each entry, so a read that hands over no line yields an
            // empty string, while "a=1@1 b=2@3 " lists two.
            seen += line.key + "=" + line.value + "@" + std::to_string(line.number) + " ";
            return Result<void>();
        });
    return read.Ok() ? seen : "error: " + read.Reason();
}

TEST(SettingsReader, HandsOverTheLinesOfItsSectionOnly) {
    const SettingsReader::Section probe{"probe"};
    // Built with both flags set, as the cases show, this section also receives the lines before
    // the first header, and an unclosed header becomes an error.
    const SettingsReader::Section endpoints{"endpoints", true, true};
    const struct {
        std::string text;
        const SettingsReader::Section& section;
        std::string visited;
    } cases[] = {
        {"a = 1\n[Probe]\n  Count\t=\t3 \r\n# x = 1\n; y = 2\n\nb=\n[other]\nc = 4\n", probe,
         "count=3@3 b=@7 "},
        {"\xEF\xBB\xBF[probe]\ncount = 3\n", probe, "count=3@2 "},
        {"a = 1\n[endpoints]\nb = 2\n[probe]\nc = 3\n", endpoints, "a=1@1 b=2@3 "},
        {"[probe\ncount = 3\n", probe, ""},  // an unclosed header opens no one's section
        {"[endpoints\na = 1\n", endpoints,
         "error: q.ini, line 1: a section name needs its "
         "closing ']'"},
        {"[probe]\ncount\n", probe, "error: q.ini, line 2: expected KEY = VALUE"},
        {"[other]\ncount\n", probe, ""},  // another section's lines are not judged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Visited(c.text, c.section), c.visited);
    }
}

TEST(SettingsReader, TheVisitorsRefusalStopsTheReadingWithItsError) {
    int visited = 0;
    const Result<void> read =
        SettingsReader::Read("[probe]\na = 1\nb = 2\nc = 3\n", "q.ini", {"probe"},
                             [&visited](const SettingsReader::Line& line) -> Result<void> {
                                 ++visited;
                                 if (line.key == "b") {
                                     return Fail(line.where + ": no b");
                                 }
                                 return {};
                             });
    ASSERT_FALSE(read.Ok());
    // The visitor ran for a and b only; c was never handed over.
    EXPECT_EQ(visited, 2);
    EXPECT_EQ(read.Reason(), "q.ini, line 3: no b");
}

}  // namespace
}  // namespace quillark
