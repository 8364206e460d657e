#pragma once

#include "screens/legalviewer.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;

// The sheet that asks for the terms of use and the privacy policy before any record is read. Only
// its two decision buttons end it: Escape and the window's close button do nothing. It stores
// nothing itself: accepting runs the caller's action, which stores the acceptance (when that
// fails, the gate stays and shows the failure's text it answered); declining quits the
// application.
class TermsGate : public QDialog {
    Q_OBJECT
  public:
    // `quit` ends the application; tests pass their own.
    using Accept = std::function<std::optional<QString>()>;
    TermsGate(Accept accept, QWidget* parent, std::function<void()> quit);

    // The legal text open in the viewer over the gate, if any.
    LegalViewer* showing() const { return showing_; }

  public Q_SLOTS:
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void read(const QString& text);
    void agree();
    void decide(const std::function<void()>& action);
    // As high as the wrapped texts need at the gate's width.
    void fit();

    Accept accept_;
    std::function<void()> quit_;
    QPointer<LegalViewer> showing_;
    QLabel* failure_ = nullptr;
    bool decided_ = false;
};
