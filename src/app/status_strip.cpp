#include "app/status_strip.h"

#include <QMouseEvent>
#include <QRegularExpression>

#include "text/printable_text.h"

namespace quillark {
namespace {

// The narrowest an address is shortened to, in pixels.
constexpr int kMinAddressWidth = 60;

// A message that may carry text from the network (names, addresses, a
// service's own words) with its control characters shown escaped.
QString Printable(const std::string& message) {
    return QString::fromStdString(PrintableText::Of(message));
}

// The failures of the program's services, each with its address, in the
// order the user should read them.
QStringList ServiceFailures(const ProgramStatus& status) {
    QStringList failures;
    for (const std::string* failure :
         {&status.catalogue_failure, &status.status_failure, &status.location_failure}) {
        if (!failure->empty() &&
            (failure != &status.catalogue_failure || status.catalogue_failed)) {
            failures << Printable(*failure);
        }
    }
    return failures;
}

}  // namespace

StatusStrip::StatusStrip(QWidget* parent) : QLabel(parent) {
    setObjectName("statusStrip");
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QString StatusStrip::PhaseText(const ProgramStatus& status) {
    switch (status.phase) {
        case ProgramStatus::Phase::kStarting:
            return QString::fromUtf8("正在启动…");
        case ProgramStatus::Phase::kDownloadingCatalogue:
            return QString::fromUtf8("正在下载服务器列表…");
        case ProgramStatus::Phase::kLocatingHosts:
            return QString::fromUtf8("正在查询服务器位置 %1/%2")
                .arg(status.hosts_located)
                .arg(status.hosts_to_locate);
        case ProgramStatus::Phase::kRunningPass:
            if (status.probe_in_use.empty()) {
                return QString::fromUtf8("正在测速…");
            }
            return QString::fromUtf8("正在测速… (%1)").arg(Printable(status.probe_in_use));
        case ProgramStatus::Phase::kIdle:
            break;
    }
    // TCP connects stand in for echoes: say so, and why, while nothing else
    // needs saying.
    if (status.probe_method == ProbeMethod::kTcpConnect) {
        return Printable(status.probe);
    }
    return {};
}

void StatusStrip::Show(const ProgramStatus& status) {
    if (ShowCurrentNotice()) {
        return;
    }
    const QStringList failures = ServiceFailures(status);
    if (!failures.isEmpty()) {
        // The next pass (the button) reads the catalogue and the status again;
        // locations are looked up when the catalogue is loaded.
        const bool retry_helps = status.catalogue_failed || !status.status_failure.empty();
        SetText(failures.join(QString::fromUtf8("；")), true,
                retry_helps ? QString::fromUtf8(" — 点击“手动测速”重试") : QString());
    } else if (!status.icmp_problem.empty()) {
        SetText(Printable(status.icmp_problem), true);
    } else if (!status.measure_problem.empty()) {
        // A few regions without an address are the regions' trouble, shown
        // plainly; red is for a pass that could measure nothing at all. A
        // pass in progress still shows, first.
        const QString problem = Printable(status.measure_problem);
        if (status.phase == ProgramStatus::Phase::kRunningPass) {
            SetText(PhaseText(status) + QString::fromUtf8(" · ") + problem, false);
        } else {
            SetText(problem, status.nothing_measured);
        }
    } else {
        SetText(PhaseText(status), false);
    }
}

void StatusStrip::ShowNotice(const QString& text) {
    if (WaitingNotices() >= kMaxWaitingNotices) {
        ++dropped_notices_;  // still counted in the strip
    } else {
        notices_.push_back(text);
    }
    if (notices_.size() == 1) {
        notice_age_.start();
    }
    ShowCurrentNotice();
}

bool StatusStrip::ShowCurrentNotice() {
    const QString* notice = CurrentNotice();
    if (notice == nullptr) {
        return false;
    }
    QString text = *notice;
    const int waiting = WaitingNotices() + dropped_notices_;
    if (waiting > 0) {
        text += QString::fromUtf8("（另有 %1 条）").arg(waiting);
    }
    SetText(text, true);
    return true;
}

const QString* StatusStrip::CurrentNotice() {
    while (!notices_.empty()) {
        const int shown_for = notices_.size() > 1 ? notice_milliseconds_ / 2 : notice_milliseconds_;
        if (notice_age_.isValid() && notice_age_.elapsed() < shown_for) {
            return &notices_.front();
        }
        notices_.pop_front();
        notice_age_.start();
        if (notices_.empty()) {
            dropped_notices_ = 0;
        }
    }
    return nullptr;
}

void StatusStrip::SetText(const QString& text, bool problem, const QString& hint) {
    if (text + hint == full_text_ && problem == problem_) {
        return;
    }
    full_text_ = text + hint;
    hint_ = hint;
    problem_ = problem;
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, problem ? QColor(200, 0, 0) : QColor(64, 64, 64));
    setPalette(colours);
    setToolTip(full_text_ + QString::fromUtf8("\n（点击查看提醒记录）"));
    Fit();
}

void StatusStrip::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        emit Clicked();
    }
}

