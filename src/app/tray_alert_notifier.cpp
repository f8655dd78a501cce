/*
 * Merges alerts that arrive while a tray message is still on screen into one message of at most
 * kMaxLines lines. Dropped lines are counted in a leading note.
 */
#include "app/tray_alert_notifier.h"

#include <QSystemTrayIcon>
#include <algorithm>

namespace quillark {

void TrayAlertNotifier::Notify(const QString& title, const QString& message, Kind kind) {
    // Lines are kept only while the last message can still be on screen. An alert more than
    // kShownMilliseconds after the previous one starts from empty, and the count resets too.
    if (!shown_since_.isValid() || shown_since_.elapsed() > kShownMilliseconds) {
        shown_lines_.clear();
        earlier_lines_ = 0;
    }
    shown_lines_.append({message, kind});
    // Each dropped line is counted. For example, a seventh line drops the oldest answering line
    // (or the oldest line when none is answering), and the note then reports one more.
    while (shown_lines_.size() > kMaxLines) {
        DropOneLine();
        ++earlier_lines_;
    }
    QStringList lines;
    for (const Line& line : shown_lines_) {
        lines << line.text;
    }
    if (earlier_lines_ > 0) {
        lines.prepend(
            QString::fromUtf8("（另有 %1 条提醒，见托盘菜单“提醒记录”）").arg(earlier_lines_));
    }
    // The clock restarts with every alert, so a steady stream of alerts keeps adding to the same
    // message.
    shown_since_.start();
    shown_text_ = lines.join('\n');
    tray_.showMessage(title, shown_text_, QSystemTrayIcon::Information, kShownMilliseconds);
}

void TrayAlertNotifier::DropOneLine() {
    const auto answering =
        std::find_if(shown_lines_.begin(), shown_lines_.end(),
                     [](const Line& line) { return line.kind == Kind::kAnswering; });
    // Falls back to the oldest line when no answering line is left, so state changes go last.
    shown_lines_.erase(answering != shown_lines_.end() ? answering : shown_lines_.begin());
}

}  // namespace quillark
