#include "winapp/console_command.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "winapp/wide_text.h"

namespace quillark {
namespace {

// The tool's full path in the system folder: never a program of the same
// name in the current folder or elsewhere in PATH.
std::wstring SystemProgram(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    return std::wstring(folder, length) + L"\\" + name;
}

}  // namespace

std::wstring ConsoleCommand::CommandLine(const RowCommand& command) {
    if (!IsPlainHostName(command.host)) {
        return {};
    }
    const std::wstring host = Wide(command.host);
    if (command.tool == RowTool::kContinuousPing) {
        return L"ping " + host + L" -t";
    }
    // The console closes when its program ends: the command processor
    // keeps it open after the trace (/k). The host is letters, digits, dots
    // and hyphens only, so nothing in it can mean anything to the command
    // processor.
    return L"cmd /k tracert " + host;
}

Result<void> ConsoleCommand::Start(const RowCommand& command) {
    std::wstring line = CommandLine(command);
    if (line.empty()) {
        return Fail(command.host.empty() ? "请先选择一个服务器"
                                         : "主机名不合规, 未启动: " + command.host);
    }
    const std::wstring program =
        SystemProgram(command.tool == RowTool::kContinuousPing ? L"ping.exe" : L"cmd.exe");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (program.empty() ||
        !CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                        nullptr, nullptr, &startup, &process)) {
        return Fail("无法启动 " + Utf8(program) + " (错误 " + std::to_string(GetLastError()) + ")");
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
}

Result<void> ConsoleCommand::OpenLink(const std::string& address) {
    if (!IsPlainWebAddress(address)) {
        return Fail("链接不合规, 未打开: " + address);
    }
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", Wide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecute reports success as a value above 32.
    if (result <= 32) {
        return Fail("无法打开浏览器 (错误 " + std::to_string(result) + "): " + address);
    }
    return {};
}

}  // namespace quillark
