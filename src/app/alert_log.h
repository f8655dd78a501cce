#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <deque>

#include "app/alert_notifier.h"

namespace quillark {

// One alert as the log lists it.
struct AlertLogEntry {
    QDateTime time;
    QString region;
    QString change;  // e.g. "大区状态 正常 → 维护"
    AlertNotifier::Kind kind = AlertNotifier::Kind::kStateChange;
};

// The alerts of this session, newest last, for the user to read back after a
// notification has gone: bounded, the oldest making room. UI thread.
class AlertLog : public QObject {
    Q_OBJECT
  public:
    static constexpr std::size_t kMaxEntries = 1000;

    using QObject::QObject;

    void Add(AlertLogEntry entry);
    const std::deque<AlertLogEntry>& Entries() const { return entries_; }
    // Entries that made room for newer ones.
    std::size_t Dropped() const { return dropped_; }

  signals:
    void Added();

  private:
    std::deque<AlertLogEntry> entries_;
    std::size_t dropped_ = 0;
};

}  // namespace quillark
