#include "app/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>
#include <thread>

#include "app/server_list_text.h"
#include "app/strip_alert_notifier.h"
#include "app/tray_alert_notifier.h"
#include "board/server_list_columns.h"
#include "history/session_history.h"
#include "program/row_commands.h"

// The pictures live in a static library: make sure their resource is linked
// and registered (outside any namespace, as Q_INIT_RESOURCE requires).
static void InitQuillarkResources() {
    Q_INIT_RESOURCE(quillark);
}

namespace quillark {
namespace {

QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const QColor kWindowBackground(252, 252, 254);
constexpr qint64 kFrameWatchMilliseconds = 3000;
// Watch ticks (20 ms each) the framed window must stay in place to be placed.
constexpr int kPlacedTicks = 5;
// The bottom-right corner the design's controls need in the client area
// (the button's, inside the tab control, with a small margin).
constexpr int kDesignBottom = 1 + 515 + 32 + 6;
constexpr int kDesignRight = 720 + 104 + 8;
constexpr int kMinListHeight = 60;
// Dark enough on the window's background for a contrast above 4.5:1.
const QColor kHelpBlue(0, 102, 204);
const QColor kWindowText(32, 32, 32);
// The help tab's content: the design's coordinates, all of it within.
constexpr QSize kHelpContentSize(720, 552);

// The interval choice: text and item value (seconds).
struct IntervalItem {
    const char* text;
    int seconds;
};
constexpr IntervalItem kIntervals[] = {{"手动测速", 0}, {"5秒", 5},   {"10秒", 10},
                                       {"20秒", 20},    {"30秒", 30}, {"60秒", 60}};

QFont PixelFont(int pixels, const QStringList& families = {}) {
    QFont font;
    if (!families.isEmpty()) {
        font.setFamilies(families);
    }
    font.setPixelSize(pixels);
    font.setWeight(QFont::Normal);
    return font;
}

// A transparent label that draws its lines (CR LF separated) at a fixed
// pitch, as the design's 12-pixel font lays them out.
class FixedPitchLabel : public QWidget {
  public:
    FixedPitchLabel(const QString& text, int pitch, QWidget* parent)
        : QWidget(parent), lines_(QString(text).replace("\r\n", "\n").split('\n')), pitch_(pitch) {
        setAttribute(Qt::WA_TranslucentBackground);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        for (int i = 0; i < lines_.size(); ++i) {
            painter.drawText(QRect(0, i * pitch_, width(), pitch_),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, lines_[i]);
        }
    }

