#pragma once

#include "contacts/contactcleaner.h"
#include "contacts/contactsaccess.h"
#include "contacts/duplicates.h"
#include "engine/records/symbol.h"
#include "state/model.h"
#include "widgets/colors.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ActionNote;
class DuplicateList;
class DuplicateRowDelegate;
class DuplicateRows;
class Model;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The screen of the duplicates pane: the duplicate groups of the model's last scan of Contacts,
// with a merge sheet for each group, hiding a group whose cards are different people and bringing
// hidden groups back, scanning again, and what stands in the way when the contact store's files
// cannot be used. The screen never reads or changes Contacts itself: the scan, the groups and the
// hidden list are the model's, the merge the sheet's.
class DuplicatesScreen : public QWidget {
    Q_OBJECT
  public:
    // What the screen asks of the system; tests replace single members.
    struct Services {
        // Whether the contact store's files can be used, and which one refuses and why.
        std::function<ContactsAccess::Access()> access;
        // Looks at the store's access again (there is no prompt to show).
        std::function<bool()> requestAccess;
        // Opens the merge sheet for a group over `parent`; calls `closed` once it has closed.
        std::function<void(Model& model, const DuplicateGroup& group, QWidget* parent, std::function<void()> closed)>
            mergeSheet;
    };

    explicit DuplicatesScreen(Model& model, Services services, QWidget* parent = nullptr);
    ~DuplicatesScreen() override;

    // The group whose merge sheet is open, if any.
    const std::optional<DuplicateGroup>& target() const { return target_; }
    // Opens the merge sheet for a group, as its Merge button does.
    void merge(const DuplicateGroup& group);

    // The count next to the title while the groups are listed.
    static QString subtitle(qsizetype groups);
    // The line under a group's title: why its cards go together, how many, and what they share.
    static QString caption(const DuplicateGroup& group);
    // One card of a group: its name, numbers (or address) and account.
    static QString cardLine(const DupCard& card);

    // The list of groups, made once and kept for the screen's life: a list view over the groups
    // whose rows a delegate paints, driven by the keyboard as well.
    DuplicateList* list() const { return list_; }
    DuplicateRows* rows() const { return rows_; }
    DuplicateRowDelegate* delegate() const { return delegate_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void updateHeader();
    // Takes in the model's groups and state: the rows change in place; the panel in place of the
    // list is made only when the state it shows changed.
    void updateContent();
    QWidget* accessPanel(bool denied);
    QWidget* statePanel(Symbol symbol, NamedColor tone, const QString& title, const QString& text);
    QWidget* progressPanel();
    QWidget* groupList();
    QString accessText(bool denied) const;

    Model& model_;
    Services services_;
    std::optional<DuplicateGroup> target_;
    QLabel* subtitle_ = nullptr;
    QPushButton* bringBack_ = nullptr;
    ActionNote* actionNote_ = nullptr;
    QPushButton* scanAgain_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    DuplicateRows* rows_ = nullptr;
    DuplicateRowDelegate* delegate_ = nullptr;
    DuplicateList* list_ = nullptr;
    QWidget* listPage_ = nullptr;
    // The panel shown in place of the list, and the state it shows.
    QWidget* panel_ = nullptr;
    std::optional<Model::DupState> panelState_;
    QPointer<QLabel> accessText_;
};
