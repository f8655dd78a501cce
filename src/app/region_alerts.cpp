/*
 * Receives region state changes from a SessionHistory and hands each one to the UI thread through
 * a shared Relay. There, a change is kept only when its region is watched or every region is, and
 * it is then logged and passed to the AlertNotifier with Chinese text. The listener holds the
 * Relay rather than this object, so the history can keep calling it after the alerts are gone.
 */
#include "app/region_alerts.h"

#include <QMetaObject>
#include <mutex>

#include "app/history_text.h"
#include "history/session_history.h"

namespace quillark {

// The history's listener holds the relay, and may call it after the alerts
// are gone: the target is cleared under the lock before they go, so a change
// is either posted to live alerts (Qt drops the event if they go before it
// runs) or dropped.
class RegionAlerts::Relay {
  public:
    explicit Relay(RegionAlerts* target) : target_(target) {}

    void Post(const StateChange& change) {
        // The lock is held across the post. Forget() in the destructor therefore waits for any
        // Post in progress, and a change is never posted to an object that is mid-destruction.
        std::lock_guard lock(mutex_);
        if (target_ != nullptr) {
            RegionAlerts* target = target_;
            // The change is copied into the lambda, so it survives until the queued call runs on
            // the target's thread.
            QMetaObject::invokeMethod(
                target, [target, change] { target->Handle(change); }, Qt::QueuedConnection);
        }
    }
    void Forget() {
        std::lock_guard lock(mutex_);
        target_ = nullptr;
    }

  private:
    std::mutex mutex_;
    RegionAlerts* target_;
};

RegionAlerts::RegionAlerts(AlertNotifier& notifier, NameOf name_of, QObject* parent)
    : QObject(parent),
      notifier_(notifier),
      name_of_(std::move(name_of)),
      relay_(std::make_shared<Relay>(this)) {}

RegionAlerts::~RegionAlerts() {
    relay_->Forget();
}

void RegionAlerts::SetWatched(RowId row, bool watched) {
    if (watched) {
        watched_.insert(row);
    } else {
        watched_.erase(row);
    }
}

bool RegionAlerts::IsWatched(RowId row) const {
    return watched_.count(row) > 0;
}

void RegionAlerts::SetAllRegions(bool all) {
    all_regions_ = all;
}

void RegionAlerts::Listen(SessionHistory& history) {
    // The lambda keeps its own shared_ptr to the relay, so the relay lives as long as the
    // history's listener does, whatever happens to this object.
    history.SetChangeListener([relay = relay_](const StateChange& change) { relay->Post(change); });
}

void RegionAlerts::Handle(const StateChange& change) {
    if (!all_regions_ && !IsWatched(change.row)) {
        return;
    }
    const QString region = name_of_(change.row);
    // A stopped or started answering change both map to kAnswering; only an advertised state
    // change is kStateChange.
    const AlertNotifier::Kind kind = change.kind == StateChange::Kind::kState
                                         ? AlertNotifier::Kind::kStateChange
                                         : AlertNotifier::Kind::kAnswering;
    // The log keeps the text without the region, with the region stored beside it.
    log_.Add({QDateTime::currentDateTime(), region, ChangeOnly(change), kind});
    notifier_.Notify(Title(), ChangeText(region, change), kind);
}

QString RegionAlerts::Title() {
    return QString::fromUtf8("状态变化提醒");
}

QString RegionAlerts::ChangeText(const QString& region, const StateChange& change) {
    return region + QString::fromUtf8("：") + ChangeOnly(change);
}

QString RegionAlerts::ChangeOnly(const StateChange& change) {
    switch (change.kind) {
        case StateChange::Kind::kState:
            return QString::fromUtf8("大区状态 %1 → %2")
                .arg(StateLabelText(change.from), StateLabelText(change.to));
        case StateChange::Kind::kStoppedAnswering:
            return QString::fromUtf8("服务器停止响应");
        case StateChange::Kind::kStartedAnswering:
            // Breaks out so that the start of answering, like any other value, ends at the
            // recovery text below.
            break;
    }
    return QString::fromUtf8("服务器恢复响应");
}

}  // namespace quillark
