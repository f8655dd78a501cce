// Quillark's window on Windows: the options, the window over the program's
// region board, and the screenshot the tests and the documentation read.

#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/window_options.h"
#include "history/history_bound.h"
#include "program/program.h"
#include "support/result.h"
#include "version.h"
#include "winapp/console_output.h"
#include "winapp/main_window.h"
#include "winapp/png_image.h"
#include "winapp/wide_text.h"

namespace {

using namespace std::chrono_literals;
using quillark::ConsoleOutput;
using quillark::ExitStatus;

// COM for the imaging component, for the life of the program.
class ComApartment {
  public:
    ComApartment() : started_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment() {
        if (started_) {
            CoUninitialize();
        }
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

  private:
    bool started_;
};

std::vector<std::string> Arguments() {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) {
        args.push_back(quillark::Utf8(arguments[i]));
    }
    LocalFree(arguments);
    return args;
}

// Says what went wrong where the user started the program and, as nobody
// may be reading that, in a message box.
int Refuse(const std::string& heading, const std::string& problem) {
    ConsoleOutput::Write(ConsoleOutput::Stream::kError, "quillark: " + problem + "\n");
    MessageBoxW(nullptr, quillark::Wide(heading + "\n\n" + problem).c_str(), L"Quillark",
                MB_OK | MB_ICONERROR);
    return quillark::ToInt(ExitStatus::kUsage);
}

// Saves the window once the loader and the first test pass have finished,
// then ends the message loop; gives up after a minute.
void SaveScreenshotWhenSettled(quillark::MainWindow& window, quillark::Program& program,
                               const std::wstring& file) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    window.SetTicker([&window, &program, file, deadline, done = false]() mutable {
        const bool settled = program.WaitUntilSettled(0ms);
        if (done || (!settled && std::chrono::steady_clock::now() < deadline)) {
            return;
        }
        done = true;
        // The list and the strip as they stand now, drawn before the copy.
        window.List().Refresh();
        window.RefreshStatus();
        RedrawWindow(window.Handle(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
        const quillark::Result<void> saved =
            settled ? quillark::PngImage::SaveWindow(window.Handle(), file)
                    : quillark::Fail("the first test pass did not end within a minute");
        if (!saved.Ok()) {
            ConsoleOutput::Write(
                ConsoleOutput::Stream::kError,
                "quillark: could not save the screenshot: " + saved.Reason() + "\n");
        }
        PostQuitMessage(quillark::ToInt(saved.Ok() ? ExitStatus::kOk : ExitStatus::kFailure));
    });
}

int RunMessageLoop() {
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(GetActiveWindow(), &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return static_cast<int>(message.wParam);
}

int RunWindow(const quillark::WindowOptions& options, const quillark::Endpoints& endpoints,
              std::optional<std::size_t> history_samples, const quillark::ProbeSettings& probe,
              int show_command) {
    const ComApartment com;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES |
                                                       ICC_LINK_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    quillark::Program program(endpoints, history_samples, probe);
    auto window = std::make_unique<quillark::MainWindow>(program, program.Board());
    if (!window->Create(show_command)) {
        return Refuse("无法创建窗口。",
                      "cannot create the window (error " + std::to_string(GetLastError()) + ")");
    }
    if (!options.screenshot.empty()) {
        SaveScreenshotWhenSettled(*window, program, quillark::Wide(options.screenshot));
    }
    const int result = RunMessageLoop();
    // The window goes before the program whose board it shows; the program
    // then stops its run and joins every thread.
    window.reset();
    return result;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int show_command) {
    const std::vector<std::string> args = Arguments();
    const quillark::Result<quillark::WindowOptions> parsed = quillark::WindowOptions::Parse(args);
    if (!parsed.Ok()) {
        ConsoleOutput::Write(ConsoleOutput::Stream::kError,
                             "quillark: " + parsed.Reason() + " (see quillark --help)\n");
        return quillark::ToInt(ExitStatus::kUsage);
    }
    const quillark::WindowOptions& options = parsed.Value();
    const quillark::EndpointInputs inputs =
        quillark::EndpointInputs::FromProcess(options.endpoints);
    const quillark::ResolvedEndpoints resolved = quillark::ResolvedEndpoints::Resolve(inputs);
    if (options.help) {
        ConsoleOutput::Write(ConsoleOutput::Stream::kOutput,
                             quillark::WindowOptions::HelpText("quillark", false, resolved));
        return 0;
    }
    if (options.version) {
        ConsoleOutput::Write(ConsoleOutput::Stream::kOutput,
                             std::string("quillark ") + quillark::kVersion + "\n");
        return 0;
    }
    // A mistake in the settings ends the program before any request: never
    // a fallback to the built-in hosts or bounds, the user's requests would
    // go somewhere they did not choose.
    const quillark::Result<std::optional<std::size_t>> history_samples =
        resolved.endpoints.Ok()
            ? quillark::HistoryBound::Choose(options.history_samples, inputs.settings.Value(),
                                             inputs.settings_path)
            : quillark::Fail(resolved.endpoints.Reason());
    if (!history_samples.Ok()) {
        return Refuse(resolved.endpoints.Ok() ? "设置文件有误, 程序无法启动。"
                                              : "服务器地址设置有误, 程序无法启动。",
                      history_samples.Reason());
    }
    quillark::ProbeSettings probe;
    if (const quillark::Result<void> assembled =
            probe.Assemble(inputs.settings.Value(), inputs.settings_path, options.probe);
        !assembled.Ok()) {
        return Refuse("测速设置有误, 程序无法启动。", assembled.Reason());
    }
    return RunWindow(options, resolved.endpoints.Value(), history_samples.Value(), probe,
                     show_command);
}
