#pragma once

#include "lock/applock.h"

#include <QByteArray>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class Model;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SettingsCard;
class Spinner;

// The security tab: turning the application lock on, changing its password, locking after a time
// in the background or at once, two-step codes with their recovery codes, and removing the lock.
//
// The lock service makes every change and says what to show (AppLock::Change); the tab only hands
// it what was typed and shows its answer beside the card that asked. Passwords and codes are taken
// out of their fields and wiped once used; new recovery codes are shown only once the record that
// holds them was saved.
//
// Every call of the lock service runs on the lock's queue (key derivation, secret-store calls),
// one at a time: meanwhile the cards' fields and buttons are disabled and a spinner turns beside
// the lock's state, and the answer is shown when it comes back. Until the record has been read
// first, only the lock card stands, with its spinner. "Lock now" asks nothing of the lock service
// and is always enabled: while the record is being read, or could not be, it stands beside the
// lock's state whenever a lock is known to stand.
class SecuritySettings : public QWidget {
    Q_OBJECT
  public:
    struct Options {
        qint64 rounds = AppLock::rounds; // PBKDF2 rounds of a new password (tests use 1)
        // The lock's clock (the application's is AppLock::currentTime).
        std::function<double()> now;
    };

    SecuritySettings(Model& model, Options options, QWidget* parent = nullptr);
    ~SecuritySettings() override;

    // The result line of the last action, empty when there is none.
    QString message() const;
    // The result line as shown, wherever it stands.
    QWidget* messageLine() const { return messageRow_; }
    bool isError() const { return isError_; }
    // A call of the lock service is running (the first read included).
    bool busy() const { return busy_; }
    // The lock as the tab last read or wrote it.
    AppLock::Status status() const { return status_; }
    const std::optional<LockConfig>& config() const { return config_; }
    // While a two-step set-up runs: the key to type by hand, grouped in fours.
    QString shownKey() const;
    // The recovery codes shown once, empty when none are.
    const QStringList& shownCodes() const { return shownCodes_; }
    bool settingUp() const { return !pendingSecret_.isEmpty(); }

    QLineEdit* currentField() const { return current_; }
    QLineEdit* newField() const;
    QLineEdit* repeatField() const;
    QLineEdit* confirmField() const { return confirm_; }
    QComboBox* autoLockPicker() const { return autoLock_; }
    QWidget* twoStepCard() const;

    // The buttons' actions.
    void turnOn();
    void changePassword();
    void removeLock();
    void lockNow();
    void setUpTwoStep();
    void confirmTwoStep();
    void cancelTwoStep();
    void renewCodes();
    void turnOffTwoStep();
    void copyCodes();
    void hideCodes();
    void reread();

  private:
    // Runs `work` on the lock's queue with the tab busy, and `then` with its result here.
    template <typename Work, typename Then> void run(Work&& work, Then&& then);
    void setBusy(bool on);
    void build();
    QPushButton* actionButton(const QString& text, void (SecuritySettings::*action)());
    void refresh();
    void showStatus();
    void showCards();
    // The result line, in `card` (the first card when none is given): right under `field` when
    // it is about that field of the card, else at the card's end.
    void setMessage(const QString& text, bool error, SettingsCard* card = nullptr, QWidget* field = nullptr);
    void revealMessage();
    // Shows what the lock service answered to an action of `card`.
    void answer(const AppLock::Change& change, SettingsCard* card);
    void takeRecord(const AppLock::Loaded& loaded);
    void dropPending();
    void dropCodes();
    void showCodes(QStringList codes);
    void clearPasswords();

    Model& model_;
    Options options_;
    AppLock::Status status_ = AppLock::Status::off;
    bool read_ = false; // the record has been read once
    bool busy_ = false;
    QPointer<QWidget> focusBeforeBusy_;
    std::optional<LockConfig> config_;
    QString unreadableReason_;
    bool noStore_ = false;
    bool stalled_ = false; // the password store gave no answer in time
    bool isError_ = false;
    QByteArray pendingSecret_;
    QStringList shownCodes_;

    // The cards and what changes in them.
    SettingsCard* lockCard_;
    SettingsCard* messageCard_;
    QLabel* statusIcon_;
    QLabel* statusText_;
    QWidget* messageRow_;
    QLabel* messageIcon_;
    QLabel* messageText_;
    QPushButton* retry_;
    QPushButton* lockNow_;
    QHBoxLayout* statusRow_; // holds "Lock now" while the current-password card is not shown
    QHBoxLayout* autoRow_;   // holds it beside the automatic lock's picker
    Spinner* spinner_;
    SettingsCard* setCard_;
    QWidget* noStoreLine_;
    QLabel* noStoreText_;
    QLineEdit* setNew1_;
    QLineEdit* setNew2_;
    QPushButton* turnOn_;
    SettingsCard* currentCard_;
    QLineEdit* current_;
    QComboBox* autoLock_;
    SettingsCard* changeCard_;
    QLineEdit* changeNew1_;
    QLineEdit* changeNew2_;
    QPushButton* change_;
    SettingsCard* twoStepCard_;
    QWidget* twoStepOn_;
    QLabel* twoStepOnText_;
    QPushButton* renew_;
    QPushButton* turnOff_;
    QWidget* twoStepSetUp_;
    QVBoxLayout* qrSlot_;
    QLabel* key_;
    QLineEdit* confirm_;
    QPushButton* verify_;
    QWidget* twoStepOff_;
    QPushButton* setUp_;
    QWidget* codesBlock_;
    QLabel* codesText_;
    SettingsCard* removeCard_;
    QPushButton* remove_;
};
