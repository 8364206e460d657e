#pragma once

#include "contacts/contactcleaner.h"
#include "contacts/contactmerger.h"
#include "contacts/contactsaccess.h"
#include "contacts/duplicates.h"
#include "platform/contact.h"
#include "screens/contactsheet.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Model;
class QCheckBox;
class QLabel;

// The sheet that merges the cards of one duplicate group into the card the user keeps: it reads
// the group's cards afresh, lets the user choose the one that stays, previews what it gains and
// how many cards go, and after the user's confirmation hands the plan to the merge, which writes
// the verified backup of every card before it changes anything. The load after a merge is the
// model's. While it merges it cannot be closed (see ContactSheet).
class MergeSheet : public ContactSheet {
    Q_OBJECT
  public:
    // What the sheet asks of the system (the contact operations); tests replace single
    // members. `access` runs on the main thread (it only looks at the store's files), `reveal` too;
    // the others run off it.
    struct Services {
        std::function<ContactsAccess::Access()> access;
        std::function<QList<Contact>(const QStringList& identifiers)> fetchCards;
        // Returns the verified backup's path.
        std::function<QString(const MergePlan& plan)> backupAndMerge;
        // Shows the backup file in the file manager.
        DesktopActions::Reveal reveal;
        // The folder the backup before the change is written to, as the sheet names it.
        std::function<QString()> backupFolder;
    };

    MergeSheet(Model& model, DuplicateGroup group, Services services, QWidget* parent = nullptr);
    ~MergeSheet() override;

    // The identifier of the card that stays.
    QString keepID() const;
    // The fetched cards, in the group's order (empty outside the ready phase).
    const QList<Contact>& cards() const { return cards_; }
    // The plan of the fetched cards and the kept one, when there is one.
    std::optional<MergePlan> plan() const;

    // Makes the card at this position of the list the one that stays and clears the confirmation,
    // as pressing its row does.
    void choose(qsizetype position);
    // The same for the first card with this identifier.
    void choose(const QString& identifier);

    // What the kept card gains and how many cards go, as one sentence.
    static QString preview(const MergePlan& plan);
    // A card's first three numbers and addresses, "…" when it has more.
    static QString detail(const Contact& card);
    // The card list's height for a number of cards when the sheet has the room.
    static int listHeight(qsizetype cards);

  protected:
    QWidget* view(Phase phase) override;
    QString doneText(int deleted) const override;
    QString undoText() const override;

  private:
    void resolve();
    void run();
    // One card's row of the ready phase, with the parts a choice changes.
    struct Choice {
        qsizetype position;
        QWidget* row;
        QLabel* mark;
        QLabel* badge;
        QString name; // the card's name, as the row shows it
    };
    QWidget* readyView();
    QWidget* cardChoice(qsizetype position, QWidget* parent);
    void showChoice(const Choice& choice, bool kept);

    const DuplicateGroup group_;
    const Services services_;
    QList<Contact> cards_;
    // The position in `cards_` of the card that stays: two of them may share an identifier.
    qsizetype keep_ = 0;
    // The ready phase's parts that follow the chosen card; empty outside it.
    QList<Choice> choices_;
    QLabel* preview_ = nullptr;
    QCheckBox* confirm_ = nullptr;
};