  private:
    QStringList lines_;
    int pitch_;
};

QLabel* MakeLabel(QWidget* parent, const char* name, const QRect& geometry, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

}  // namespace

QString MainWindow::HelpText() {
    return Utf8(
        "【Quillark】\r\n\r\n服务器列表、大区状态读取自英雄联盟官方服务器，保证数据最准确。\r\n\r\n"
        "全球Ping功能可同时从全国乃至全球上百个地区测试LOL服务器ping值，此功能在开发中。\r\n\r\n"
        "注意：某些大区（比如影流）拥有多个IP用于负载均衡，测速时IP会随机变化。\r\n\r\n\r\n\r\n"
        "【大区状态说明】\r\n\r\n正常： 该区服务器可正常登入\r\n\r\n"
        "拥挤： 该区服务器拥挤，可能需短时排队\r\n\r\n"
        "满载： 该区服务器满载，可能需长时间排队\r\n\r\n"
        "维护： 该区服务器正在维护，建议选择正常大区游戏\r\n");
}

MainWindow::MainWindow(ApplicationActions& actions, RegionBoard& board, ProcessLauncher& launcher,
                       QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      actions_(actions),
      board_(board),
      launcher_(launcher) {
    InitQuillarkResources();
    // The caption players know the window by; it stays when a release moves
    // the version, which --version, the package and the metrics give.
    setWindowTitle(QStringLiteral("Quillark v1.3"));
    setAutoFillBackground(true);
    UseLightColours();
    setFixedSize(kOuterWidth, kOuterHeight);  // the frame is subtracted once it is known

    // The tab control. Its pages cover its whole area, as the
    // design's coordinates count from the tab control's top left corner.
    tab_control_ = new QWidget(this);
    tab_control_->setObjectName("pages");
    tab_control_->setGeometry(0, 1, 864, 560);
    for (int tab = 0; tab < 3; ++tab) {
        pages_[tab] = new QWidget(tab_control_);
        pages_[tab]->setGeometry(0, 0, 864, 560);
    }
    tab_bar_ = new QTabBar(tab_control_);
    // A sans face for the Latin letters: the design's Song face is a serif
    // substitute where it is missing.
    tab_bar_->setFont(PixelFont(12, {"SimSun", "WenQuanYi Micro Hei", "Noto Sans CJK SC", "Sans"}));
    tab_bar_->setIconSize(QSize(16, 16));
    tab_bar_->setDrawBase(false);
    tab_bar_->addTab(QIcon(":/quillark/tab_servers.png"), Utf8("LOL服务器"));
    tab_bar_->addTab(QIcon(":/quillark/tab_global.png"), Utf8("全球Ping"));
    tab_bar_->addTab(QIcon(":/quillark/tab_help.png"), Utf8("帮助信息"));
    tab_bar_->setGeometry(0, 0, tab_bar_->sizeHint().width(), 22);
    tab_bar_->raise();
    connect(tab_bar_, &QTabBar::currentChanged, this, &MainWindow::SelectTab);

    BuildServerTab(pages_[0]);
    BuildGlobalPingTab(pages_[1]);
    BuildHelpTab(pages_[2]);
    BuildAlerts();
    tab_bar_->setCurrentIndex(0);
    SelectTab(0);
}

void MainWindow::UseLightColours() {
    // The design's light window whatever the desktop's theme: every colour a
    // text is drawn in or on, and the bevels around them, from a light button
    // and window. The selection keeps the theme's colours, which it draws
    // with its own text colour.
    const QPalette light(QColor(240, 240, 240), kWindowBackground);
    QPalette colours = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (QPalette::ColorRole role :
             {QPalette::Window, QPalette::Button, QPalette::Light, QPalette::Midlight,
              QPalette::Mid, QPalette::Dark, QPalette::Shadow, QPalette::BrightText}) {
            colours.setColor(group, role, light.color(group, role));
        }
        const bool enabled = group != QPalette::Disabled;
        const QColor text = enabled ? QColor(Qt::black) : QColor(110, 110, 110);
        colours.setColor(group, QPalette::WindowText, enabled ? kWindowText : text);
        colours.setColor(group, QPalette::Text, text);
        colours.setColor(group, QPalette::ButtonText, text);
        colours.setColor(group, QPalette::Base, Qt::white);
        colours.setColor(group, QPalette::AlternateBase, QColor(245, 245, 245));
        colours.setColor(group, QPalette::ToolTipBase, QColor(255, 255, 220));
        colours.setColor(group, QPalette::ToolTipText, Qt::black);
        colours.setColor(group, QPalette::PlaceholderText, QColor(110, 110, 110));
        colours.setColor(group, QPalette::Link, kHelpBlue);
    }
    setPalette(colours);
}

MainWindow::~MainWindow() {
    delete tab_control_;  // the list view goes while its model still exists
}

void MainWindow::BuildServerTab(QWidget* page) {
    model_ = new ServerListModel(board_, this);
    filter_ = new ServerListFilter(*model_, this);
    view_ = new ServerListView(filter_, page);
    view_->setObjectName("serverList");
    view_->setGeometry(0, 23, 832, kListHeight);
    connect(view_->header(), &QHeaderView::sectionClicked, this, &MainWindow::SortByColumn);
    connect(view_, &QWidget::customContextMenuRequested, this, [this] { ShowRowMenu(); });
    connect(view_, &QAbstractItemView::activated, this, [this] { ContinuousPing(); });
    connect(view_, &ServerListView::CopyRequested, this, &MainWindow::CopySelectedRows);
    BuildFilter(page);

    interval_label_ =
        MakeLabel(page, "intervalLabel", QRect(9, 520, 80, 24), Utf8("自动测速间隔："));
    interval_label_->setFont(PixelFont(12));

    combo_ = new QComboBox(page);
    combo_->setObjectName("intervalChoice");
    combo_->setGeometry(92, 522, 112, 20);
    combo_->setEditable(false);
    combo_->setFont(PixelFont(12));
    for (const IntervalItem& item : kIntervals) {
        combo_->addItem(Utf8(item.text), item.seconds);
    }
    combo_->setCurrentIndex(0);
    connect(combo_, &QComboBox::activated, this, [this](int index) {
        const int seconds = combo_->itemData(index).toInt();
        timer_.SetPeriod(seconds * 1000);
        actions_.IntervalChosen(seconds);
    });
    connect(&timer_, &IntervalTimer::Elapsed, this, [this] { actions_.StartTestPass(); });

    // The free space between the interval box and the button.
    status_strip_ = new StatusStrip(page);
    status_strip_->setGeometry(214, 522, 498, 20);
    status_strip_->setFont(PixelFont(12));
    auto* status_timer = new QTimer(this);
    connect(status_timer, &QTimer::timeout, this, &MainWindow::RefreshStatus);
    connect(status_strip_, &StatusStrip::Clicked, this, &MainWindow::ShowAlertLog);
    status_timer->start(250);

    button_ = new QPushButton(QIcon(":/quillark/button_test.png"), Utf8("手动测速"), page);
    button_->setObjectName("testButton");
    button_->setGeometry(720, 515, 104, 32);
    button_->setIconSize(QSize(24, 24));
    button_->setFont(PixelFont(14));
    button_->setCursor(Qt::PointingHandCursor);
    connect(button_, &QPushButton::clicked, this, [this] {
        actions_.StartTestPass();
        RefreshStatus();
    });

    menu_ = new QMenu(this);
    menu_->setObjectName("rowMenu");
    connect(menu_->addAction(Utf8("持续 Ping")), &QAction::triggered, this,
            &MainWindow::ContinuousPing);
    menu_->addSeparator();
    connect(menu_->addAction(Utf8("路由追踪")), &QAction::triggered, this, &MainWindow::TraceRoute);
    menu_->addSeparator();
    QAction* copy_rows = menu_->addAction(Utf8("复制选中的行"));
    copy_rows->setShortcut(QKeySequence::Copy);  // shown in the menu; the list handles the keys
    connect(copy_rows, &QAction::triggered, this, &MainWindow::CopySelectedRows);
    connect(menu_->addAction(Utf8("复制列表中的所有行")), &QAction::triggered, this,
            &MainWindow::CopyShownRows);
    menu_->addSeparator();
    history_action_ = menu_->addAction(Utf8("延迟历史..."));
    connect(history_action_, &QAction::triggered, this, &MainWindow::ShowLatencyHistory);
    watch_action_ = menu_->addAction(Utf8("状态变化提醒"));
    watch_action_->setCheckable(true);
    connect(watch_action_, &QAction::triggered, this, &MainWindow::WatchSelectedRegion);
}

void MainWindow::BuildFilter(QWidget* page) {
    // Right of the tabs, over the list's top right corner.
    filter_box_ = new QLineEdit(page);
    filter_box_->setObjectName("filterBox");
    filter_box_->setPlaceholderText(Utf8("筛选：名称、大区、域名、IP 或位置"));
    filter_box_->setClearButtonEnabled(true);
    filter_box_->setFont(PixelFont(12));
    filter_count_ = MakeLabel(page, "filterCount", QRect(), QString());
    filter_count_->setFont(PixelFont(12));
    filter_count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(filter_box_, &QLineEdit::textChanged, filter_, &ServerListFilter::SetText);
    connect(filter_, &ServerListFilter::CountsChanged, this, &MainWindow::UpdateFilterCount);
    UpdateFilterCount();
}

void MainWindow::UpdateFilterCount() {
    filter_count_->setText(
        Utf8("%1 / %2 个区").arg(filter_->ShownRegions()).arg(filter_->AllRegions()));
}

void MainWindow::BuildAlerts() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        notifier_ = std::make_unique<StripAlertNotifier>(*status_strip_);
    } else {
        QIcon icon = QGuiApplication::windowIcon();
        tray_ = new QSystemTrayIcon(icon.isNull() ? QIcon(":/quillark/logo.png") : icon, this);
        tray_->setToolTip(windowTitle());
        auto* tray_menu = new QMenu(this);
        tray_menu->setObjectName("trayMenu");
        QAction* all_regions = tray_menu->addAction(Utf8("所有大区"));
        all_regions->setCheckable(true);
        connect(tray_menu->addAction(Utf8("提醒记录...")), &QAction::triggered, this,
                &MainWindow::ShowAlertLog);
        tray_menu->addSeparator();
        connect(tray_menu->addAction(Utf8("显示/隐藏窗口")), &QAction::triggered, this,
                &MainWindow::ToggleShown);
        // Closing the window is what ends the program.
        connect(tray_menu->addAction(Utf8("退出")), &QAction::triggered, this, [this] {
            show();
            close();
        });
        tray_->setContextMenu(tray_menu);
        connect(tray_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger) {
                        ToggleShown();
                    }
                });
        tray_->show();
        notifier_ = std::make_unique<TrayAlertNotifier>(*tray_);
        connect(all_regions, &QAction::toggled, this,
                [this](bool all) { alerts_->SetAllRegions(all); });
    }
    alerts_ =
        std::make_unique<RegionAlerts>(*notifier_, [this](RowId row) { return RegionName(row); });
}

