// Quillark's entry: the window, or the headless front end with --headless.

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "cli/headless_front_end.h"
#include "cli/headless_options.h"
#include "http/module_state.h"
#include "platform/allocator_policy.h"
#include "platform/process_launcher.h"
#include "program/program.h"
#include "version.h"

namespace {

using namespace std::chrono_literals;

struct WindowOptions {
    std::string screenshot;
    quillark::EndpointInputs::PerService endpoints;
};

// False with `error` naming the argument that is unknown, lacks its value or
// belongs to the headless program only.
bool ParseWindowOptions(const std::vector<std::string>& args, WindowOptions& options,
                        std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::optional<std::string>* endpoint =
            quillark::HeadlessOptions::EndpointOption(arg, options.endpoints);
        if (arg == "--screenshot" || endpoint != nullptr) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            (endpoint != nullptr ? **endpoint : options.screenshot) = args[++i];
        } else if (quillark::HeadlessOptions::IsHeadlessOnly(arg)) {
            error = arg + " needs --headless (or use quillark-cli): the window runs until closed";
            return false;
        } else {
            error = "unknown argument: " + arg;
            return false;
        }
    }
    return true;
}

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
            std::_Exit(2);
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
        const bool saved = settled && window.grab().save(file, "PNG");
        if (!saved) {
            std::fprintf(stderr, "quillark: could not save the screenshot\n");
        }
        QApplication::exit(saved ? 0 : 1);
    });
    timer->start(200);
}

int RunWindow(int argc, char** argv, const WindowOptions& options,
              const quillark::ResolvedEndpoints& resolved) {
    quillark::ModuleStartup();
    PlatformStartGuard platform_guard;
    QApplication application(argc, argv);
    platform_guard.Release();
    if (!resolved.endpoints) {
        // Never a fallback to the built-in hosts: the user's requests would
        // go somewhere they did not choose.
        std::fprintf(stderr, "quillark: %s\n", resolved.error.c_str());
        QMessageBox::critical(nullptr, QStringLiteral("Quillark"),
                              QString::fromUtf8("服务器地址设置有误, 程序无法启动。\n\n") +
                                  QString::fromStdString(resolved.error));
        quillark::ModuleShutdown();
        return 2;
    }
    const quillark::Endpoints& endpoints = *resolved.endpoints;
    QApplication::setApplicationVersion(quillark::kVersion);
    QGuiApplication::setDesktopFileName(quillark::kApplicationId);
    QApplication::setWindowIcon(ApplicationIcon());
    quillark::Program program(endpoints);
    static quillark::PosixProcessLauncher launcher;
    auto window = std::make_unique<quillark::MainWindow>(program, program.Board(), launcher);
    window->show();
    if (!options.screenshot.empty()) {
        SaveScreenshotWhenSettled(*window, program, QString::fromStdString(options.screenshot));
    }
    const int result = application.exec();
    // The window goes before the program whose board it shows.
    window.reset();
    if (program.RunningThreads() > 0) {
        // Workers still wait for echoes and use the program: end without
        // running destructors under them.
        std::fflush(nullptr);
        std::_Exit(result);
    }
    quillark::ModuleShutdown();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    quillark::KeepFreedMemoryForReuse();
    const std::vector<std::string> args(argv + 1, argv + argc);
    bool headless = false;
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            // The endpoints the other arguments choose, as far as they parse.
            quillark::HeadlessOptions options;
            std::string ignored;
            quillark::HeadlessOptions::Parse(args, options, ignored);
            std::fputs(quillark::HeadlessOptions::HelpText(
                           quillark::ResolvedEndpoints::Resolve(
                               quillark::EndpointInputs::FromProcess(options.endpoints)))
                           .c_str(),
                       stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("quillark %s\n", quillark::kVersion);
            return 0;
        }
        headless = headless || arg == "--headless";
    }
    if (headless) {
        quillark::HeadlessOptions options;
        std::string error;
        if (!quillark::HeadlessOptions::Parse(args, options, error)) {
            std::fprintf(stderr, "quillark: %s (see --help)\n", error.c_str());
            return 2;
        }
        return quillark::RunHeadless(options, "quillark");
    }
    WindowOptions options;
    std::string error;
    if (!ParseWindowOptions(args, options, error)) {
        std::fprintf(stderr, "quillark: %s (see --help)\n", error.c_str());
        return 2;
    }
    if (!HasDisplay()) {
        std::fprintf(stderr,
                     "quillark: no display to open the window on (DISPLAY and WAYLAND_DISPLAY "
                     "are unset); run quillark-cli or quillark --headless for the list as text\n");
        return 2;
    }
    // An unusable endpoint ends the program, with a message in a window,
    // before any request goes elsewhere.
    return RunWindow(argc, argv, options,
                     quillark::ResolvedEndpoints::Resolve(
                         quillark::EndpointInputs::FromProcess(options.endpoints)));
}
