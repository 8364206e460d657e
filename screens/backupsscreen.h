#pragma once

#include "contacts/backupfile.h"
#include "core/dates.h"
#include "desktop/desktopactions.h"
#include "engine/records/symbol.h"
#include "platform/contact.h"
#include "platform/contactstore.h"
#include "widgets/screencolumn.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class Model;
class PathNote;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The contacts-backup screen: makes a full backup of the address book, lists the full backups and
// those written before every deletion and merge, reveals them in the file manager, moves them to
// the Trash after a confirmation, opens the restore sheet for any of them, and edits the backup
// reminder ("backupReminderDays", "backupSystemNotification"). It never reads a backup's contents.
//
// A backup under way goes on when the screen goes away: the model's list is refreshed and the
// reminder rescheduled all the same; only its note goes with the screen.
class BackupsScreen : public ScreenColumn {
    Q_OBJECT
  public:
    // What the screen asks of the system; tests replace members.
    struct Services {
        std::function<AuthorizationStatus()> contactsAccess;
        // Asks for Contacts access; whether it was granted. Runs on the main thread.
        std::function<bool()> requestContactsAccess;
        // Every card, then the verified backup of them stamped `now`; both run off the main thread
        // and throw on failure.
        std::function<QList<Contact>()> fetchAll;
        std::function<QString(const QList<Contact>& cards, Date now)> write;
        // Replaces the pending reminder notification (never fails).
        // From the backups `files` (newest first) and the stored settings, at `now`.
        std::function<void(const QList<BackupFile>& files, Date now)> reschedule;
        // Whether desktop notifications can be scheduled; runs off the main thread.
        std::function<bool()> requestNotifications;
        // Why they can't, when the notification centre knows a reason of its own; else empty.
        std::function<QString()> notificationRefusal;
        // The deletion and merge backups, newest first. Runs off the main thread.
        std::function<QList<BackupFile>()> deletedFiles;
        // Shows the file selected in the file manager, answering whether it did.
        DesktopActions::Reveal reveal;
        // Moves the file to the Trash; whether it went. Runs off the main thread.
        std::function<bool(const QString& path)> moveToTrash;
        // Opens the restore sheet for a file over `parent`.
        std::function<void(QWidget* parent, Model& model, const BackupFile& file)> restore;
    };

    // The reminder intervals the picker offers, in days; 0 is off.
    static const QList<int>& reminderChoices();
    // Rows shown per list; older entries are only counted.
    static constexpr int shownRows = 12;

    BackupsScreen(Model& model, Services services, bool embedded = false, QWidget* parent = nullptr);

    // "Back up now".
    void start();
    // Moves a listed file to the Trash off the main thread, as the confirmation's destructive
    // button does; a file that did not go is said in the backup card and stays listed.
    void moveToTrash(const BackupFile& file);
    // Asks before moving the file to the Trash (window-modal); the dialog is returned for tests.
    QWidget* confirmTrash(const BackupFile& file);

    // The desktop reminder was turned off at start because it could no longer work: the next
    // contacts-backup screen shown says why, once, beside its switch.
    static void tellReminderTurnedOff(const QString& why);

    // Date and size texts of a row.
    static QString dateText(Date date);
    static QString sizeText(qint64 bytes);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // Brings the screen up to date in place: texts, states, and a list only when its files changed.
    void refresh();
    // Reads the deletion and merge backups off the main thread, then shows them.
    void readDeleted();
    QWidget* backupCard();
    QWidget* reminderCard();
    QWidget* listCard(const QList<BackupFile>& files, bool deletions);
    QWidget* fileRow(const BackupFile& file, Symbol icon, const QString& kind);
    void run();
    // The note of the backup card; a `path` it names is set apart from the sentence.
    void setNote(const QString& text, bool error, const QString& path = {});
    // Shows a file (or with `folder`, the folder that holds it) in the file manager; where none
    // shows it, the note says where it is.
    void reveal(const QString& file, bool folder);
    void setReminderDays(int days);
    void setSystemNotification(bool on);
    void reschedule();

    Model& model_;
    bool embedded_;
    Services services_;
    QList<BackupFile> deleted_;
    int deletedRead_ = 0;
    bool busy_ = false;
    std::optional<QString> note_;
    QString notePath_;
    bool noteIsError_ = false;
    bool accessDenied_ = false;

    // The parts a change brings up to date.
    QLabel* status_ = nullptr;
    QLabel* headline_ = nullptr;
    QLabel* detail_ = nullptr;
    QWidget* busySpinner_ = nullptr;
    QPushButton* backUpNow_ = nullptr;
    QWidget* noteRow_ = nullptr;
    QLabel* noteIcon_ = nullptr;
    PathNote* noteText_ = nullptr;
    PathNote* accessDeniedText_ = nullptr;
    QComboBox* reminderPicker_ = nullptr;
    QCheckBox* systemNotification_ = nullptr;
    // Why the desktop reminder is off against the user's choice; shown beside its switch.
    std::optional<QString> reminderProblem_;
    QLabel* reminderNote_ = nullptr;
    QVBoxLayout* lists_ = nullptr;
    QWidget* backupsList_ = nullptr;
    QWidget* deletedList_ = nullptr;
    QList<BackupFile> listedBackups_;
    QList<BackupFile> listedDeleted_;
};