void MainWindow::AttachHistory(SessionHistory& history) {
    history_ = &history;
    model_->SetHistory(&history);
    alerts_->Listen(history);
}

void MainWindow::BuildGlobalPingTab(QWidget* page) {
    global_list_ = new QTreeWidget(page);
    global_list_->setObjectName("globalPingList");
    global_list_->setGeometry(0, 23, 872, 554);
    global_list_->setRootIsDecorated(false);
    global_list_->setItemsExpandable(false);
    global_list_->setAllColumnsShowFocus(true);
    global_list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    global_list_->setSelectionMode(QAbstractItemView::SingleSelection);
    global_list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    global_list_->setSortingEnabled(false);
    global_list_->setFrameShape(QFrame::StyledPanel);
    global_list_->setFrameShadow(QFrame::Sunken);
    QPalette colours = global_list_->palette();
    colours.setColor(QPalette::Text, Qt::black);
    colours.setColor(QPalette::Base, Qt::white);
    global_list_->setPalette(colours);
    QStringList titles;
    for (const ColumnSpec& column : global_ping_list::kColumns) {
        titles << Utf8(column.title_utf8);
    }
    global_list_->setColumnCount(global_ping_list::kColumnCount);
    global_list_->setHeaderLabels(titles);
    global_list_->header()->setSectionsMovable(false);
    global_list_->header()->setSectionsClickable(true);  // clicks do nothing
    global_list_->header()->setStretchLastSection(false);
    for (const ColumnSpec& column : global_ping_list::kColumns) {
        global_list_->header()->resizeSection(column.index, column.width);
    }
    connect(global_list_, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { OpenGlobalPingRow(index.row()); });
}

