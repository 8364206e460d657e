#pragma once

#include "engine/records/people.h"
#include "screens/persondetail.h"
#include "state/peoplelist.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>

class ActionNote;
class Model;
class PeopleBulkBar;
class PeopleFilterRow;
class PersonDetail;
class PeopleRows;
class PersonRowDelegate;
class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The screen of every people pane: a header (title and count, the pane's hint and action button,
// the filter row of pickers, the record-depth caption, the sort menu and the export button), the
// bulk bar over the list of people (or an empty state), and a detail column with one person, a
// panel for several selected people, or a placeholder. The filter row and the bulk bar are widgets
// of their own, which show what the screen tells them and say what the user chose.
//
// The list is worked out (PeopleList::compute) only when one of its inputs changes: the published
// result or a list action, the active channels, the candidate age, a picker, the sort, the search
// text, the pane, or the model's clock, which the sidebar's counts follow too. The selection is a set of person ids
// that may hold people the filters hide; the list view's own selection follows it.
class PeopleScreen : public QWidget {
    Q_OBJECT
  public:
    struct Services {
        // Opens the delete sheet over `parent` for `people` (in Contacts, not protected); calls
        // `closed` once it has closed.
        std::function<void(Model& model, const QList<Person>& people, QWidget* parent, std::function<void()> closed)>
            deleteSheet;
        // Asks where to save the export, suggesting `name`; calls `chosen` with the path, never when
        // the user cancels; the application's is askExportFile.
        std::function<void(QWidget* parent, const QString& name, std::function<void(const QString& path)> chosen)>
            chooseExportFile;
        // Writes the export file of `people`; throws when it cannot be written. Runs off the main thread.
        std::function<void(const QString& path, const QList<Person>& people)> writeExport;
        // What the detail of one person asks of the desktop.
        PersonDetail::Services detail;
    };

    // A save dialog over `parent` in the documents folder, for CSV files, suggesting `name`.
    static void askExportFile(QWidget* parent, const QString& name, std::function<void(const QString& path)> chosen);

    PeopleScreen(Model& model, Pane pane, const QString& search, Services services, QWidget* parent = nullptr);
    ~PeopleScreen() override;

    // The main window moves the screen to another people pane (selection, channel and last-contact
    // filter reset; date-added filter and sort stay) and passes the search text on.
    void setPane(Pane pane);
    void setSearch(const QString& search);
    // Shown again after another screen: every filter, the sort and the selection at their
    // defaults and the list at its top, on `pane` with `search`, as a newly made screen starts.
    void showAfresh(Pane pane, const QString& search);

    Pane pane() const { return filter_.pane; }
    const PeopleFilter& filter() const { return filter_; }
    void setChannel(std::optional<Channel> channel);
    void setAge(AgeFilter age);
    void setAddedFilter(AddedFilter added);
    void setSort(PersonSort sort);

    // The list as shown (positions in the published people, and the people themselves).
    const QList<qsizetype>& positions() const;
    QList<Person> people() const;
    const QSet<QString>& selection() const { return selection_; }
    void setSelection(QSet<QString> ids);
    // A row's own select check.
    void toggle(const QString& id);

    // The context menu of the rows for a set of ids (none for an empty set); the caller owns it.
    QMenu* contextMenu(const QSet<QString>& ids);
    // The ids the context menu of `row` acts on: the whole selection when the row is selected,
    // else the row alone.
    QSet<QString> contextIds(int row) const;
    // The delete targets: the selected listed people, or all listed people when nothing is
    // selected; of those the ones in Contacts and not protected, in list order.
    QList<Person> deleteTargets() const;
    // The frequent contacts not yet protected.
    QSet<QString> frequentToProtect() const;

    // Saves the list as shown as CSV: asks for the file, then writes it off the main thread, the
    // export button off until the write is done.
    void exportList();

    // The record-depth caption.
    static QString depthNote(const QList<Person>& people, const QList<Channel>& channels);

    // What a test or a screenshot looks at.
    QListView* listView() const { return list_; }
    PersonRowDelegate* delegate() const { return delegate_; }
    // The detail column's panel now shown: the placeholder, the several-people panel or a person.
    QWidget* detail() const;
    PeopleBulkBar* bulkBar() const { return bulkBar_; }
    PeopleFilterRow* filterRow() const { return filters_; }
    QWidget* emptyState() const { return empty_; }
    QLabel* emptyTitle() const { return emptyTitle_; }
    QLabel* emptyText() const { return emptyText_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* protectFrequentButton() const { return protectFrequent_; }
    QPushButton* exportButton() const { return export_; }
    QPushButton* sortButton() const { return sortButton_; }
    QLabel* depthLabel() const { return depth_; }
    QLabel* subtitle() const { return subtitle_; }
    // The note that the protected list went with a lost archive, on the panes of the user's lists.
    QLabel* lossNote() const { return lossText_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // The pane's titles and pickers, its channel and last-contact filters and the selection reset.
    void moveTo(Pane pane);
    void buildHeader(QVBoxLayout* column);
    void buildBulkBar();
    void buildEmptyState();
    // The date-added choices brought up to date in place (the years with additions), the current
    // choice kept.
    void updateAddedPicker();
    // Ticks the sort menu entry of the sort in force.
    void updateSortPicker();
    // The filter row in one row or two, as the list column's width allows.
    void fitFilters();
    void recompute();
    // For a new pane, filter, search or sort: recomputed and shown from its first row.
    void recomputeFromTop();
    void resultChanged();
    void channelsChanged();
    void selectionChanged();
    void syncViewSelection();
    void updateHeader();
    void updateBulkBar();
    void updatePaneAction();
    // The loss of the protected list, on the panes of the user's lists; told to the model as seen
    // once it is in sight in the active window.
    void updateLossNote();
    void tellLossSeen();
    void buildPanels();
    void updateDetail();
    void showContextMenu(const QPoint& pos);
    void openDeleteSheet();
    QSet<QString> listedIds() const;

    Model& model_;
    Services services_;
    PeopleFilter filter_;
    QSet<QString> selection_;
    QList<Person> deleteTargets_;
    bool showDelete_ = false;
    bool syncing_ = false;
    QString depthText_;

    PeopleRows* rows_;
    PersonRowDelegate* delegate_;
    QListView* list_;
    QStackedWidget* listStack_;
    QWidget* listPage_;
    PeopleBulkBar* bulkBar_;
    QWidget* empty_;
    QLabel* emptyTitle_;
    QLabel* emptyText_;
    QLabel* title_;
    QLabel* subtitle_;
    QWidget* hintRow_;
    QLabel* hint_;
    QPushButton* delete_;
    QPushButton* protectFrequent_;
    QPushButton* sortButton_;
    QMenu* sortMenu_;
    QPushButton* export_;
    PeopleFilterRow* filters_;
    QLabel* depth_;
    QWidget* lossNote_;
    QLabel* lossText_;
    QWidget* detailColumn_;
    QVBoxLayout* detailLayout_;
    // The detail column's panels: the placeholder and the several-people panel are made once and
    // kept; a person's detail is made for each person and kept while that person is selected.
    QStackedWidget* panels_;
    QWidget* placeholder_;
    QWidget* several_;
    QLabel* severalHeading_;
    QPushButton* severalCleanup_;
    QPushButton* severalProtect_;
    PersonDetail* person_ = nullptr;
    ActionNote* listNote_;
    ActionNote* detailNote_;
};
