#include "app/tray_alert_notifier.h"

#include <gtest/gtest.h>

#include <QSystemTrayIcon>

namespace quillark {
namespace {

// Hosts losing echoes must not push an advertised state change out of the
// message: answering lines make room first, and are counted.
TEST(TrayAlertNotifier, AStateChangeStaysInTheMessageWhenAnsweringAlertsFloodIt) {
    QSystemTrayIcon tray;
    TrayAlertNotifier notifier(tray);
    const QString title = QString::fromUtf8("状态变化提醒");
    const QString state_change = QString::fromUtf8("祖安03区：大区状态 正常 → 维护");
    notifier.Notify(title, state_change, AlertNotifier::Kind::kStateChange);
    for (int i = 0; i < 10; ++i) {
        notifier.Notify(title, QString::fromUtf8("电信%1区：服务器停止响应").arg(i),
                        AlertNotifier::Kind::kAnswering);
    }
    const QStringList lines = notifier.ShownText().split('\n');
    ASSERT_EQ(lines.size(), TrayAlertNotifier::kMaxLines + 1) << notifier.ShownText().toStdString();
    EXPECT_TRUE(lines[0].contains(QString::fromUtf8("另有 5 条提醒"))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], state_change);
    EXPECT_EQ(lines.last(), QString::fromUtf8("电信9区：服务器停止响应"));

    // Only state changes: the oldest make room.
    TrayAlertNotifier states(tray);
    for (int i = 0; i < 8; ++i) {
        states.Notify(title, QString::number(i), AlertNotifier::Kind::kStateChange);
    }
    const QStringList kept = states.ShownText().split('\n');
    EXPECT_EQ(kept.mid(1), (QStringList{"2", "3", "4", "5", "6", "7"}));
}

}  // namespace
}  // namespace quillark
