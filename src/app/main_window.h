#pragma once

#include <QElapsedTimer>
#include <QMargins>
#include <QWidget>
#include <memory>
#include <optional>

#include "app/interval_timer.h"
#include "app/qt_list_control.h"
#include "app/status_strip.h"
#include "listview/column_sort.h"
#include "platform/process_launcher.h"
#include "program/application_actions.h"

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabBar;
class QTreeWidget;

namespace quillark {

// The main window and its event wiring: header clicks sort the server list,
// a right click opens the row menu, activating a row starts a continuous ping.
class MainWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kOuterWidth = 848;
    static constexpr int kOuterHeight = 583;
    static constexpr int kListHeight = 483;

    MainWindow(ApplicationActions& actions, ProcessLauncher& launcher,
               SortState& sort_state = ProcessSortState(), QWidget* parent = nullptr);
    ~MainWindow() override;

    // The server list's operations, valid while the window lives.
    QtListControl& ServerList() { return *list_; }

    // The controls, by their design names.
    ServerListView* ListView() const { return list_->View(); }
    QTabBar* Tabs() const { return tab_bar_; }
    QWidget* Page(int tab) const { return pages_[tab]; }
    QComboBox* IntervalCombo() const { return combo_; }
    IntervalTimer& Timer() { return timer_; }
    QPushButton* TestButton() const { return button_; }
    QMenu* RowMenu() const { return menu_; }
    QTreeWidget* GlobalPingList() const { return global_list_; }
    QWidget* HelpLabel() const { return help_label_; }
    QLabel* UpdateLink() const { return update_link_; }
    StatusStrip* Strip() const { return status_strip_; }

    // The help text, exactly (UTF-8, CR LF line breaks).
    static QString HelpText();

    // Row command handlers.
    void ShowRowMenu();
    void ContinuousPing();
    void TraceRoute();
    void OpenUpdatePage();
    void OpenGlobalPingRow(int row);

  protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OnCreated();
    // Fits the outer size (frame included) to the design and centres the
    // frame on the screen; again whenever the window manager's frame changes.
    void FitToFrame();
    void WatchForTheFrame();
    void SortByColumn(int column);
    void BuildServerTab(QWidget* page);
    void BuildGlobalPingTab(QWidget* page);
    void BuildHelpTab(QWidget* page);
    void SelectTab(int tab);
    std::string SelectedHost();
    // Starts a row command, or says in the status strip why it cannot start.
    void RunRowCommand(const std::string& command_line);
    void RefreshStatus();

    ApplicationActions& actions_;
    ProcessLauncher& launcher_;
    SortState& sort_state_;
    bool created_ = false;
    std::optional<QMargins> fitted_frame_;
    QElapsedTimer frame_watch_clock_;

    QWidget* tab_control_ = nullptr;
    QTabBar* tab_bar_ = nullptr;
    QWidget* pages_[3] = {};
    std::unique_ptr<QtListControl> list_;
    QComboBox* combo_ = nullptr;
    QPushButton* button_ = nullptr;
    IntervalTimer timer_;
    QMenu* menu_ = nullptr;
    QTreeWidget* global_list_ = nullptr;
    QWidget* help_label_ = nullptr;
    QLabel* update_link_ = nullptr;
    StatusStrip* status_strip_ = nullptr;
};

}  // namespace quillark
