// Quillark's entry: the window, or the headless front end with --headless.

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/qt_translation.h"
#include "cli/exit_status.h"
#include "cli/headless_front_end.h"
#include "cli/headless_options.h"
#include "cli/window_options.h"
#include "history/history_bound.h"
#include "platform/sys/allocator_policy.h"
#include "platform/sys/process_launcher.h"
#include "program/program.h"
#include "support/result.h"
#include "version.h"

namespace {

using namespace std::chrono_literals;

// Qt aborts when no display can be opened; say what to do instead. A platform
// chosen through QT_QPA_PLATFORM (offscreen, vnc, ...) is the user's decision.
bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

// Qt ends the process when it cannot open its platform (no X server behind
// DISPLAY, a broken Wayland socket), after advising a reinstall. While the
// application starts, Qt's messages are held back: on that fatal one the
// program says what to do instead and exits 2; otherwise they go out as usual.
class PlatformStartGuard {
  public:
    PlatformStartGuard() { previous_ = qInstallMessageHandler(&PlatformStartGuard::Hold); }
    ~PlatformStartGuard() { Release(); }
    PlatformStartGuard(const PlatformStartGuard&) = delete;
    PlatformStartGuard& operator=(const PlatformStartGuard&) = delete;

    // The application has started: the held messages go to Qt's handler.
    void Release() {
        if (previous_ == nullptr) {
            return;
        }
        qInstallMessageHandler(previous_);
        for (const Held& message : held_) {
            previous_(message.type, QMessageLogContext(), message.text);
        }
        held_.clear();
        previous_ = nullptr;
    }

  private:
    struct Held {
        QtMsgType type;
        QString text;
    };

    static void Hold(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr,
                         "quillark: cannot open the window on this display; run quillark-cli "
                         "(or quillark --headless) for the list as text\n");
            // Qt aborts after a fatal message; no thread of ours exists yet.
            std::quick_exit(quillark::ToInt(quillark::ExitStatus::kUsage));
        }
        held_.push_back({type, text});
    }

    static inline QtMessageHandler previous_ = nullptr;
    static inline std::vector<Held> held_;
};

// The launcher's icon at every size it is drawn in, for the title and task bars.
QIcon ApplicationIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/quillark/icons/%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

// Saves the window once the loader and the first test pass have finished,
// then ends the program; gives up after a minute.
void SaveScreenshotWhenSettled(quillark::MainWindow& window, quillark::Program& program,
                               const QString& file) {
    auto* timer = new QTimer(&window);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    QObject::connect(timer, &QTimer::timeout, &window, [&window, &program, file, timer, deadline] {
        const bool settled = program.WaitUntilSettled(0ms);
        if (!settled && std::chrono::steady_clock::now() < deadline) {
            return;
        }
        timer->stop();
        // The list and the strip as they stand now: the model would otherwise
        // catch up with the board only on its next frame.
        window.ListModel()->Refresh();
        window.RefreshStatus();
        const bool saved = settled && window.grab().save(file, "PNG");
        if (!saved) {
            std::fprintf(stderr, "quillark: could not save the screenshot\n");
        }
        QApplication::exit(
            quillark::ToInt(saved ? quillark::ExitStatus::kOk : quillark::ExitStatus::kFailure));
    });
    timer->start(200);
}

