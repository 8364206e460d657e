#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class UserLock;

// One running window of Korvalo per user and data folder. The first start holds a lock file for as
// long as it runs (the kernel lets go of it when the process ends, however it ends) and listens on
// a local socket beside it; a later start finds the file held, asks the first over the socket to
// bring its window to the front, and ends. `korvalo --add-contacts FILE` stands for another
// application and takes no part.
//
// Both live in the user's own folder for such locks (core/io/userlock.h), found from the user's id
// and never from the environment, and are named after the data folder's real path: another runtime
// folder or none, another variable naming the same data folder, or a link to it, still finds the
// first. A lock file deleted or replaced under a running instance does not let a second start in:
// a start that takes the file still asks the socket first.
class OneInstance : public QObject {
    Q_OBJECT
  public:
    // Where the instance is kept: the folder holding the lock file and the socket, and the data
    // folder the instance is one per (the user's folder for such locks and the platform's data
    // folder, resolved to its real path, unless given).
    struct Place {
        QString folder;
        QString dataFolder;
        static Place standard();
    };

    struct Claim {
        // Set when this process is the one instance; it stays so while this object lives.
        std::unique_ptr<OneInstance> held;
        // For a start that found another running: what to tell the user, and the status it ends
        // with: 0 when the other's window came forward, 1 when the other did not answer (the
        // message, for the error output, says what to do).
        QString message;
        int status = 0;
    };
    // Claims the instance, or asks the running one to come forward, waiting for its answer at most
    // `answerWaitMs`. A folder that cannot be used lets the start go ahead, with a warning.
    static Claim claim(const Place& place = Place::standard(), int answerWaitMs = 10000);

    ~OneInstance() override;

    // The lock file and the socket of a place: "korvalo-" and a digest of the user and the data
    // folder's real path, so that a second data folder (and every test's own) has an instance of its
    // own.
    static QString lockFile(const Place& place);
    static QString socketFile(const Place& place);

  Q_SIGNALS:
    // A later start asked; the application's windows have been brought to the front.
    void broughtForward();

  private:
    explicit OneInstance(UserLock lock);
    void listen(const QString& socketFile);
    void answer();
    static void bringWindowsForward(const QString& activationToken);

    std::unique_ptr<UserLock> lock_;
    QLocalServer* server_ = nullptr;
};