void StatusStrip::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Fit();
}

void StatusStrip::Fit() {
    const QFontMetrics metrics = fontMetrics();
    const QString text = full_text_.chopped(hint_.size());
    const int hint_width = metrics.horizontalAdvance(hint_);
    setText(FitText(text, metrics, std::max(0, width() - hint_width)) + hint_);
}

QString StatusStrip::FitText(const QString& text, const QFontMetrics& metrics, int width) {
    static const QRegularExpression kAddress(
        QStringLiteral("\\(([a-zA-Z][a-zA-Z0-9+.-]*://[^)]*)\\)"));
    QString fitted = text;
    // Shorten the widest address, a step at a time, until the text fits or
    // every address is as short as it gets: its path first (the host and
    // port say which service failed), then the rest.
    for (int step = 0; step < 32 && metrics.horizontalAdvance(fitted) > width; ++step) {
        QRegularExpressionMatch widest;
        int widest_width = kMinAddressWidth;
        for (auto it = kAddress.globalMatch(fitted); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const int address_width = metrics.horizontalAdvance(match.captured(1));
            if (address_width > widest_width) {
                widest = match;
                widest_width = address_width;
            }
        }
        if (!widest.hasMatch()) {
            break;
        }
        const int overflow = metrics.horizontalAdvance(fitted) - width;
        const int target = std::max(kMinAddressWidth, widest_width - overflow);
        fitted.replace(widest.capturedStart(1), widest.capturedLength(1),
                       ShortenedAddress(widest.captured(1), metrics, target));
    }
    return metrics.elidedText(fitted, Qt::ElideRight, width);
}

QString StatusStrip::ShortenedAddress(const QString& address, const QFontMetrics& metrics,
                                      int width) {
    const qsizetype scheme_end = address.indexOf(QStringLiteral("://"));
    const qsizetype path_start = address.indexOf('/', scheme_end + 3);
    const QString origin = path_start < 0 ? address : address.left(path_start);
    const QString path = path_start < 0 ? QString() : address.mid(path_start);
    const int path_width = width - metrics.horizontalAdvance(origin);
    const QString ellipsis(QChar(0x2026));
    if (path.isEmpty() || path_width < metrics.horizontalAdvance(ellipsis)) {
        // No room for any of the path: the origin alone, shortened only if
        // even it does not fit.
        const QString bare = path.isEmpty() ? origin : origin + ellipsis;
        return metrics.horizontalAdvance(bare) <= width
                   ? bare
                   : metrics.elidedText(bare, Qt::ElideMiddle, width);
    }
    return origin + metrics.elidedText(path, Qt::ElideMiddle, path_width);
}

}  // namespace quillark
