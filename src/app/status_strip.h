#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <deque>

#include "program/program_status.h"

namespace quillark {

// The one-line strip under the server list: what the program is doing
// (downloading the catalogue, locating hosts, a pass running) and, in red,
// what went wrong and what to do about it. A text too long for the strip has
// its addresses shortened first, so the reason and the hint stay in view; the
// whole text is its tooltip. Notices (alerts, a command that could not
// start) queue up: each is shown in turn, none replaces another.
class StatusStrip : public QLabel {
    Q_OBJECT
  public:
    // How long a notice stays when no other waits; half that when others do.
    static constexpr int kNoticeMilliseconds = 10'000;
    // Notices beyond this many waiting are counted, not kept.
    static constexpr int kMaxWaitingNotices = 100;

    explicit StatusStrip(QWidget* parent);

    // Shows `status`, unless a notice is due.
    void Show(const ProgramStatus& status);
    // A message about something the user just did or should know, e.g. a row
    // command that could not start, an alert; shown for a while over the
    // program's status, after the notices before it.
    void ShowNotice(const QString& text);
    void SetNoticeMilliseconds(int milliseconds) { notice_milliseconds_ = milliseconds; }
    int WaitingNotices() const { return static_cast<int>(notices_.size()) - 1; }

    // The whole text now shown, and whether it reports a problem.
    QString FullText() const { return full_text_; }
    bool ShowsProblem() const { return problem_; }

    // The words for a phase of the program, with the probe in use while a
    // pass runs; when idle, the probe and why when it is a TCP connect.
    static QString PhaseText(const ProgramStatus& status);
    // `text` made to fit `width`: its addresses (in parentheses) shortened
    // first, their paths before their hosts and ports, then, if it still does
    // not fit, its end.
    static QString FitText(const QString& text, const QFontMetrics& metrics, int width);
    // `address` within `width`: its path shortened in the middle, then, only
    // when the scheme, host and port alone are too wide, those.
    static QString ShortenedAddress(const QString& address, const QFontMetrics& metrics, int width);

  signals:
    // A click on the strip: the window opens the alert log.
    void Clicked();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    // The notice due now, moving on from one that has been shown long enough.
    const QString* CurrentNotice();
    // Shows the notice due now, with how many wait; false when none is due.
    bool ShowCurrentNotice();
    // `hint` stays whole after `text`, however narrow the strip.
    void SetText(const QString& text, bool problem, const QString& hint = {});
    void Fit();

    QString full_text_;
    QString hint_;
    bool problem_ = false;
    std::deque<QString> notices_;  // the first is shown
    int dropped_notices_ = 0;
    QElapsedTimer notice_age_;
    int notice_milliseconds_ = kNoticeMilliseconds;
};

}  // namespace quillark
