#include "app/status_strip.h"

#include "platform/text_codec.h"

namespace quillark {
namespace {

constexpr qint64 kNoticeMilliseconds = 10'000;

QString FromGbk(const std::string& text) {
    return QString::fromStdString(TextCodec::GbkToUtf8(text));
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
            return QString::fromUtf8("正在测速…");
        case ProgramStatus::Phase::kIdle:
            break;
    }
    return {};
}

void StatusStrip::Show(const ProgramStatus& status) {
    if (!notice_.isEmpty() && notice_age_.isValid() &&
        notice_age_.elapsed() < kNoticeMilliseconds) {
        SetText(notice_, true);
        return;
    }
    notice_.clear();
    if (status.catalogue_failed) {
        SetText(FromGbk(status.catalogue_failure) + QString::fromUtf8(" — 点击“手动测速”重试"),
                true);
    } else if (!status.icmp_problem.empty()) {
        SetText(FromGbk(status.icmp_problem), true);
    } else if (!status.measure_problem.empty()) {
        SetText(FromGbk(status.measure_problem), true);
    } else {
        SetText(PhaseText(status), false);
    }
}

void StatusStrip::ShowNotice(const QString& text) {
    notice_ = text;
    notice_age_.start();
    SetText(text, true);
}

void StatusStrip::SetText(const QString& text, bool problem) {
    if (text == full_text_ && problem == problem_) {
        return;
    }
    full_text_ = text;
    problem_ = problem;
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, problem ? QColor(200, 0, 0) : QColor(64, 64, 64));
    setPalette(colours);
    setToolTip(text);
    Elide();
}

void StatusStrip::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Elide();
}

void StatusStrip::Elide() {
    setText(fontMetrics().elidedText(full_text_, Qt::ElideRight, width()));
}

}  // namespace quillark
