/*
 * Shows the alert log in its own window: a three-column list and a summary line with the entry and
 * dropped counts. The constructor connects the log's Added signal to Fill, so every Add clears and
 * rebuilds the whole list while the window exists. The window holds only a reference to the log.
 */
#include "app/alert_log_window.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/alert_log.h"

namespace quillark {

AlertLogWindow::AlertLogWindow(const AlertLog& log, QWidget* parent)
    : QWidget(parent, Qt::Window), log_(log) {
    setObjectName("alertLog");
    setWindowTitle(QString::fromUtf8("提醒记录"));
    resize(520, 360);
    auto* layout = new QVBoxLayout(this);
    summary_ = new QLabel(this);
    layout->addWidget(summary_);
    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setColumnCount(3);
    list_->setHeaderLabels(
        {QString::fromUtf8("时间"), QString::fromUtf8("大区"), QString::fromUtf8("变化")});
    list_->header()->setStretchLastSection(true);
    list_->setColumnWidth(0, 140);
    list_->setColumnWidth(1, 140);
    layout->addWidget(list_);
    connect(&log_, &AlertLog::Added, this, &AlertLogWindow::Fill);
    Fill();
}

void AlertLogWindow::Fill() {
    list_->clear();
    QList<QTreeWidgetItem*> items;
    // Walking the deque backwards puts the newest entry, kept last by the log, at the top of the
    // list.
    for (auto entry = log_.Entries().rbegin(); entry != log_.Entries().rend(); ++entry) {
        items << new QTreeWidgetItem(
            {entry->time.toString("yyyy-MM-dd HH:mm:ss"), entry->region, entry->change});
    }
    list_->addTopLevelItems(items);
    QString summary =
        log_.Entries().empty()
            ? QString::fromUtf8(
                  "还没有提醒：在服务器列表的右键菜单中选择“状态变化提醒”，"
                  "或在托盘菜单中选择“所有大区”。")
            : QString::fromUtf8("共 %1 条提醒，最新的在最前").arg(log_.Entries().size());
    // After 1005 alerts the log holds 1000 and Dropped is 5, so the summary counts 1000 and adds
    // that 5 older ones are gone.
    if (log_.Dropped() > 0) {
        summary += QString::fromUtf8("（更早的 %1 条已不保留）").arg(log_.Dropped());
    }
    summary_->setText(summary);
}

}  // namespace quillark
