#pragma once

#include <QElapsedTimer>
#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>

#include "app/alert_log_window.h"
#include "app/alert_notifier.h"
#include "app/history_window.h"
#include "app/interval_timer.h"
#include "app/region_alerts.h"
#include "app/server_list_filter.h"
#include "app/server_list_model.h"
#include "app/server_list_view.h"
#include "app/status_strip.h"
#include "board/region_board.h"
#include "platform/sys/process_launcher.h"
#include "program/application_actions.h"
#include "program/row_commands.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QPushButton;
class QSystemTrayIcon;
class QTabBar;
class QTreeWidget;

namespace quillark {

// The main window and its event wiring: header clicks sort the server list,
// a right click opens the row menu, activating a row starts a continuous ping.
// With the session's history it also shows each region's statistics, its
// history window and alerts about the regions the user watches.
class MainWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kOuterWidth = 848;
    static constexpr int kOuterHeight = 583;
    static constexpr int kListHeight = 483;

    // The list shows `board`, which outlives the window.
    MainWindow(ApplicationActions& actions, RegionBoard& board, ProcessLauncher& launcher,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // The server list's rows, all of them in the list's order.
    ServerListModel* ListModel() const { return model_; }
    // The rows the filter box lets through, as the view shows them.
    ServerListFilter* Filter() const { return filter_; }
    QLineEdit* FilterBox() const { return filter_box_; }
    QLabel* FilterCount() const { return filter_count_; }
    // The selected row's region, kNone when none.
    RowId SelectedRow() const;

    // The controls.
    ServerListView* ListView() const { return view_; }
    QTabBar* Tabs() const { return tab_bar_; }
    QWidget* Page(int tab) const { return pages_[tab]; }
    QComboBox* IntervalCombo() const { return combo_; }
    IntervalTimer& Timer() { return timer_; }
    QPushButton* TestButton() const { return button_; }
    QMenu* RowMenu() const { return menu_; }
    QTreeWidget* GlobalPingList() const { return global_list_; }
    QWidget* HelpLabel() const { return help_label_; }
    // Where the help tab's links say why they could not open.
    QLabel* HelpNotice() const { return help_notice_; }
    QScrollArea* HelpScroller() const { return help_scroller_; }
    QLabel* UpdateLink() const { return update_link_; }
    StatusStrip* Strip() const { return status_strip_; }
    // The tray icon with its menu (all regions, the alert log, show or hide,
    // quit); none where the desktop has no tray.
    QSystemTrayIcon* Tray() const { return tray_; }
    // The alert log's window while it is open.
    AlertLogWindow* AlertLogWindowOrNull() const { return alert_log_window_.data(); }
    RegionAlerts& Alerts() { return *alerts_; }

    // The latency tooltips, the history windows and the alerts read `history`
    // from now on; it outlives the window. The window attaches the program's
    // history by itself when it is first shown.
    void AttachHistory(SessionHistory& history);

    // Shows the program's status in the strip now (it follows on its own
    // every quarter second).
    void RefreshStatus();

    // The help text, exactly (UTF-8, CR LF line breaks).
    static QString HelpText();

    // Row command handlers.
    void ShowRowMenu();
    void ContinuousPing();
    void TraceRoute();
    // Opens the selected region's history window, or raises the one open.
    void ShowLatencyHistory();
    // Starts or stops the alerts about the selected region.
    void WatchSelectedRegion(bool watched);
    void OpenUpdatePage();
    void OpenGlobalPingRow(int row);
    // The selected rows, or every row the list shows, to the clipboard as
    // tab-separated text.
    void CopySelectedRows();
    void CopyShownRows();
    void ShowAlertLog();
    // The tray icon's click: hides a shown window, shows a hidden one.
    void ToggleShown();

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
    // The outer size: the design's, within the screen's available area.
    QSize OuterSize() const;
    // Where the frame belongs: centred in the available area, title bar in it.
    QPoint FramePosition() const;
    void LayOutBottomRow();
    void SortByColumn(int column);
    void BuildServerTab(QWidget* page);
    void BuildGlobalPingTab(QWidget* page);
    void BuildHelpTab(QWidget* page);
    void BuildFilter(QWidget* page);
    void UpdateFilterCount();
    // The window's colours: text and background set together, so that a
    // dark desktop theme cannot put light text on the light background.
    void UseLightColours();
    void BuildAlerts();
    void SelectTab(int tab);
    std::string SelectedHost();
    // The region's name as its row shows it.
    QString RegionName(RowId row);
    // Starts a row command or opens a link, or says in `notice` (the status
    // strip when none) why it cannot: where the user acted.
    void Launch(const LaunchPlan& plan, QLabel* notice = nullptr);

    ApplicationActions& actions_;
    RegionBoard& board_;
    ProcessLauncher& launcher_;
    bool created_ = false;
    std::optional<QMargins> fitted_frame_;
    QElapsedTimer frame_watch_clock_;
    int placed_ticks_ = 0;
    bool placement_settled_ = false;

    QWidget* tab_control_ = nullptr;
    QTabBar* tab_bar_ = nullptr;
    QWidget* pages_[3] = {};
    ServerListModel* model_ = nullptr;
    ServerListFilter* filter_ = nullptr;
    ServerListView* view_ = nullptr;
    QLineEdit* filter_box_ = nullptr;
    QLabel* filter_count_ = nullptr;
    QLabel* interval_label_ = nullptr;
    QComboBox* combo_ = nullptr;
    QPushButton* button_ = nullptr;
    IntervalTimer timer_;
    QMenu* menu_ = nullptr;
    QTreeWidget* global_list_ = nullptr;
    QWidget* help_label_ = nullptr;
    QLabel* help_notice_ = nullptr;
    QScrollArea* help_scroller_ = nullptr;
    QPointer<AlertLogWindow> alert_log_window_;
    QLabel* update_link_ = nullptr;
    StatusStrip* status_strip_ = nullptr;

    SessionHistory* history_ = nullptr;
    QAction* history_action_ = nullptr;
    QAction* watch_action_ = nullptr;
    std::map<RowId, QPointer<HistoryWindow>> history_windows_;
    QSystemTrayIcon* tray_ = nullptr;
    std::unique_ptr<AlertNotifier> notifier_;  // before the alerts that use it
    std::unique_ptr<RegionAlerts> alerts_;
};

}  // namespace quillark
