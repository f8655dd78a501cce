/*
 * Makes a ServerListModel and its view usable from any thread. Operations called on the thread
 * that built the object run at once. Calls from other threads go into a mutex-guarded queue that
 * one queued Drain() runs on the owner thread, in order. The caller sleeps on a Completion until
 * its call has run. Detach() and the destructor make later and pending calls return their fallback
 * values instead of touching the model.
 */
#include "app/qt_list_control.h"

#include <QMetaObject>
#include <QThread>
#include <condition_variable>

namespace quillark {

QtListControl::QtListControl(QWidget* view_parent) : owner_(QThread::currentThread()) {
    model_ = new ServerListModel(this);
    view_ = new ServerListView(model_, view_parent);
    view_->setObjectName("listView");
}

// A one-shot latch. Setting `done` under the lock before notifying means a Wait() that starts
// after Finish() still returns at once, and the predicate absorbs spurious wakeups.
struct QtListControl::Completion {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;

    void Finish() {
        std::lock_guard guard(lock);
        done = true;
        finished.notify_all();
    }
    void Wait() {
        std::unique_lock guard(lock);
        finished.wait(guard, [this] { return done; });
    }
};

// Detaching first makes any Drain that still runs skip the work. Finishing every abandoned call
// then wakes each waiting caller, which returns the fallback that Call() preset in its result.
QtListControl::~QtListControl() {
    Detach();
    // Calls that never ran: release their callers with empty results.
    std::deque<PendingCall> abandoned;
    {
        std::lock_guard guard(queue_lock_);
        abandoned.swap(queue_);
    }
    for (PendingCall& call : abandoned) {
        // Only calls made through CallAndWait carry a Completion; a call without one has no waiter
        // to wake.
        if (call.done) {
            call.done->Finish();
        }
    }
}

void QtListControl::Detach() {
    detached_ = true;
    view_ = nullptr;  // the view belongs to its parent widget
}

bool QtListControl::OnOwnerThread() const {
    return QThread::currentThread() == owner_;
}

// Only the first call after a Drain posts an event. For example, three calls queued from worker
// threads before the UI thread gets round to it cost one Drain event, and they run in queue order.
void QtListControl::Enqueue(std::function<void()> work, std::shared_ptr<Completion> done) {
    bool post = false;
    {
        std::lock_guard guard(queue_lock_);
        queue_.push_back(PendingCall{std::move(work), std::move(done)});
        post = !drain_posted_;
        drain_posted_ = true;
    }
    if (post) {
        // Queued by name, so Drain must stay Q_INVOKABLE. It runs on the thread this object lives
        // in, which is the owner thread.
        QMetaObject::invokeMethod(this, "Drain", Qt::QueuedConnection);
    }
}

void QtListControl::Drain() {
    std::deque<PendingCall> batch;
    {
        std::lock_guard guard(queue_lock_);
        // The flag is cleared while still holding the lock, so a call queued during the batch
        // posts a fresh Drain rather than being stranded.
        batch.swap(queue_);
        drain_posted_ = false;
    }
    for (PendingCall& call : batch) {
        // Read per call, so a Detach() that happens halfway through a batch skips the calls that
        // remain. Their waiters are still finished below.
        if (!detached_) {
            call.work();
        }
        if (call.done) {
            call.done->Finish();
        }
    }
}

void QtListControl::CallAndWait(const std::function<void()>& work) {
    auto done = std::make_shared<Completion>();
    Enqueue([&work] { work(); }, done);
    done->Wait();
}

template <typename Result, typename Work>
Result QtListControl::Call(Work work, Result fallback) {
    // On the owner thread the work runs directly. Queuing it and waiting would block the very
    // thread that has to run Drain.
    if (OnOwnerThread()) {
        if (detached_ || model_ == nullptr) {
            return fallback;
        }
        return work();
    }
    if (detached_) {
        return fallback;
    }
    Result result = fallback;
    // The lambda captures `result` by reference. That is sound only because the caller blocks
    // until Drain has run it. The QPointer model may have been destroyed by then, so it is checked
    // again here.
    CallAndWait([&] {
        if (model_ != nullptr) {
            result = work();
        }
    });
    return result;
}

namespace {
// Gives void operations a value type, so they can go through the same Call template.
struct Done {};  // the result of an operation without one
}  // namespace

RowId QtListControl::InsertRow(const std::string& text, StatePicture picture) {
    return Call<RowId>([&] { return model_->InsertRow(text, picture); });
}

void QtListControl::DeleteAllRows() {
    Call<Done>([&] {
        model_->DeleteAllRows();
        return Done{};
    });
}

int QtListControl::RowCount() {
    return Call<int>([&] { return model_->rowCount(); });
}

std::vector<RowId> QtListControl::RowIds() {
    return Call<std::vector<RowId>>([&] { return model_->RowIds(); });
}

std::string QtListControl::GetCellText(RowId row, int column) {
    return Call<std::string>([&] { return model_->CellText(row, column); });
}

void QtListControl::SetCellText(RowId row, int column, const std::string& text) {
    Call<Done>([&] {
        model_->SetCellText(row, column, text);
        return Done{};
    });
}

StatePicture QtListControl::GetStatePicture(RowId row) {
    return Call<StatePicture>([&] { return model_->Picture(row); }, StatePicture::kNone);
}

void QtListControl::SetStatePicture(RowId row, StatePicture picture) {
    Call<Done>([&] {
        model_->SetPicture(row, picture);
        return Done{};
    });
}

std::optional<Colour> QtListControl::GetRowColour(RowId row) {
    return Call<std::optional<Colour>>([&] { return model_->RowColour(row); });
}

void QtListControl::SetRowColour(RowId row, Colour text) {
    Call<Done>([&] {
        model_->SetRowColour(row, text);
        return Done{};
    });
}

void QtListControl::ClearRowColours() {
    Call<Done>([&] {
        model_->ClearRowColours();
        return Done{};
    });
}

RowId QtListControl::SelectedRow() {
    return Call<RowId>([&] {
        if (view_ == nullptr || view_->selectionModel() == nullptr) {
            return RowId::kNone;
        }
        // Takes the smallest selected row position. With nothing selected, `first` stays -1 and
        // IdAt(-1) yields kNone.
        const QModelIndexList rows = view_->selectionModel()->selectedRows();
        int first = -1;
        for (const QModelIndex& index : rows) {
            if (first < 0 || index.row() < first) {
                first = index.row();
            }
        }
        return model_->IdAt(first);
    });
}

void QtListControl::SetRowValue(RowId row, std::int32_t value) {
    Call<Done>([&] {
        model_->SetRowValue(row, value);
        return Done{};
    });
}

void QtListControl::SortRows(const RowComparator& comparator) {
    Call<Done>([&] {
        model_->SortRows(comparator);
        return Done{};
    });
}

SortArrow QtListControl::GetColumnArrow(int column) {
    return Call<SortArrow>([&] { return model_->ColumnArrow(column); }, SortArrow::kNone);
}

void QtListControl::SetColumnArrow(int column, SortArrow arrow) {
    Call<Done>([&] {
        model_->SetColumnArrow(column, arrow);
        return Done{};
    });
}

void QtListControl::SetHeaderImageList(HeaderImageList images) {
    Call<Done>([&] {
        model_->SetHeaderImages(images);
        return Done{};
    });
}

void QtListControl::RunOnOwnerThread(const std::function<void()>& task) {
    // Once detached, the task runs right away on the calling thread instead of being carried over.
    if (OnOwnerThread() || detached_) {
        task();
        return;
    }
    CallAndWait(task);
}

}  // namespace quillark
