#pragma once

#include "contacts/addcontacts.h"
#include "platform/contact.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QVBoxLayout;

// The window that adds the cards of a vCard file to the address book (`korvalo --add-contacts
// FILE`, also the desktop's handler of vCard files; the restore sheet starts it as a process of its
// own). It reads the file, lists every card with its name, numbers and e-mail addresses, and adds
// them, all in one save, only when the user confirms; then it says how many were added. Until then
// nothing is written.
class AddContactsWindow : public QDialog {
    Q_OBJECT
  public:
    struct Services {
        // Both run off the main thread and throw on failure.
        std::function<QList<Contact>(const QString& path)> read;
        std::function<AddContacts::Added(QList<Contact> cards)> add;

        static Services real();
    };

    enum class Phase { reading, ready, adding, added, failed };

    explicit AddContactsWindow(const QString& path, Services services = Services::real(), QWidget* parent = nullptr);

    Phase phase() const { return phase_; }
    const QList<Contact>& cards() const { return cards_; }

    // The file of `--add-contacts FILE` among the arguments.
    static std::optional<QString> requestedFile(const QStringList& arguments);

    // The name a card is listed under: its name, else its first number, else its first e-mail
    // address, else "?".
    static QString title(const Contact& card);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    void showPhase(Phase phase);
    void confirm();

    QString path_;
    Services services_;
    Phase phase_ = Phase::reading;
    QList<Contact> cards_;
    qsizetype added_ = 0;
    QString failure_;
    QVBoxLayout* layout_;
    QWidget* body_ = nullptr;
};
