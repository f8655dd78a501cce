/*
 * Tests how a colour becomes an ANSI foreground escape at each colour depth, and how
 * OutputTerminal picks that depth. The depth comes from TERM, COLORTERM and NO_COLOR when standard
 * output is a terminal, and is kNone when it is not. ScopedVariable confines each environment
 * change to one case, and OutputOn swaps standard output around a single OfStandardOutput call.
 */
#include "cli/terminal_colour.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "cli/output_terminal.h"

namespace quillark {
namespace {

TEST(TerminalColour, EachStateColourFindsItsNearestEscape) {
    const struct {
        Colour colour;
        ColourDepth depth;
        std::string escape;
    } cases[] = {
        {{255, 0, 0}, ColourDepth::kPalette, "\x1b[38;5;196m"},
        {{255, 0, 0}, ColourDepth::kBasic, "\x1b[91m"},
        {{128, 128, 128}, ColourDepth::kPalette, "\x1b[38;5;244m"},  // a grey of the ramp
        {{128, 128, 128}, ColourDepth::kBasic, "\x1b[90m"},
        {{0, 0, 0}, ColourDepth::kDirect, ""},  // the terminal's own colour
        {{255, 128, 0}, ColourDepth::kNone, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TerminalColour::Escape(c.colour, c.depth), c.escape)
            << int(c.colour.red) << "," << int(c.colour.green) << "," << int(c.colour.blue);
    }
    // A colour can also be given as text. "default" gives no escape, while a hex string gives a
    // 24-bit escape with its bytes in decimal: ff→255, 80→128, 00→0.
    EXPECT_EQ(TerminalColour::Escape("default", ColourDepth::kDirect), "");
    EXPECT_EQ(TerminalColour::Escape("#ff8000", ColourDepth::kDirect), "\x1b[38;2;255;128;0m");
}

// Sets or clears an environment variable for one scope.
class ScopedVariable {
  public:
    // The old value is read before Set, so the destructor can restore it, or unset the variable if
    // it had none.
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = getenv(name)) {
            old_ = old;
        }
        Set(value);
    }
    ~ScopedVariable() { Set(old_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    void Set(const std::optional<std::string>& value) {
        if (value) {
            setenv(name_, value->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

// What the program finds with `fd` as its standard output (a closed one for -1).
OutputTerminal OutputOn(int fd) {
    // Flushing first keeps buffered output from being written into whatever `fd` is while it
    // replaces descriptor 1.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    if (fd >= 0) {
        dup2(fd, STDOUT_FILENO);
    } else {
        close(STDOUT_FILENO);
    }
    const OutputTerminal terminal = OutputTerminal::OfStandardOutput();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    return terminal;
}

TEST(OutputTerminal, TheEnvironmentChoosesTheColourDepthOfATerminal) {
    // A pseudo-terminal pair gives standard output a terminal device without needing a real
    // console. Only the follower side is handed to OutputOn.
    int leader = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(leader, 0);
    ASSERT_EQ(grantpt(leader), 0);
    ASSERT_EQ(unlockpt(leader), 0);
    const int terminal = open(ptsname(leader), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    const std::optional<std::string> unset;
    // In these cases, "dumb" and a non-empty NO_COLOR each override COLORTERM, and an empty
    // COLORTERM counts as no depth hint.
    const struct {
        std::optional<std::string> term, colorterm, no_color;
        ColourDepth depth;
    } cases[] = {
        {"xterm-256color", "truecolor", unset, ColourDepth::kDirect},
        {"xterm", "24bit", unset, ColourDepth::kDirect},
        {"xterm-256color", unset, unset, ColourDepth::kPalette},
        {"screen-256color", "", unset, ColourDepth::kPalette},
        {"linux", unset, unset, ColourDepth::kBasic},
        {unset, unset, unset, ColourDepth::kBasic},
        {"xterm-256color", "truecolor", "1", ColourDepth::kNone},
        {"xterm-256color", "truecolor", "", ColourDepth::kDirect},  // an empty NO_COLOR is unset
        {"dumb", "truecolor", unset, ColourDepth::kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term.value_or("(no TERM)") + " " + c.colorterm.value_or("(no COLORTERM)") +
                     " " + c.no_color.value_or("(no NO_COLOR)"));
        const ScopedVariable term("TERM", c.term);
        const ScopedVariable colorterm("COLORTERM", c.colorterm);
        const ScopedVariable no_color("NO_COLOR", c.no_color);
        // Each environment is checked twice: once on the terminal, then with descriptor 1 closed.
        EXPECT_EQ(OutputOn(terminal).colours, c.depth);
        // Never into a pipe or a file, whatever the environment says.
        EXPECT_EQ(OutputOn(-1).colours, ColourDepth::kNone);
    }
    close(terminal);
    close(leader);
}

}  // namespace
}  // namespace quillark