void MainWindow::BuildHelpTab(QWidget* tab_page) {
    // The design's layout in a scroller: at a large scale or on a small
    // screen every part stays in reach.
    help_scroller_ = new QScrollArea(tab_page);
    help_scroller_->setObjectName("helpScroller");
    help_scroller_->setFrameShape(QFrame::NoFrame);
    help_scroller_->setWidgetResizable(false);
    help_scroller_->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget();
    page->setObjectName("helpContent");
    page->setFixedSize(kHelpContentSize);
    page->setAutoFillBackground(false);
    help_scroller_->setWidget(page);

    // The help text, blue, with its line breaks. The design's box
    // (488 x 264) holds its 22 visible lines at a 12-pixel line pitch.
    help_label_ = new FixedPitchLabel(HelpText(), 12, page);
    help_label_->setObjectName("helpText");
    help_label_->setGeometry(221, 72, 488, 264);
    help_label_->setFont(PixelFont(12));
    help_label_->setProperty("sourceText", HelpText());
    QPalette blue = help_label_->palette();
    blue.setColor(QPalette::WindowText, kHelpBlue);
    help_label_->setPalette(blue);

    auto* logo = new QLabel(page);
    logo->setObjectName("logo");
    logo->setGeometry(53, 69, 96, 96);
    logo->setPixmap(QPixmap(":/quillark/logo.png"));

    auto* code = new QLabel(page);
    code->setObjectName("donationCode");
    code->setGeometry(211, 382, 150, 150);
    code->setPixmap(QPixmap(":/quillark/qr_code.png"));

    auto* donation = MakeLabel(page, "donationLink", QRect(413, 392, 192, 24),
                               QString("<a href=\"%1\">%2</a>")
                                   .arg(Utf8(kDonationAddress), Utf8("觉得好用？请作者喝杯咖啡")));
    donation->setFont(PixelFont(12));
    donation->setTextFormat(Qt::RichText);
    donation->setCursor(Qt::PointingHandCursor);
    connect(donation, &QLabel::linkActivated, this, [this](const QString& link) {
        Launch(PlanOpenLink(link.toStdString(), launcher_), help_notice_);
    });

    auto* hint = MakeLabel(page, "donationHint", QRect(413, 432, 288, 16),
                           Utf8("← 用手机扫描左侧二维码即可捐助，谢谢支持！"));
    hint->setFont(PixelFont(12));
    hint->setCursor(Qt::PointingHandCursor);

    update_link_ = MakeLabel(page, "updateLink", QRect(413, 467, 264, 16),
                             Utf8("更新下载： ") + Utf8(kUpdatePageAddress) + "\r\n");
    update_link_->setFont(PixelFont(12));
    update_link_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    update_link_->setCursor(Qt::PointingHandCursor);
    update_link_->installEventFilter(this);

    auto* rights = new QLabel(Utf8("Quillark © 本程序作者 保留所有权利"), page);
    rights->setObjectName("rightsNotice");
    rights->setGeometry(413, 503, 257, 21);
    rights->setFont(PixelFont(12));

    help_notice_ = MakeLabel(page, "helpNotice", QRect(211, 532, 500, 18), QString());
    help_notice_->setFont(PixelFont(12));
    QPalette red = help_notice_->palette();
    red.setColor(QPalette::WindowText, QColor(200, 0, 0));
    help_notice_->setPalette(red);
}

