#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class UserLock;

// One running window of Korvalo per user and archive: the archive is what an instance reads and
// writes, and two on one archive would change the same lists. The first start holds a lock file
// beside the archive (at its real path) for as long as it runs; the kernel lets go of it when the
// process ends, however it ends. Deleting any other folder does not release it, and two archives
// never share it. A later start finds the file held, asks the first over a local socket to bring
// its window to the front, and ends. `korvalo --add-contacts FILE` stands for another application
// and takes no part.
//
// The socket only raises the window. It lives in the user's own folder for such locks
// (core/io/userlock.h), found from the user's id and the account database, never from the
// environment, named after the user and the archive's real path, so that another runtime folder or
// none, another variable naming the same archive, or a link to it, still finds the first. A start
// that finds the lock held and no socket answering says so and ends with 1. A lock file deleted or
// replaced under a running instance does not let a second start in while that instance listens: a
// start that takes the file still asks the socket first.
class OneInstance : public QObject {
    Q_OBJECT
  public:
    // Where the instance is kept.
    struct Place {
        // The user's folder for such locks, which holds the socket; empty when none can be used,
        // `folderFailure` then says why.
        QString folder;
        QString folderFailure;
        // The archive the instance is one per (the platform's default archive or KORVALO_ARCHIVE,
        // unless given), taken at its real path, every link resolved.
        QString archive;
        static Place standard();
    };

    struct Claim {
        // Set when this process is the one instance; it stays so while this object lives.
        std::unique_ptr<OneInstance> held;
        // For a start that found another running: what to tell the user, and the status it ends
        // with: 0 when the other's window came forward, 1 when the other did not answer or cannot
        // be asked (the message, for the error output, says what to do).
        QString message;
        int status = 0;
        // Set when this process goes ahead without knowing whether another runs on the archive
        // (its lock file cannot be used): what the window says, with the reason and what to do.
        QString unguarded;
    };
    // Claims the instance, or asks the running one to come forward, waiting for its answer at most
    // `answerWaitMs`. A lock file that cannot be used lets the start go ahead, told in `unguarded`
    // (and on the error output), unless an instance answers on the socket.
    static Claim claim(const Place& place = Place::standard(), int answerWaitMs = 10000);

    ~OneInstance() override;

    // The lock file beside the archive (empty when the place names no archive), and the socket:
    // "korvalo-" and a digest of the user and the archive's real path, in the user's folder
    // (empty when there is none).
    static QString lockFile(const Place& place);
    static QString socketFile(const Place& place);
    // What the window says when it cannot tell whether another Korvalo runs on its data: `failure`
    // (the lock file and why it cannot be used), and what to do.
    static QString unguardedText(const QString& failure);

  Q_SIGNALS:
    // A later start asked; the application's windows have been brought to the front.
    void broughtForward();

  private:
    explicit OneInstance(UserLock lock);
    void listen(const Place& place);
    void answer();
    static void bringWindowsForward(const QString& activationToken);

    std::unique_ptr<UserLock> lock_;
    QLocalServer* server_ = nullptr;
};
