/*
 * Starts programs on Windows. Each argument is converted from UTF-8 to UTF-16 and quoted so that
 * the child's C runtime splits the command line back into the same strings, and the program is
 * started with CreateProcessW in a new process group without inherited handles. FindProgram
 * resolves names through SearchPathW, trying the bare name and then each PATHEXT ending; Start
 * uses it so that a full path is passed as the application name. Handles to the child are closed
 * at once, so the child is never waited for.
 */
#include <windows.h>

#include <string>
#include <vector>

#include "platform/sys/process_launcher.h"
#include "platform/text/text_codec.h"

namespace quillark {

namespace {

// Converts through char16_t, relying on wchar_t being 16 bits on Windows.
std::wstring Wide(const std::string& utf8) {
    const std::u16string text = TextCodec::Utf8ToUtf16(utf8);
    return {text.begin(), text.end()};
}

std::string Utf8(const std::wstring& wide) {
    return TextCodec::Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

// One argument quoted so that the C runtime's parser gives it back unchanged:
// backslashes double only before a quote or the closing quote.
std::wstring QuotedArgument(const std::wstring& argument) {
    // An argument with no blank or quote passes unchanged; an empty one is quoted as a pair of
    // quotes, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // For the characters a, backslash, quote, b, the loop emits a, three backslashes, quote,
        // b: the parser turns the pair back into one backslash and takes the last as a literal
        // quote. Backslashes before any other character stay as they are.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // Trailing backslashes are doubled so that the closing quote is not escaped: an argument
    // ending in one backslash ends in two before the quote.
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

// Anything existing that is not a directory counts; no execute permission is checked here.
bool IsFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

bool SystemProcessLauncher::Start(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) {
        return false;
    }
    const std::string program = FindProgram(argv[0]);
    if (program.empty()) {
        return false;
    }
    std::wstring command_line;
    for (const std::string& argument : argv) {
        // argv[0] goes into the command line too, since the child reads its own name from it,
        // while the resolved path is passed separately.
        command_line += (command_line.empty() ? L"" : L" ") + QuotedArgument(Wide(argument));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // No handle inheritance; a process group of its own, so that the
    // console's Ctrl+C never reaches us through it.
    if (!CreateProcessW(Wide(program).c_str(), command_line.data(), nullptr, nullptr, FALSE,
                        CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                        &startup, &process)) {
        return false;
    }
    // Nothing to reap on Windows: the handles are all we hold.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

std::string SystemProcessLauncher::FindProgram(const std::string& name) const {
    if (name.empty()) {
        return {};
    }
    const std::wstring wide = Wide(name);
    if (wide.find_first_of(L"/\\") != std::wstring::npos) {
        return IsFile(wide) ? name : std::string();
    }
    // PATH with each of PATHEXT's endings, as the command prompt searches.
    std::vector<std::wstring> endings = {L""};
    // PATHEXT is read through this class's own GetEnvironment; when it is unset or empty, the
    // usual default list is used.
    std::wstring extensions = Wide(GetEnvironment("PATHEXT"));
    if (extensions.empty()) {
        extensions = L".COM;.EXE;.BAT;.CMD";
    }
    // Splits on ';' and drops empty pieces: ".EXE;;.BAT" adds .EXE and .BAT after the bare name,
    // which is always tried first.
    for (std::size_t start = 0; start <= extensions.size();) {
        const std::size_t end = std::min(extensions.find(L';', start), extensions.size());
        if (end > start) {
            endings.push_back(extensions.substr(start, end - start));
        }
        start = end + 1;
    }
    for (const std::wstring& ending : endings) {
        // SearchPathW returns the size it needs when the result does not fit, so a length not
        // below the buffer's size means no usable path and that ending is skipped.
        wchar_t found[MAX_PATH * 4] = {};
        const DWORD length =
            SearchPathW(nullptr, wide.c_str(), ending.empty() ? nullptr : ending.c_str(),
                        static_cast<DWORD>(std::size(found)), found, nullptr);
        if (length > 0 && length < std::size(found) && IsFile(found)) {
            return Utf8(found);
        }
    }
    return {};
}

std::string SystemProcessLauncher::GetEnvironment(const std::string& name) const {
    const std::wstring wide_name = Wide(name);
    // The first call returns the size including the terminating null; the second returns the
    // characters written without it, so the resize drops the null.
    const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (length == 0) {
        return {};
    }
    std::wstring value(length, L'\0');
    const DWORD written = GetEnvironmentVariableW(wide_name.c_str(), value.data(), length);
    value.resize(written);
    return Utf8(value);
}

}  // namespace quillark