void MainWindow::SelectTab(int tab) {
    for (int i = 0; i < 3; ++i) {
        pages_[i]->setVisible(i == tab);
    }
    tab_bar_->raise();
}

void MainWindow::SortByColumn(int column) {
    model_->SortByColumn(column);
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (created_) {
        return;
    }
    created_ = true;
    FitToFrame();
    WatchForTheFrame();
    OnCreated();
}

void MainWindow::WatchForTheFrame() {
    // A window manager adds its frame after the window is mapped and may
    // place the window itself meanwhile; as the window's position is its
    // frame's, no move event need follow. Fit and place again until the frame
    // is known and the window has stayed where it belongs for a moment, or
    // for a few seconds at most; after that, a move is the user's.
    auto* watch = new QTimer(this);
    frame_watch_clock_.start();
    connect(watch, &QTimer::timeout, this, [this, watch] {
        FitToFrame();
        const bool framed = fitted_frame_.has_value() && !fitted_frame_->isNull();
        placed_ticks_ =
            framed && frameGeometry().topLeft() == FramePosition() ? placed_ticks_ + 1 : 0;
        if (placed_ticks_ >= kPlacedTicks ||
            frame_watch_clock_.elapsed() > kFrameWatchMilliseconds) {
            placement_settled_ = true;
            watch->stop();
            watch->deleteLater();
        }
    });
    watch->start(20);
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // A window manager adds its frame after the first show (it reparents the
    // window and then moves it): fit again once the frame is known.
    if (created_ && !placement_settled_) {
        FitToFrame();
    }
}

