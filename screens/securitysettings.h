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
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SettingsCard;

// The security tab: turning the application lock on, changing its password, locking after a time
// in the background or at once, two-step codes with their recovery codes, and removing the lock.
//
// Every change to an existing lock needs the current password, checked by the lock service with
// the same counters and waits as the unlock screen. Each change is made to the record as it is
// stored at that moment (read again after the check), never to a copy kept since the tab was
// shown, so a lock removed or counted elsewhere in the meantime is not brought back or undone.
// Passwords and codes are taken out of their fields and wiped once used; new recovery codes are
// shown only once the record that holds them was saved.
class SecuritySettings : public QWidget {
    Q_OBJECT
  public:
    struct Options {
        qint64 rounds = AppLock::rounds; // PBKDF2 rounds of a new password (tests use 1)
        std::function<double()> now = [] { return AppLock::currentTime(); };
    };

    explicit SecuritySettings(Model& model, QWidget* parent = nullptr);
    SecuritySettings(Model& model, Options options, QWidget* parent = nullptr);
    ~SecuritySettings() override;

    // The result line of the last action, empty when there is none.
    QString message() const;
    bool isError() const { return isError_; }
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
    void build();
    QPushButton* actionButton(const QString& text, void (SecuritySettings::*action)());
    void refresh();
    void setMessage(const QString& text, bool error);
    bool authorized();
    std::optional<LockConfig> fresh();
    // The record as stored now, when the current password authorises a change.
    std::optional<LockConfig> authorizedRecord();
    // The record of the new password typed in two fields, or none (the message says why).
    std::optional<LockConfig> newPassword(QLineEdit* typed, QLineEdit* repeated);
    bool store(const LockConfig& config, const QString& text);
    // Gives `config` new recovery codes and stores it: on success the codes are shown once; else
    // they are wiped and `notSaved` follows the save failure.
    bool storeWithNewCodes(LockConfig& config, const QString& text, const QString& notSaved);
    void takeRecord(const AppLock::Loaded& loaded);
    void dropPending();
    void dropCodes();
    void showCodes(QStringList codes);
    void clearPasswords();

    Model& model_;
    Options options_;
    AppLock::Status status_ = AppLock::Status::off;
    std::optional<LockConfig> config_;
    QString unreadableReason_;
    bool isError_ = false;
    QByteArray pendingSecret_;
    QStringList shownCodes_;

    // The cards and what changes in them.
    QLabel* statusIcon_;
    QLabel* statusText_;
    QWidget* messageRow_;
    QLabel* messageIcon_;
    QLabel* messageText_;
    QPushButton* retry_;
    SettingsCard* setCard_;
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
