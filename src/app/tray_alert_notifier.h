#pragma once

#include <QElapsedTimer>
#include <QStringList>

#include "app/alert_notifier.h"

class QSystemTrayIcon;

namespace quillark {

// Alerts as the desktop's notifications, through the tray icon. A tray
// message replaces the one on screen, so an alert that comes while another
// is shown joins it: two changes at once are both read. When they are more
// than a message holds, answering alerts make room before state changes do.
class TrayAlertNotifier : public AlertNotifier {
  public:
    // Shown this long where the desktop lets the program choose.
    static constexpr int kShownMilliseconds = 10'000;
    // Lines one message holds; earlier ones are counted.
    static constexpr int kMaxLines = 6;

    explicit TrayAlertNotifier(QSystemTrayIcon& tray) : tray_(tray) {}
    void Notify(const QString& title, const QString& message, Kind kind) override;
    // The text of the message last shown.
    const QString& ShownText() const { return shown_text_; }

  private:
    QSystemTrayIcon& tray_;
    struct Line {
        QString text;
        Kind kind;
    };
    // Drops one line, the oldest answering one if any.
    void DropOneLine();

    QList<Line> shown_lines_;
    int earlier_lines_ = 0;
    QElapsedTimer shown_since_;
    QString shown_text_;
};

}  // namespace quillark