QSize MainWindow::OuterSize() const {
    QSize outer(kOuterWidth, kOuterHeight);
    // The offscreen platform's screen is nobody's to look at (its default is
    // smaller than the window): there the window keeps the design's size, as
    // its screenshots show it.
    const QScreen* screen = this->screen();
    if (screen != nullptr && QGuiApplication::platformName() != QLatin1String("offscreen")) {
        outer = outer.boundedTo(screen->availableGeometry().size());
    }
    return outer;
}

QPoint MainWindow::FramePosition() const {
    const QScreen* screen = this->screen();
    if (screen == nullptr) {
        return frameGeometry().topLeft();
    }
    // Centred, but never with its title bar above or left of the screen's
    // available area; OuterSize keeps the rest within it.
    const QRect available = screen->availableGeometry();
    QRect outer(QPoint(0, 0), OuterSize());
    outer.moveCenter(available.center());
    return QPoint(std::max(outer.left(), available.left()), std::max(outer.top(), available.top()));
}

void MainWindow::FitToFrame() {
    const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    const QSize outer = OuterSize();
    const QSize client(outer.width() - frame.left() - frame.right(),
                       outer.height() - frame.top() - frame.bottom());
    if (fitted_frame_ != frame) {
        fitted_frame_ = frame;
        setFixedSize(client);
    }
    if (!placement_settled_ && frameGeometry().topLeft() != FramePosition()) {
        move(FramePosition());  // a window's position is its frame's
    }
}

void MainWindow::LayOutBottomRow() {
    // The design's controls fit the design's size; in a smaller window (a
    // small screen, a large scale) the row under the list moves up and the
    // button left so that they stay in view, and the list gives way.
    const int shift_y = std::min(0, height() - kDesignBottom);
    const int shift_x = std::min(0, width() - kDesignRight);
    view_->setGeometry(0, 23, width(), std::max(kMinListHeight, kListHeight + shift_y));
    interval_label_->move(9, 520 + shift_y);
    combo_->move(92, 522 + shift_y);
    status_strip_->setGeometry(214, 522 + shift_y, std::max(80, 498 + shift_x), 20);
    button_->move(720 + shift_x, 515 + shift_y);
    const int filter_right = width() - 16;
    filter_count_->setGeometry(filter_right - 84, 1, 84, 20);
    const int filter_left = std::max(tab_bar_->geometry().right() + 8, filter_right - 84 - 6 - 220);
    filter_box_->setGeometry(filter_left, 1, std::max(60, filter_right - 90 - filter_left), 20);
    help_scroller_->setGeometry(0, 0, width(), height() - 1);
}

void MainWindow::OnCreated() {
    if (SessionHistory* history = actions_.SessionHistoryOrNull()) {
        AttachHistory(*history);
    }
    actions_.LoadServerList();  // on the program's own thread: returns at once
    button_->setFocus(Qt::OtherFocusReason);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (view_ != nullptr && button_ != nullptr && help_scroller_ != nullptr) {
        LayOutBottomRow();
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == update_link_ && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        OpenUpdatePage();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

RowId MainWindow::SelectedRow() const {
    if (view_ == nullptr || view_->selectionModel() == nullptr) {
        return RowId::kNone;
    }
    int first = -1;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows()) {
        if (first < 0 || index.row() < first) {
            first = index.row();
        }
    }
    return filter_->IdAt(first);
}

void MainWindow::CopySelectedRows() {
    std::vector<int> shown_rows;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows()) {
        shown_rows.push_back(index.row());
    }
    std::sort(shown_rows.begin(), shown_rows.end());
    std::vector<const Region*> regions;
    for (const int row : shown_rows) {
        if (const Region* region = model_->Find(filter_->IdAt(row))) {
            regions.push_back(region);
        }
    }
    if (!regions.empty()) {
        QApplication::clipboard()->setText(ServerListText::Tsv(regions));
    }
}

