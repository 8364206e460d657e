#pragma once

#include "contacts/backupfile.h"
#include "platform/contact.h"
#include "platform/vcard.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class Model;
class QVBoxLayout;

// Brings people back from one vCard backup (a full backup, or one written before a deletion or a
// merge): reads it, compares its cards with the people of the last load, and hands either the
// whole file or a file of only the missing cards to the add-contacts window, which asks the user
// to confirm before it adds anything. This sheet writes nothing to the address book and starts no
// load; the user refreshes once the cards are added.
class RestoreSheet : public QDialog {
    Q_OBJECT
  public:
    struct Services {
        // Runs off the main thread; throws when the file cannot be read or holds no card. Gives the
        // cards and the number of damaged cards it skipped.
        std::function<VCard::Cards(const QString& path)> read;
        // The file of the missing cards; throws when it cannot be written. Runs off the main thread.
        std::function<QString(const QList<Contact>& cards, const QString& name)> writeTemp;
        // Starts the add-contacts window on the file; whether it started.
        std::function<bool(const QString& path)> open;
    };

    struct Phase {
        // working: reading the backup; writing: writing the file of the missing cards.
        enum class Kind { working, ready, writing, opened, failed };
        Kind kind = Kind::working;
        QList<Contact> all;
        QList<Contact> missing;
        qsizetype damaged = 0;
        qsizetype opened = 0;
        QString failure;
        QString refused; // ready: why the cards were not compared with Contacts (Restore::Plan)
    };

    RestoreSheet(Model& model, const BackupFile& file, Services services, QWidget* parent = nullptr);

    const Phase& phase() const { return phase_; }
    // Hands the whole file (`all`) or a file of the missing cards over.
    void open(bool all);

    // The name a missing card is listed under: its name, else its first number, else "?".
    static QString listedName(const Contact& card);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    void setPhase(Phase phase);
    QWidget* content();
    bool comparing() const;
    bool busy() const;
    // Starts the add-contacts window on `path`, handing over `count` cards.
    void handOver(const QString& path, qsizetype count);

    Model& model_;
    BackupFile file_;
    Services services_;
    Phase phase_;
    // Whether the phase shown compared with Contacts (a load may change that).
    bool shownComparing_ = false;
    QVBoxLayout* layout_;
    QWidget* body_ = nullptr;
};