// `probe_assembled` says whether the probe settings can be used, and why not.
int RunWindow(int argc, char** argv, const quillark::WindowOptions& options,
              const quillark::EndpointInputs& inputs, const quillark::ResolvedEndpoints& resolved,
              const quillark::ProbeSettings& probe, const quillark::Result<void>& probe_assembled) {
    PlatformStartGuard platform_guard;
    QApplication application(argc, argv);
    platform_guard.Release();
    quillark::QtTranslation qt_translation;
    if (!qt_translation.Install()) {
        std::fprintf(stderr,
                     "quillark: Qt's Chinese translations are not installed "
                     "(qt6-translations-l10n): its dialogs speak English\n");
    }
    // None from the user: a day of samples at the interval chosen.
    const quillark::Result<std::optional<std::size_t>> history_samples =
        resolved.endpoints.Ok()
            ? quillark::HistoryBound::Choose(options.history_samples, inputs.settings.Value(),
                                             inputs.settings_path)
            : quillark::Fail(resolved.endpoints.Reason());
    if (!history_samples.Ok()) {
        const std::string& settings_error = history_samples.Reason();
        // A mistake in the settings ends the program before any request:
        // never a fallback to the built-in hosts or bounds, the user's
        // requests would go somewhere they did not choose.
        std::fprintf(stderr, "quillark: %s\n", settings_error.c_str());
        QMessageBox::critical(
            nullptr, QStringLiteral("Quillark"),
            QString::fromUtf8(resolved.endpoints.Ok() ? "设置文件有误, 程序无法启动。\n\n"
                                                      : "服务器地址设置有误, 程序无法启动。\n\n") +
                QString::fromStdString(settings_error));
        return quillark::ToInt(quillark::ExitStatus::kUsage);
    }
    if (!probe_assembled.Ok()) {
        std::fprintf(stderr, "quillark: %s\n", probe_assembled.Reason().c_str());
        QMessageBox::critical(nullptr, QStringLiteral("Quillark"),
                              QString::fromUtf8("测速设置有误, 程序无法启动。\n\n") +
                                  QString::fromStdString(probe_assembled.Reason()));
        return quillark::ToInt(quillark::ExitStatus::kUsage);
    }
    const quillark::Endpoints& endpoints = resolved.endpoints.Value();
    QApplication::setApplicationVersion(quillark::kVersion);
    QGuiApplication::setDesktopFileName(quillark::kApplicationId);
    QApplication::setWindowIcon(ApplicationIcon());
    quillark::Program program(endpoints, history_samples.Value(), probe);
    static quillark::SystemProcessLauncher launcher;
    auto window = std::make_unique<quillark::MainWindow>(program, program.Board(), launcher);
    window->show();
    if (!options.screenshot.empty()) {
        SaveScreenshotWhenSettled(*window, program, QString::fromStdString(options.screenshot));
    }
    const int result = application.exec();
    // The window goes before the program whose board it shows; the program
    // then stops its work and joins its threads.
    window.reset();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    quillark::KeepFreedMemoryForReuse();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int usage_error = quillark::ToInt(quillark::ExitStatus::kUsage);
    if (std::find(args.begin(), args.end(), "--headless") != args.end()) {
        const quillark::Result<quillark::HeadlessOptions> parsed =
            quillark::HeadlessOptions::Parse(args);
        if (!parsed.Ok()) {
            std::fprintf(stderr, "quillark: %s (see quillark-cli --help)\n",
                         parsed.Reason().c_str());
            return usage_error;
        }
        const quillark::HeadlessOptions& options = parsed.Value();
        if (options.help) {
            std::fputs(quillark::HeadlessOptions::HelpText(
                           quillark::ResolvedEndpoints::Resolve(
                               quillark::EndpointInputs::FromProcess(options.endpoints)))
                           .c_str(),
                       stdout);
            return 0;
        }
        if (options.version) {
            std::printf("quillark %s\n", quillark::kVersion);
            return 0;
        }
        return quillark::RunHeadless(options, "quillark");
    }
    const quillark::Result<quillark::WindowOptions> parsed = quillark::WindowOptions::Parse(args);
    if (!parsed.Ok()) {
        std::fprintf(stderr, "quillark: %s (see quillark --help)\n", parsed.Reason().c_str());
        return usage_error;
    }
    const quillark::WindowOptions& options = parsed.Value();
    const quillark::EndpointInputs inputs =
        quillark::EndpointInputs::FromProcess(options.endpoints);
    const quillark::ResolvedEndpoints endpoints = quillark::ResolvedEndpoints::Resolve(inputs);
    if (options.help) {
        std::fputs(quillark::WindowOptions::HelpText("quillark", true, endpoints).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("quillark %s\n", quillark::kVersion);
        return 0;
    }
    if (!HasDisplay()) {
        std::fprintf(stderr,
                     "quillark: no display to open the window on (DISPLAY and WAYLAND_DISPLAY "
                     "are unset); run quillark-cli or quillark --headless for the list as text\n");
        return usage_error;
    }
    quillark::ProbeSettings probe;
    // An unreadable settings file is the endpoints' error, told first.
    const quillark::Result<void> probe_assembled =
        probe.Assemble(inputs.settings.Ok() ? inputs.settings.Value() : std::nullopt,
                       inputs.settings_path, options.probe);
    // An unusable endpoint or setting ends the program, with a message in a
    // window, before any request goes elsewhere.
    return RunWindow(argc, argv, options, inputs, endpoints, probe, probe_assembled);
}
