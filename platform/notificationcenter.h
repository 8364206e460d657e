#pragma once

#include "core/dates.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>

// Local notifications that the desktop shows at a set time, even when the application is closed:
// the pending requests by identifier, as a notification centre keeps them.

struct NotificationRequest {
    QString identifier;
    QString title;
    QString body;
    // With the desktop's default notification sound.
    bool sound = true;
    // When it is shown.
    Date fireDate = 0;

    bool operator==(const NotificationRequest&) const = default;
};

class NotificationCenter {
  public:
    virtual ~NotificationCenter() = default;

    // Removes the pending requests with these identifiers; shown ones stay. Never fails.
    virtual void removePending(const QStringList& identifiers) = 0;
    // Hands a request over; whether it was taken is not reported.
    virtual void add(const NotificationRequest& request) = 0;
    // Whether notifications can be shown and scheduled. Never fails.
    virtual bool authorized() = 0;
    // Why requests cannot be scheduled, in the interface language, when the centre knows a reason
    // of its own; empty otherwise.
    virtual QString refusal() const { return {}; }
    // The one question every place that shows whether reminders can work asks: empty when they
    // can, else which piece is missing and what to do, in the interface language. May wait on the
    // desktop: never asked on the window's thread.
    virtual QString problem();
};

// The desktop's centre: each request is a systemd user timer "korvalo-<identifier>.timer" at the
// absolute fire time (persistent, so a time missed while the computer was off fires at the next
// start), whose service runs the notification sender with the path of a 0600 file holding the
// texts; no text is ever part of a command line. The sender shows it through the freedesktop
// notification service over D-Bus.
//
// removePending and add return at once: their files and systemctl calls run on the process's
// "notifications" queue (core/workers.h), one piece of work after another in the order they were
// handed over, each call given up after a timeout, so a slow or hung user manager never holds up
// the window.
class SystemdNotificationCenter : public NotificationCenter {
  public:
    struct Setup {
        // The user's systemd unit folder ($XDG_CONFIG_HOME/systemd/user).
        QString unitDir;
        // Where the texts of the pending requests are kept (the application's data folder).
        QString textDir;
        // The systemctl program, run with "--user".
        QString systemctl;
        // The program the service runs with the texts' path: korvalo-notify beside this program,
        // else the one on PATH; empty when there is neither.
        QString sender;
        // How long one systemctl call may take before it is stopped and taken as failed.
        int timeoutMs = 30000;
    };
    static Setup defaults();

    explicit SystemdNotificationCenter(Setup setup = defaults());
    // Waits for the work handed over so far.
    ~SystemdNotificationCenter() override;
    SystemdNotificationCenter(const SystemdNotificationCenter&) = delete;
    SystemdNotificationCenter& operator=(const SystemdNotificationCenter&) = delete;

    void removePending(const QStringList& identifiers) override;
    // Refused, writing nothing, while refusal() names a reason.
    void add(const NotificationRequest& request) override;
    // A notification server on the session bus and an answering systemd user manager, and paths
    // that can go into a unit: problem() is empty. Waits for the answer: never called on the
    // window's thread.
    bool authorized() override;
    QString problem() override;
    // No sender program, a program or texts folder whose path holds a line break or another
    // control character (it cannot be written into the unit as one word: a line break would start
    // a line of its own), or a program whose path holds a quote or a backslash (systemd starts no
    // such program).
    QString refusal() const override;

    // Waits until the work handed over so far is done.
    void waitForIdle();

    // The unit and text file names of a request.
    static QString unitName(const QString& identifier);
    // The texts of a request as the sender reads them (JSON); empty title when unreadable, and
    // then, when the file could not be read at all, why in `unreadable`.
    static NotificationRequest readTexts(const QString& path, QString* unreadable = nullptr);
    // Shows a notification now through the freedesktop notification service; false when the
    // service did not take it, with why in `why` when given (English: the sender's own error output).
    static bool show(const NotificationRequest& request, QString* why = nullptr);

  private:
    bool systemctl(const QStringList& args) const;
    void removeNow(const QStringList& identifiers);
    void addNow(const NotificationRequest& request);
    Setup setup_;
    // One thread, so the work runs in the order it was handed over; null once the process's work
    // is ending, when nothing more is handed over.
    QThreadPool* work_ = nullptr;
};
