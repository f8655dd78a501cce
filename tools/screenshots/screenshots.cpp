// Saves the README's screenshots: the real window and program over the
// services at --endpoints (the fixture server with the sample data), once the
// first test passes have finished: the server list, the list filtered, the
// window under a dark desktop theme, a latency tooltip, the help tab and a
// region's history window.
//
// usage: quillark-screenshots --endpoints URL --out DIR [--passes N]
#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolTip>
#include <chrono>
#include <cstdio>
#include <string>

#include "app/history_window.h"
#include "app/main_window.h"
#include "app/server_list_view.h"
#include "board/server_list_columns.h"
#include "catalogue/endpoints.h"
#include "platform/sys/process_launcher.h"
#include "program/program.h"

namespace {

using namespace std::chrono_literals;
using namespace quillark;

constexpr const char* kUsage =
    "usage: quillark-screenshots --endpoints URL --out DIR [--passes N]\n"
    "Opens the window over the services at URL (the fixture server with the sample\n"
    "data), lets N test passes (default 3) finish and saves demo.png (the server\n"
    "list), filter.png, dark-theme.png, latency-tooltip.png, help-tab.png and\n"
    "history-window.png into DIR.\n"
    "Run it on the offscreen platform (QT_QPA_PLATFORM=offscreen); echoes need root\n"
    "or net.ipv4.ping_group_range covering your group.\n";

// Starts nothing: no row command runs here.
class NoLauncher : public ProcessLauncher {
  public:
    bool Start(const std::vector<std::string>&) override { return true; }
    std::string FindProgram(const std::string&) const override { return {}; }
    std::string GetEnvironment(const std::string&) const override { return {}; }
};

bool SettleWithin(Program& program, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!program.WaitUntilSettled(0ms)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QTest::qWait(50);
    }
    QTest::qWait(300);  // the status strip and the list catch up
    return true;
}

bool Save(const QPixmap& picture, const QString& dir, const char* name) {
    const QString path = dir + "/" + name;
    if (!picture.save(path, "PNG")) {
        std::fprintf(stderr, "quillark-screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// The window with its visible tooltip painted over it where it stands.
QPixmap WithTooltip(QWidget& window) {
    QPixmap picture = window.grab();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->inherits("QTipLabel")) {
            QPainter painter(&picture);
            painter.drawPixmap(window.mapFromGlobal(widget->pos()), widget->grab());
        }
    }
    return picture;
}

// A dark desktop theme, as a dark GTK or KDE theme gives Qt programs.
QPalette DarkTheme() {
    QPalette dark(QColor(53, 53, 53), QColor(45, 45, 45));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        dark.setColor(role, QColor(238, 238, 238));
    }
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    return dark;
}

int Run(const Endpoints& endpoints, const QString& out_dir, int passes) {
    NoLauncher launcher;
    Program program(endpoints);
    auto* window = new MainWindow(program, program.Board(), launcher);  // ends with the process
    window->show();
    if (!QTest::qWaitForWindowExposed(window) || !SettleWithin(program, 60s)) {
        std::fprintf(stderr, "quillark-screenshots: the first test pass did not finish\n");
        return 1;
    }
    for (int pass = 1; pass < passes; ++pass) {
        window->TestButton()->click();
        SettleWithin(program, 30s);
    }
    window->TestButton()->setFocus();
    bool saved = Save(window->grab(), out_dir, "demo.png");

    // The list narrowed to the regions of one network, as typed.
    window->FilterBox()->setText(QString::fromUtf8("网通"));
    QTest::qWait(200);
    saved = Save(window->grab(), out_dir, "filter.png") && saved;
    window->FilterBox()->clear();

    // Under a dark theme the window keeps its light colours, text included.
    const QPalette light = QApplication::palette();
    QApplication::setPalette(DarkTheme());
    QTest::qWait(200);
    saved = Save(window->grab(), out_dir, "dark-theme.png") && saved;
    QApplication::setPalette(light);
    QTest::qWait(100);

    // The first region's latency tooltip, as hovering over the cell shows it.
    ServerListView* view = window->ListView();
    const QModelIndex latency = view->model()->index(0, server_list::kColumnLatency);
    const QRect cell = view->visualRect(latency);
    const QPoint at = view->viewport()->mapToGlobal(cell.center());
    QToolTip::showText(at, view->model()->data(latency, Qt::ToolTipRole).toString(),
                       view->viewport(), cell);
    QTest::qWait(300);
    saved = Save(WithTooltip(*window), out_dir, "latency-tooltip.png") && saved;
    QToolTip::hideText();

    // The first region's history window.
    view->setCurrentIndex(view->model()->index(0, 0));
    window->ShowLatencyHistory();
    QTest::qWait(500);
    // The only history window open, a child of the main window.
    if (auto* history = window->findChild<HistoryWindow*>()) {
        saved = Save(history->grab(), out_dir, "history-window.png") && saved;
        history->close();
    } else {
        std::fprintf(stderr, "quillark-screenshots: the history window did not open\n");
        saved = false;
    }

    window->Tabs()->setCurrentIndex(2);
    QTest::qWait(200);
    saved = Save(window->grab(), out_dir, "help-tab.png") && saved;
    window->Tabs()->setCurrentIndex(0);

    std::fflush(nullptr);
    std::_Exit(saved ? 0 : 1);  // pass threads may still hold the program
}

}  // namespace

int main(int argc, char** argv) {
    std::string base;
    QString out_dir;
    int passes = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--endpoints" && has_value) {
            base = argv[++i];
        } else if (arg == "--out" && has_value) {
            out_dir = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--passes" && has_value) {
            passes = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "quillark-screenshots: unexpected argument %s\n%s", arg.c_str(),
                         kUsage);
            return 2;
        }
    }
    EndpointInputs inputs;
    inputs.command_line.all = base;
    const ResolvedEndpoints resolved = ResolvedEndpoints::Resolve(inputs);
    if (!resolved.endpoints.Ok() || out_dir.isEmpty()) {
        std::fprintf(
            stderr, "quillark-screenshots: %s\n%s",
            resolved.endpoints.Ok() ? "--out is missing" : resolved.endpoints.Reason().c_str(),
            kUsage);
        return 2;
    }
    QApplication application(argc, argv);
    return Run(resolved.endpoints.Value(), out_dir, passes);
}
