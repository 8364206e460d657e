#pragma once

#include "contacts/addcontacts.h"
#include "contacts/restore.h"
#include "platform/contact.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QVBoxLayout;

// The window that adds the cards of a vCard file to the address book (`korvalo --add-contacts
// FILE`, also the desktop's handler of vCard files; the restore sheet starts it as a process of its
// own). It reads the file, lists every card with its name, numbers and e-mail addresses, says how
// many of them the address book already holds (judged as a restore judges them: by their numbers
// and addresses, else their names) and then offers the missing ones alone, and adds them, all in
// one save, only when the user confirms; then it says how many were added. Until then nothing is
// written. While it reads, Cancel (or closing the window) stops the reading and closes
// the window; while it adds, they stop the save before it is committed, and nothing is added.
class AddContactsWindow : public QDialog {
    Q_OBJECT
  public:
    struct Services {
        // Both run off the main thread and throw on failure. `read` gives the cards and the number
        // of damaged cards it skipped; `cancel` is set when the user stops the reading, which
        // then may end at once by throwing anything, its cards never shown.
        std::function<VCard::Cards(const QString& path, const std::atomic<bool>& cancel)> read;
        // What the address book holds now (Restore::held); throws when it cannot be read, and the
        // window then says that it could not compare.
        std::function<Restore::Index()> held;
        // `cancel` is set when the user stops the adding; the save then throws
        // ContactStoreError::cancelled, having added nothing.
        std::function<AddContacts::Added(QList<Contact> cards, const std::atomic<bool>& cancel)> add;
    };

    enum class Phase { reading, ready, adding, added, cancelled, failed };

    explicit AddContactsWindow(const QString& path, Services services, QWidget* parent = nullptr);
    // A reading still running stops: nothing waits for a file no one will see.
    ~AddContactsWindow() override;

    Phase phase() const { return phase_; }
    const QList<Contact>& cards() const { return cards_; }
    // Of the cards, those the address book holds already and those it lacks (Restore::holding).
    qsizetype heldCount() const { return held_; }
    const QList<Contact>& missing() const { return missing_; }

    // The file of `--add-contacts FILE`: the desktop hands over a path, or a file: address for a
    // file it opened.
    static QString localPath(const QString& given);

    // The name a card is listed under: its name, else its first number, else its first e-mail
    // address, else "?".
    static QString title(const Contact& card);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    void showPhase(Phase phase);
    // How many of the cards the address book holds already, or why that is not known; empty when
    // it holds none of them.
    QString heldText() const;
    void startReading();
    // Adds `cards`: the whole file, or the cards the address book lacks.
    void confirm(const QList<Contact>& cards);
    // Asks the running save to stop; `thenClose`: close the window once it has.
    void stopAdding(bool thenClose);

    QString path_;
    Services services_;
    Phase phase_ = Phase::reading;
    QList<Contact> cards_;
    qsizetype damaged_ = 0;
    qsizetype held_ = 0;
    QList<Contact> missing_;
    // Why the cards could not be compared with the address book, or empty.
    QString notCompared_;
    qsizetype added_ = 0;
    QString failure_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::shared_ptr<std::atomic<bool>> stopReading_ = std::make_shared<std::atomic<bool>>(false);
    bool closeWhenStopped_ = false;
    QPointer<QPushButton> stopButton_;
    QVBoxLayout* layout_;
    QWidget* body_ = nullptr;
};