void MainWindow::CopyShownRows() {
    std::vector<const Region*> regions;
    for (int row = 0; row < filter_->rowCount(); ++row) {
        if (const Region* region = model_->Find(filter_->IdAt(row))) {
            regions.push_back(region);
        }
    }
    QApplication::clipboard()->setText(ServerListText::Tsv(regions));
}

void MainWindow::ShowAlertLog() {
    if (alert_log_window_.isNull()) {
        alert_log_window_ = new AlertLogWindow(alerts_->Log(), this);
        alert_log_window_->setAttribute(Qt::WA_DeleteOnClose);
    }
    alert_log_window_->show();
    alert_log_window_->raise();
    alert_log_window_->activateWindow();
}

void MainWindow::ToggleShown() {
    if (isVisible() && !isMinimized()) {
        hide();
        return;
    }
    showNormal();
    raise();
    activateWindow();
}

std::string MainWindow::SelectedHost() {
    const Region* region = model_->Find(SelectedRow());
    return region != nullptr ? region->host : std::string();
}

QString MainWindow::RegionName(RowId row) {
    const Region* region = model_->Find(row);
    return region != nullptr ? QString::fromStdString(region->display_name).trimmed() : QString();
}

void MainWindow::ShowRowMenu() {
    const RowId row = SelectedRow();
    history_action_->setEnabled(row != RowId::kNone && history_ != nullptr);
    watch_action_->setEnabled(row != RowId::kNone && history_ != nullptr);
    watch_action_->setChecked(alerts_->IsWatched(row));
    menu_->popup(QCursor::pos() + QPoint(3, 3));
}

void MainWindow::RefreshStatus() {
    const ProgramStatus status = actions_.Status();
    model_->SetProbeInUse(QString::fromStdString(status.probe_in_use));
    status_strip_->Show(status);
}

void MainWindow::Launch(const LaunchPlan& plan, QLabel* notice) {
    const std::string problem = StartPlan(plan, launcher_);
    if (notice != nullptr) {
        notice->setText(Utf8(problem));  // cleared once a link opens
    } else if (!problem.empty()) {
        status_strip_->ShowNotice(Utf8(problem));
    }
}

void MainWindow::ContinuousPing() {
    Launch(PlanRowCommand({RowTool::kContinuousPing, SelectedHost()}, launcher_));
}

void MainWindow::TraceRoute() {
    Launch(PlanRowCommand({RowTool::kRouteTrace, SelectedHost()}, launcher_));
}

void MainWindow::ShowLatencyHistory() {
    const RowId row = SelectedRow();
    if (row == RowId::kNone || history_ == nullptr) {
        return;
    }
    std::erase_if(history_windows_, [](const auto& entry) { return entry.second.isNull(); });
    QPointer<HistoryWindow>& window = history_windows_[row];
    if (window.isNull()) {
        window = new HistoryWindow(*history_, row, RegionName(row), this);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void MainWindow::WatchSelectedRegion(bool watched) {
    const RowId row = SelectedRow();
    if (row != RowId::kNone) {
        alerts_->SetWatched(row, watched);
    }
}

void MainWindow::OpenUpdatePage() {
    Launch(PlanOpenLink(kUpdatePageAddress, launcher_), help_notice_);
}

void MainWindow::OpenGlobalPingRow(int row) {
    QTreeWidgetItem* item = global_list_->topLevelItem(row);
    const std::string address = item != nullptr ? item->text(1).toStdString() : std::string();
    Launch(PlanOpenLink(address, launcher_));
}

}  // namespace quillark
