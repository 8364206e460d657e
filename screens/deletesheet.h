#pragma once

#include "contacts/contactcleaner.h"
#include "contacts/contactsaccess.h"
#include "contacts/deleteplan.h"
#include "engine/records/people.h"
#include "screens/contactsheet.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class Model;

// The sheet that deletes the chosen people's cards from Contacts: it checks that the store's files
// may be read and written, fetches the cards and shows the plan with whom it skips and why, and
// after the user's confirmation writes the verified backup and deletes the cards in one save. It
// only calls the contact operations; the cleanup list and the load after it are the model's.
// While it deletes it cannot be closed (see ContactSheet).
class DeleteSheet : public ContactSheet {
    Q_OBJECT
  public:
    // What the sheet asks of the system (the contact operations); tests replace single
    // members. Everything but `reveal` runs off the main thread.
    struct Services {
        std::function<ContactsAccess::Access()> access;
        std::function<QList<Contact>(const QStringList& identifiers)> fetchCards;
        // Throws CleanupError::protectedListUnreadable when the archive cannot be read.
        std::function<QSet<QString>()> protectedKeys;
        // Reads the protected keys again itself, refusing when it cannot.
        std::function<ContactCleaner::Deletion(const DeletePlan& plan)> backupAndDelete;
        // Shows the backup file in the file manager.
        DesktopActions::Reveal reveal;
        // The folder the backup before the change is written to, as the sheet names it.
        std::function<QString()> backupFolder;
    };

    DeleteSheet(Model& model, QList<Person> people, Services services, QWidget* parent = nullptr);
    ~DeleteSheet() override;

    const DeletePlan& plan() const { return plan_; }

    // The lines for the people the plan skips, in the order shown.
    static QStringList skipped(const DeletePlan& plan);
    // The most the plan's list area is high for a number of lines (less when the lines take less).
    static int listHeight(qsizetype lines);

    // Looks at the store's access again and resolves the plan when it may be used.
    void start();

  protected:
    QWidget* view(Phase phase) override;
    QString doneText(int deleted) const override;
    QString undoText() const override;

  private:
    void resolve();
    void run();
    QWidget* accessView();
    QWidget* readyView();

    const QList<Person> people_;
    const Services services_;
    ContactsAccess::Access access_;
    DeletePlan plan_;
};
