#pragma once

#include <QElapsedTimer>
#include <QLabel>

#include "program/program_status.h"

namespace quillark {

// The one-line strip under the server list: what the program is doing
// (downloading the catalogue, locating hosts, a pass running) and, in red,
// what went wrong and what to do about it. A text too long for the strip is
// elided; the whole text is its tooltip.
class StatusStrip : public QLabel {
    Q_OBJECT
  public:
    explicit StatusStrip(QWidget* parent);

    // Shows `status`; a notice shown recently takes precedence.
    void Show(const ProgramStatus& status);
    // A message about something the user just did, e.g. a row command that
    // could not start; shown for a while over the program's status.
    void ShowNotice(const QString& text);

    // The whole text now shown, and whether it reports a problem.
    QString FullText() const { return full_text_; }
    bool ShowsProblem() const { return problem_; }

    // The words for a phase of the program.
    static QString PhaseText(const ProgramStatus& status);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void SetText(const QString& text, bool problem);
    void Elide();

    QString full_text_;
    bool problem_ = false;
    QString notice_;
    QElapsedTimer notice_age_;
};

}  // namespace quillark
