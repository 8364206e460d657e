#pragma once

#include "lock/applock.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;
class Spinner;

// The screen that fills the window while the application is locked: the password and, when
// two-step codes are on, a code (or a recovery code), handed to the lock service. It keeps only
// what the user typed; the attempt counters live in the lock record. Built afresh at every lock.
//
// Each attempt runs on the lock's queue (a key derivation and secret-store calls): meanwhile the
// field and the button are disabled and a spinner turns, and the answer comes back here.
class LockScreen : public QWidget {
    Q_OBJECT
  public:
    explicit LockScreen(QWidget* parent = nullptr);

    bool needsCode() const { return needsCode_; }
    // The field in view, which takes the keyboard focus whenever the screen is shown.
    QLineEdit* focusField() const;
    // The explanation of the last refusal, empty when there is none (and while the next attempt is
    // checked).
    QString message() const;
    // An attempt is being checked.
    bool busy() const { return busy_; }
    // Whether a lock stands is not known yet (the window's start): the screen says it is checking,
    // with nothing to type into, until set back to false.
    void setChecking(bool on);
    bool checking() const { return checking_; }
    // The check has answered: the screen stops checking and says at once what the answer tells (a
    // damaged record, one that could not be read, a store that gave no answer or does not run),
    // without asking the lock service again.
    void checked(const AppLock::Loaded& answer);

    // The text that explains a refused attempt, after the wrong-attempt text of the stage.
    static QString explain(const AppLock::Attempt& attempt, const QString& wrongText);

  Q_SIGNALS:
    // The password (and the code when asked) was accepted: the window shows its content again.
    void unlocked();

  public Q_SLOTS:
    void submit();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void setBusy(bool on);
    void answer(const AppLock::Attempt& result, bool code);
    void setMessage(const QString& text);
    // Takes the explanation out of view while an attempt is checked.
    void withdrawMessage();
    void showStage();
    // The record does not decode: its removal instead of the fields and the button.
    void showDamaged();
    // What the lock service said of the record, when it is not simply there or not.
    void tell(const AppLock::Loaded& loaded);
    QLineEdit* field() const;

    bool needsCode_ = false;
    bool damaged_ = false;
    bool busy_ = false;
    bool checking_ = false;
    QLabel* instruction_;
    QLineEdit* password_;
    QLineEdit* code_;
    QLabel* message_;
    QLabel* command_;
    QPushButton* button_;
    QSpacerItem* balance_; // balances the spinner beside the button, so that the button stays centred
    Spinner* spinner_;
};
