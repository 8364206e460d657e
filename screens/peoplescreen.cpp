/*
 * Shows one pane's people as a filtered, sorted list beside a detail column, and offers
 * protecting, cleanup marking, deleting and exporting for them. Setters change the filter and
 * recompute, which gets the matching positions, hands them to the row model and refreshes header,
 * bar, buttons and panels from them. The selection is held as ids apart from the view, so it
 * outlives filtering and reloading. Edits go to the model, whose signals bring the screen up to
 * date. The widgets must all be built before the first recompute, since that touches nearly every
 * part.
 */
#include "screens/peoplescreen.h"

#include "core/errors.h"
#include "core/lang.h"
#include "core/prefs.h"
#include "core/required.h"
#include "screens/peoplebulkbar.h"
#include "screens/peoplefilterrow.h"
#include "screens/persondetail.h"
#include "screens/personrowdelegate.h"
#include "state/datetexts.h"
#include "state/model.h"
#include "state/offthread.h"
#include "state/peoplerows.h"
#include "widgets/actionnote.h"
#include "widgets/focus.h"
#include "widgets/sheet.h"
#include "widgets/symbols.h"
#include "widgets/theme.h"
#include "widgets/ui.h"

#include <QActionGroup>
#include <QApplication>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using Theme::TextStyle;

namespace {

// A hairline in the faint fill colour of the widget's appearance.
class Divider : public QWidget {
  public:
    explicit Divider(Qt::Orientation orientation)
    {
        // The orientation is the way the line runs, so a horizontal divider is fixed to one pixel
        // of height and its layout stretches the width.
        if (orientation == Qt::Horizontal)
            setFixedHeight(1);
        else
            setFixedWidth(1);
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Colors::of(NamedColor::quaternaryFill, this));
    }
};

// The divider has no parent yet; the layout it is added to gives it one and with that an owner.
QWidget* divider(Qt::Orientation orientation = Qt::Horizontal)
{
    return new Divider(orientation);
}

// Whether every one of `ids` is among `of`.
bool subset(const QSet<QString>& ids, const QSet<QString>& of)
{
    // An empty `ids` counts as contained in any set, so callers that choose between adding and
    // removing must rule out the empty selection first.
    return of.contains(ids);
}

QSet<QString> unprotected(const QSet<QString>& ids, const QSet<QString>& protectedIDs)
{
    // subtract changes the set it is called on, so it works on a copy and the caller's selection
    // stays whole.
    QSet<QString> out = ids;
    return out.subtract(protectedIDs);
}

} // namespace

// Order matters here: a layout can only take widgets that exist, so the build functions run before
// the bar, the empty state and the panels are placed, and buildPanels needs detailLayout_. Model
// signals are connected once the widgets they refresh are there.
PeopleScreen::PeopleScreen(Model& model, Pane pane, const QString& search, Services services, QWidget* parent)
    : QWidget(parent), model_(model), services_(std::move(services))
{
    // The check reads the member services_, because the parameter was moved from in the
    // initialiser list and no longer holds the functions.
    Required::services("PeopleScreen", services_.deleteSheet, services_.chooseExportFile, services_.writeExport,
                       services_.detail.contactsLinkOpens, services_.detail.openContactsLink);
    filter_.pane = pane;
    filter_.search = search;
    setWindowTitle(pane.title());

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The list column.
    auto* listColumn = new QWidget;
    auto* column = new QVBoxLayout(listColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader(column);
    column->addWidget(divider());
    lossNote_ = new QWidget;
    lossNote_->setObjectName(QStringLiteral("archiveLost"));
    auto* loss = new QHBoxLayout(lossNote_);
    loss->setContentsMargins(14, 8, 14, 8);
    loss->setSpacing(6);
    loss->addWidget(Ui::symbol(Symbol::exclamationmarkTriangleFill, 15, NamedColor::orange), 0, Qt::AlignTop);
    lossText_ = Ui::label(QString(), TextStyle::callout, NamedColor::orange, true);
    Ui::makeSelectable(lossText_);
    loss->addWidget(lossText_, 1);
    lossNote_->hide();
    column->addWidget(lossNote_);
    // Why a change made from the header, the bulk bar or a row's menu was not saved.
    listNote_ = new ActionNote(model_);
    listNote_->setContentsMargins(14, 6, 14, 6);
    column->addWidget(listNote_);

    rows_ = new PeopleRows(model_, this);
    list_ = new QListView;
    list_->setObjectName(QStringLiteral("people"));
    list_->setModel(rows_);
    delegate_ = new PersonRowDelegate(model_, *rows_, list_);
    list_->setItemDelegate(delegate_);
    // The view takes one row's size for all of them, which keeps long lists quick to lay out. The
    // delegate must therefore give every row the same height.
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setMouseTracking(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Mouse events of a scroll area arrive at its viewport, not at the view itself, so eventFilter
    // has to be installed there to see clicks before the list does.
    list_->viewport()->installEventFilter(this);
    list_->viewport()->setAutoFillBackground(false);
    connect(list_, &QWidget::customContextMenuRequested, this, &PeopleScreen::showContextMenu);
    // setModel gives the view its selection model, so this connection has to come after it.
    // Setting another model later would bring a new selection model and leave this connection on
    // the old one.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &PeopleScreen::selectionChanged);

    buildBulkBar();
    listPage_ = new QWidget;
    auto* lp = new QVBoxLayout(listPage_);
    lp->setContentsMargins(0, 0, 0, 0);
    lp->setSpacing(0);
    lp->addWidget(bulkBar_);
    lp->addWidget(divider());
    lp->addWidget(list_, 1);
    buildEmptyState();
    listStack_ = new QStackedWidget;
    listStack_->addWidget(listPage_);
    listStack_->addWidget(empty_);
    column->addWidget(listStack_, 1);
    outer->addWidget(listColumn, 1);
    outer->addWidget(divider(Qt::Vertical));

    // The detail column, on the window's background a level below the list.
    detailColumn_ = new QWidget;
    detailColumn_->setObjectName(QStringLiteral("detailColumn"));
    // fitFilters subtracts this same 320 from the screen's width; the two numbers must change
    // together or the pickers are fitted to a wrong width.
    detailColumn_->setFixedWidth(320);
    detailColumn_->setAutoFillBackground(true);
    detailColumn_->setBackgroundRole(QPalette::Window);
    detailLayout_ = new QVBoxLayout(detailColumn_);
    detailLayout_->setContentsMargins(0, 0, 0, 0);
    buildPanels();
    // Why a change made in the detail column was not saved.
    detailNote_ = new ActionNote(model_);
    detailNote_->setContentsMargins(24, 0, 24, 16);
    detailLayout_->addWidget(detailNote_);
    outer->addWidget(detailColumn_);

    connect(&model_, &Model::resultChanged, this, &PeopleScreen::resultChanged);
    connect(&model_, &Model::activeChannelsChanged, this, &PeopleScreen::channelsChanged);
    // The candidate age decides the hint and who the candidate panes list.
    connect(&model_, &Model::preferencesChanged, this, [this](const QString& key) {
        if (key != Prefs::candidateYears.key)
            return;
        hint_->setText(filter_.pane.hint());
        recompute();
    });
    connect(&model_, &Model::loadingChanged, this, &PeopleScreen::updatePaneAction);
    // The same clock as the sidebar's counts: who has passed a pane's age limit leaves both at once.
    connect(&model_, &Model::ticked, this, &PeopleScreen::recompute);

    // From here on everything recompute touches exists. The pickers and the depth text are filled
    // first because recompute does not work them out itself: it only shows the depth text already
    // stored.
    filters_->setChannels(model_.activeChannels(), filter_.channel);
    depthText_ = depthNote(model_.result().people, model_.activeChannels());
    updateAddedPicker();
    recompute();
    fitFilters();
}

PeopleScreen::~PeopleScreen() = default;

// ---- Building ------------------------------------------------------------------------------------

void PeopleScreen::buildHeader(QVBoxLayout* column)
{
    // Title, count, sort menu and export.
    const Ui::PaneHeader header = Ui::paneHeader(filter_.pane.title());
    QVBoxLayout* v = header.column;
    QHBoxLayout* top = header.top;
    title_ = header.title;
    subtitle_ = header.subtitle;
    // A push button with a menu: the style gives its arrow room of its own beside the text.
    sortButton_ = new QPushButton;
    sortMenu_ = new QMenu(sortButton_);
    auto* group = new QActionGroup(sortMenu_);
    for (PersonSort s : PersonSort::allCases) {
        QAction* a = sortMenu_->addAction(s.title());
        a->setCheckable(true);
        a->setChecked(s == filter_.sort);
        // updateSortPicker finds the action to check by comparing this number with the filter's
        // sort value.
        a->setData(int(s.value));
        group->addAction(a);
        // triggered fires for the user's choice but not for setChecked, so updateSortPicker can
        // move the check mark without calling setSort again.
        connect(a, &QAction::triggered, this, [this, s] { setSort(s); });
    }
    sortButton_->setMenu(sortMenu_);
    export_ = new QPushButton;
    export_->setToolTip(
        L("Bu listeyi Excel'de açılan CSV dosyası olarak kaydet", "Save this list as a CSV file that opens in Excel"));
    connect(export_, &QPushButton::clicked, this, &PeopleScreen::exportList);
    top->addWidget(sortButton_);
    top->addWidget(export_);

    // Hint and the pane's action.
    hintRow_ = new QWidget;
    auto* hr = new QHBoxLayout(hintRow_);
    hr->setContentsMargins(0, 0, 0, 0);
    hr->setSpacing(10);
    // As many lines as the hint needs beside the pane's button, never cut.
    hint_ = Ui::label(filter_.pane.hint(), TextStyle::callout, NamedColor::secondary, true);
    hint_->setObjectName(QStringLiteral("hint"));
    hr->addWidget(hint_, 1);
    delete_ = new QPushButton;
    delete_->setObjectName(QStringLiteral("delete"));
    connect(delete_, &QPushButton::clicked, this, &PeopleScreen::openDeleteSheet);
    protectFrequent_ = new QPushButton;
    protectFrequent_->setObjectName(QStringLiteral("protectFrequent"));
    // The set is worked out anew at the click, so it matches the model at that moment rather than
    // when the button's number was last written. Each place that edits the model first arms the
    // note beside its own controls: listNote_ for header, bar and row menu, detailNote_ for the
    // detail column.
    connect(protectFrequent_, &QPushButton::clicked, this, [this] {
        listNote_->arm();
        model_.setProtected(frequentToProtect(), true);
    });
    hr->addWidget(delete_);
    hr->addWidget(protectFrequent_);
    v->addWidget(hintRow_);

    // Pickers: one row when they fit, else two.
    filters_ = new PeopleFilterRow(filter_.pane);
    connect(filters_, &PeopleFilterRow::channelChosen, this, &PeopleScreen::setChannel);
    connect(filters_, &PeopleFilterRow::ageChosen, this, &PeopleScreen::setAge);
    connect(filters_, &PeopleFilterRow::addedChosen, this, &PeopleScreen::setAddedFilter);
    v->addWidget(filters_);

    depth_ = Ui::label(QString(), TextStyle::caption, NamedColor::tertiary, true);
    depth_->setObjectName(QStringLiteral("depth"));
    v->addWidget(depth_);
    column->addWidget(header.widget);
}

void PeopleScreen::fitFilters()
{
    // The list column: the screen without the detail column and the header's margins.
    filters_->fitTo(width() - 320 - 28);
}

void PeopleScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitFilters();
}

void PeopleScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Seeing the loss note takes three things: the note not hidden, the screen visible and the
    // window active. They can come true in any order, so showing the screen, activating its window
    // and updating the note each run the same check.
    tellLossSeen();
}

void PeopleScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        tellLossSeen();
}

void PeopleScreen::buildBulkBar()
{
    bulkBar_ = new PeopleBulkBar;
    // The set the bar sends becomes the whole selection; it is not added to the one before.
    connect(bulkBar_, &PeopleBulkBar::selectAllClicked, this, &PeopleScreen::setSelection);
    connect(bulkBar_, &PeopleBulkBar::protectClicked, this, [this](const QSet<QString>& ids, bool on) {
        listNote_->arm();
        model_.setProtected(ids, on);
        // An edit from the bar ends the selection it was made for. The edits in the row menu and
        // the detail column leave the selection alone, so there the user can go on with the same
        // people.
        setSelection({});
    });
    connect(bulkBar_, &PeopleBulkBar::cleanupClicked, this, [this](const QSet<QString>& ids, bool on) {
        listNote_->arm();
        model_.setCleanup(ids, on);
        setSelection({});
    });
    connect(bulkBar_, &PeopleBulkBar::clearClicked, this, [this] { setSelection({}); });
}

void PeopleScreen::buildEmptyState()
{
    empty_ = new QWidget;
    empty_->setObjectName(QStringLiteral("empty"));
    auto* v = new QVBoxLayout(empty_);
    v->setContentsMargins(24, 24, 24, 24);
    v->setSpacing(10);
    v->addStretch(1);
    v->addWidget(Ui::symbol(Symbol::personCropCircleBadgeQuestionmark, 44, NamedColor::tertiary), 0, Qt::AlignHCenter);
    emptyTitle_ = Ui::label(QString(), TextStyle::title3);
    emptyTitle_->setFont(Theme::font(TextStyle::title3, QFont::DemiBold));
    emptyTitle_->setAlignment(Qt::AlignHCenter);
    emptyText_ = Ui::label(QString(), TextStyle::callout, NamedColor::secondary, true);
    emptyText_->setAlignment(Qt::AlignHCenter);
    v->addWidget(emptyTitle_);
    v->addWidget(emptyText_);
    v->addStretch(2);
}

void PeopleScreen::updateAddedPicker()
{
    filters_->setAddedChoices(model_.addedYears(), filter_.added);
}

// ---- State ---------------------------------------------------------------------------------------

void PeopleScreen::setPane(Pane pane)
{
    // Choosing the pane already shown changes nothing, so its filters, selection and scroll
    // position stay. showAfresh has no such check and resets them even for the same pane.
    if (pane == filter_.pane)
        return;
    moveTo(pane);
    recomputeFromTop();
}

// Opens a pane with a given search and otherwise default filters. moveTo resets channel, age and
// selection for both callers; the added filter and the sort order are put back only here, so a
// plain setPane carries them and the search over to the next pane.
void PeopleScreen::showAfresh(Pane pane, const QString& search)
{
    const PeopleFilter defaults;
    filter_.search = search;
    filter_.added = defaults.added;
    filter_.sort = defaults.sort;
    updateAddedPicker();
    updateSortPicker();
    moveTo(pane);
    recomputeFromTop();
}

// Changes the state and the texts but not the list. The selection is cleared directly instead of
// through setSelection, so the view, the bar and the panels still show the old one until the
// caller recomputes, as both callers do right after.
void PeopleScreen::moveTo(Pane pane)
{
    filter_.pane = pane;
    filter_.channel.reset();
    filter_.age = AgeFilter::any;
    selection_.clear();
    setWindowTitle(pane.title());
    title_->setText(pane.title());
    hint_->setText(pane.hint());
    filters_->showChannel(std::nullopt);
    filters_->showAge(AgeFilter::any);
    filters_->setPane(pane);
    // The pane was just handed to the pickers, so their fit to the width is worked out again even
    // though the window has not been resized.
    fitFilters();
}

void PeopleScreen::setSearch(const QString& search)
{
    // An unchanged search returns early; otherwise the list would jump back to its top for
    // nothing.
    if (search == filter_.search)
        return;
    filter_.search = search;
    recomputeFromTop();
}

void PeopleScreen::setChannel(std::optional<Channel> channel)
{
    filter_.channel = channel;
    filters_->showChannel(channel);
    recomputeFromTop();
}

void PeopleScreen::setAge(AgeFilter age)
{
    filter_.age = age;
    filters_->showAge(age);
    recomputeFromTop();
}

void PeopleScreen::setAddedFilter(AddedFilter added)
{
    filter_.added = added;
    updateAddedPicker();
    recomputeFromTop();
}

void PeopleScreen::updateSortPicker()
{
    for (QAction* a : sortMenu_->actions())
        a->setChecked(a->data().toInt() == int(filter_.sort.value));
}

void PeopleScreen::setSort(PersonSort sort)
{
    filter_.sort = sort;
    updateSortPicker();
    recomputeFromTop();
}

// These are indexes into the current result's people, in the order the rows are shown. They hold
// only for the result they were computed from, so a new result must go through recompute before
// they are used again.
const QList<qsizetype>& PeopleScreen::positions() const
{
    return rows_->positions();
}

// Copies the people out in row order, so the caller's list stays as it is when the model later
// loads another result. exportList relies on this.
QList<Person> PeopleScreen::people() const
{
    QList<Person> out;
    out.reserve(positions().size());
    for (qsizetype p : positions())
        out.append(model_.result().people[p]);
    return out;
}

QSet<QString> PeopleScreen::listedIds() const
{
    QSet<QString> ids;
    ids.reserve(positions().size());
    for (qsizetype p : positions())
        ids.insert(model_.result().people[p].id);
    return ids;
}

// The way in for selections made by code: it stores the ids, pushes them to the view and refreshes
// what depends on them. Selections made in the view itself come in through selectionChanged
// instead, which does not write back to the view.
void PeopleScreen::setSelection(QSet<QString> ids)
{
    selection_ = std::move(ids);
    syncViewSelection();
    updateBulkBar();
    updatePaneAction();
    updateDetail();
}

void PeopleScreen::toggle(const QString& id)
{
    QSet<QString> next = selection_;
    // remove tells whether the id was there. With {a, b} selected, toggling b leaves {a}, and
    // toggling c gives {a, b, c}.
    if (!next.remove(id))
        next.insert(id);
    setSelection(std::move(next));
}

void PeopleScreen::resultChanged()
{
    // The depth text needs a walk over all people, so it is worked out when the result or the
    // channels change and not at each keystroke of a search.
    depthText_ = depthNote(model_.result().people, model_.activeChannels());
    updateAddedPicker();
    // Who left the pane (protected off the cleanup list, deleted) leaves the selection with it:
    // otherwise the header and the panel would go on acting for people no longer there. Those the
    // filters hide are still on the pane and stay selected.
    if (!selection_.isEmpty()) {
        const QList<qsizetype>& members = model_.members(filter_.pane);
        const PeopleIndex& index = model_.peopleIndex();
        selection_.removeIf([&](const QString& id) {
            const qsizetype at = index.position(id);
            // The binary search needs the pane's members in ascending order. A position below zero
            // means the id is not in the new result. With members 2, 5 and 9, a selected person at
            // position 5 stays, while one at 6 or without a position is dropped.
            return at < 0 || !std::binary_search(members.cbegin(), members.cend(), at);
        });
    }
    recompute();
}

void PeopleScreen::channelsChanged()
{
    // A channel that is no longer active cannot stay as the filter, as the picker would have no
    // entry for it. It is cleared before the picker gets its new choices, so the picker and the
    // filter agree.
    if (filter_.channel && !model_.activeChannels().contains(*filter_.channel))
        filter_.channel.reset();
    filters_->setChannels(model_.activeChannels(), filter_.channel);
    fitFilters();
    depthText_ = depthNote(model_.result().people, model_.activeChannels());
    recompute();
}

// Rebuilds the list from the filter and the model, and keeps selection and scroll position as far
// as the rows allow. The rows must be set before anything after them runs: the view's selection,
// the count, the bar, the delete targets and the detail panel all look people up among the new
// rows.
void PeopleScreen::recompute()
{
    const Date now = model_.now();
    QList<qsizetype> kept =
        PeopleList::compute(model_.peopleIndex(), model_.result().people, model_.members(filter_.pane), filter_, now);
    delegate_->setChannels(model_.activeChannels());
    // Rows show the added date when it bears on the list: when sorted by it, when the added filter
    // that actually applies differs from the default one, or on the added pane itself.
    delegate_->setShowAdded(PersonSort(filter_.sort).byAdded() ||
                            !(PeopleList::appliedAdded(filter_) == AddedFilter{}) || filter_.pane == Pane::added);
    rows_->setPositions(std::move(kept));
    syncViewSelection();
    updateHeader();
    updateBulkBar();
    updatePaneAction();
    updateDetail();
    updateLossNote();
}

void PeopleScreen::recomputeFromTop()
{
    recompute();
    // Another list than before: its first rows, not the old list's scroll offset. A load keeps it.
    list_->scrollToTop();
}

void PeopleScreen::selectionChanged()
{
    // syncViewSelection changes the view's selection and so lands here too. Without this return,
    // selection_ would be rebuilt from the visible rows alone and the people the filters hide
    // would be lost from it.
    if (syncing_)
        return;
    // A plain click or arrow key chooses the rows alone; with Ctrl or Shift the rows are added to
    // or taken from the selection, and selected people the filters hide stay selected.
    const bool extend = QApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    QSet<QString> next;
    // The view can report only rows it has, so the hidden part is carried over by hand. With a, b
    // and c selected and c filtered out, a Ctrl-click on d gives c from here and a, b and d from
    // the rows; a plain click on d gives d alone.
    if (extend)
        next = QSet<QString>(selection_).subtract(listedIds());
    for (const QModelIndex& i : list_->selectionModel()->selectedRows())
        next.insert(rows_->person(i.row()).id);
    selection_ = std::move(next);
    updateBulkBar();
    updatePaneAction();
    updateDetail();
}

// Makes the view show selection_. Ids the filters hide have no row and are skipped here, but they
// stay in selection_, so they light up again once a filter change brings them back.
void PeopleScreen::syncViewSelection()
{
    QList<int> rows;
    rows.reserve(selection_.size());
    for (const QString& id : selection_)
        if (const int r = rows_->row(id); r >= 0)
            rows.append(r);
    std::sort(rows.begin(), rows.end());
    QItemSelection sel;
    // Neighbouring rows are joined into one range, so selecting a whole long list costs one range
    // rather than one per row. Rows 2, 3, 4 and 7 become the ranges 2 to 4 and 7 to 7. This needs
    // the rows sorted, and a set gives them in no particular order.
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        sel.select(rows_->index(rows[i]), rows_->index(rows[j]));
        i = j + 1;
    }
    // The selection model emits selectionChanged during the select call, so raising the flag just
    // around it is enough to tell this change from the user's.
    syncing_ = true;
    list_->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    syncing_ = false;
}

// ---- Header, bar and panels ----------------------------------------------------------------------

void PeopleScreen::updateHeader()
{
    const qsizetype n = positions().size();
    subtitle_->setText(
        L(Lang::num(n) + QStringLiteral(" kişi"), enCount(n, QStringLiteral("contact"), QStringLiteral("contacts"))));
    depth_->setText(depthText_);
    sortButton_->setToolTip(L(QStringLiteral("Sıralama: "), QStringLiteral("Sort: ")) +
                            PersonSort(filter_.sort).title());
    Symbols::setIcon(sortButton_, Symbol::arrowUpArrowDown, NamedColor::accent);
    Ui::setButtonText(sortButton_, L("Sırala", "Sort"));
    Symbols::setIcon(export_, Symbol::squareAndArrowUp, NamedColor::accent);
    Ui::setButtonText(export_, L("Dışa aktar", "Export"));
    hintRow_->setVisible(!filter_.pane.hint().isEmpty());

    if (n > 0) {
        listStack_->setCurrentWidget(listPage_);
    } else {
        listStack_->setCurrentWidget(empty_);
        // The reasons for an empty list are tried from the most telling down: a search without a
        // match, then a protected list lost with its archive, then filters in general. A search on
        // the lost protected list therefore still reads as a search without results.
        if (!filter_.search.isEmpty()) {
            emptyTitle_->setText(L("Sonuç yok", "No results"));
            emptyText_->setText(L(QStringLiteral("\"") + filter_.search + QStringLiteral("\" için eşleşme bulunamadı."),
                                  QStringLiteral("No matches for \"") + filter_.search + QStringLiteral("\".")));
        } else if (filter_.pane == Pane::protectedPane && !model_.result().archiveLost.isEmpty() &&
                   model_.count(Pane::protectedPane) == 0) {
            // No filter hides anyone here: the list itself went with the archive.
            emptyTitle_->setText(L("Kimse korunmuyor", "No one is protected"));
            emptyText_->setText(L("Korunanlar listesi kaybolan arşivle birlikte gitti.",
                                  "The protected list went with the lost archive."));
        } else {
            emptyTitle_->setText(L("Bu listede kimse yok", "No one in this list"));
            emptyText_->setText(L("Filtreleri değiştirmeyi dene.", "Try changing the filters."));
        }
    }
}

void PeopleScreen::updateBulkBar()
{
    // The listed and the selected ids go in separately, because the selection can hold people the
    // filters hide.
    bulkBar_->refresh(listedIds(), selection_, model_.result(), filter_.pane);
}

// Whom the delete button acts on: the listed people, narrowed to the selected ones if there is a
// selection, leaving out anyone protected or not in the contacts. With ten listed, three of them
// selected and one of those protected, two remain. Selected people hidden by a filter are never
// included, so nobody out of sight is deleted; if the whole selection is hidden, the result is
// empty and the button is disabled.
QList<Person> PeopleScreen::deleteTargets() const
{
    const LoadResult& r = model_.result();
    QList<Person> out;
    for (qsizetype p : positions()) {
        const Person& person = r.people[p];
        if (!selection_.isEmpty() && !selection_.contains(person.id))
            continue;
        if (person.inContacts && !r.protectedIDs.contains(person.id))
            out.append(person);
    }
    return out;
}

QSet<QString> PeopleScreen::frequentToProtect() const
{
    QSet<QString> out;
    // Walks the frequent pane's members, not the rows on screen, so the search and filters of the
    // protected pane do not narrow whom the button adds.
    for (qsizetype p : model_.members(Pane::frequent))
        if (!model_.peopleIndex().facts(p).is(PeopleIndex::isProtected))
            out.insert(model_.result().people[p].id);
    return out;
}

void PeopleScreen::updatePaneAction()
{
    const bool cleanupPane = filter_.pane == Pane::cleanup;
    delete_->setVisible(cleanupPane);
    if (cleanupPane) {
        const qsizetype t = deleteTargets().size();
        Symbols::setIcon(delete_, Symbol::trash, NamedColor::red);
        Ui::setButtonText(delete_, selection_.isEmpty() ? L("Rehberden sil…", "Delete from Contacts…")
                                                        : L("Seçilenleri sil…", "Delete selected…"));
        Theme::setTone(delete_, NamedColor::red, QPalette::ButtonText);
        // The button is off while the model is loading, which is why loadingChanged is connected
        // to this function as well as the selection and the rows leading here.
        delete_->setEnabled(t > 0 && !model_.loading());
        delete_->setToolTip(L(Lang::num(t) + QStringLiteral(" kişi için silme onayı ekranını açar"),
                              QStringLiteral("Opens the delete confirmation for ") +
                                  enCount(t, QStringLiteral("contact"), QStringLiteral("contacts"))));
    }
    // The set is worked out on the protected pane only; elsewhere it stays empty, which also hides
    // the button. The button goes away too once every frequent contact is protected.
    const QSet<QString> toAdd = filter_.pane == Pane::protectedPane ? frequentToProtect() : QSet<QString>();
    protectFrequent_->setVisible(!toAdd.isEmpty());
    if (!toAdd.isEmpty()) {
        const QString n = Lang::num(toAdd.size());
        Symbols::setIcon(protectFrequent_, Symbol::starFill, NamedColor::orange);
        Ui::setButtonText(protectFrequent_, L(QStringLiteral("Sık görüşülenleri koru (") + n + QStringLiteral(")"),
                                              QStringLiteral("Protect frequent contacts (") + n + QStringLiteral(")")));
        protectFrequent_->setToolTip(L("Bu yıl ve geçen yıl 20'den fazla iletişim kurduğun kişileri korunanlara ekler",
                                       "Adds everyone you contacted more than 20 times this year and last year to the "
                                       "protected list"));
    }
}

void PeopleScreen::updateLossNote()
{
    // The warning belongs to the two panes where it matters: where people are deleted and where
    // the protected ones are listed.
    const bool shown = (filter_.pane == Pane::cleanup || filter_.pane == Pane::protectedPane) &&
                       !model_.result().archiveLost.isEmpty();
    if (shown)
        lossText_->setText(L("Korunanlar listesi kayboldu: arşiv dosyası kaybolup yeniden başladığı için daha önce "
                             "koruduğun kişilerin hiçbiri artık korunmuyor ve silinebilir. Silmeden önce saklamak "
                             "istediğin kişileri yeniden koru. Ayrıntısı Kaynaklar ekranında.",
                             "The protected list was lost: the archive file was lost and started anew, so no one "
                             "you protected before is protected any more, and they can be deleted. Protect again "
                             "whoever you want to keep before deleting. The details are on the Sources screen."));
    Focus::setVisible(lossNote_, shown);
    tellLossSeen();
}

void PeopleScreen::tellLossSeen()
{
    // Seen: on the screen in the window the user is working in, not merely built behind another.
    if (!lossNote_->isHidden() && isVisible() && isActiveWindow())
        model_.archiveLossSeen();
}

void PeopleScreen::openDeleteSheet()
{
    // The targets are fixed when the sheet opens. Changing the filter or selection afterwards does
    // not alter whom the sheet was opened for.
    deleteTargets_ = deleteTargets();
    showDelete_ = true;
    // The sheet's callback may come after this screen is gone; the guarded pointer is null by then
    // and the flag is left alone.
    QPointer<PeopleScreen> self(this);
    services_.deleteSheet(model_, deleteTargets_, window(), [self] {
        if (self)
            self->showDelete_ = false;
    });
}

void PeopleScreen::buildPanels()
{
    panels_ = new QStackedWidget;
    detailLayout_->addWidget(panels_);

    placeholder_ = new QWidget;
    placeholder_->setObjectName(QStringLiteral("placeholder"));
    auto* v = new QVBoxLayout(placeholder_);
    v->setContentsMargins(24, 24, 24, 24);
    v->setSpacing(10);
    v->addStretch(1);
    v->addWidget(Ui::symbol(Symbol::handTap, 40, NamedColor::tertiary), 0, Qt::AlignHCenter);
    QLabel* title = Ui::label(L("Bir kişi seç", "Select a contact"), TextStyle::title3);
    title->setFont(Theme::font(TextStyle::title3, QFont::DemiBold));
    title->setAlignment(Qt::AlignHCenter);
    v->addWidget(title);
    QLabel* text = Ui::label(L("Ayrıntıları ve yıllara göre iletişimi burada görürsün. Birden çok kişiyi Ctrl ya da "
                               "Shift ile seçebilirsin.",
                               "You'll see their details and contact history by year here. Select several "
                               "contacts with Ctrl or Shift."),
                             TextStyle::callout, NamedColor::secondary, true);
    text->setAlignment(Qt::AlignHCenter);
    v->addWidget(text);
    v->addStretch(2);
    panels_->addWidget(placeholder_);

    several_ = new QWidget;
    several_->setObjectName(QStringLiteral("several"));
    v = new QVBoxLayout(several_);
    v->setContentsMargins(24, 24, 24, 24);
    v->setSpacing(14);
    v->addStretch(1);
    v->addWidget(Ui::symbol(Symbol::person3Fill, 34, NamedColor::secondary), 0, Qt::AlignHCenter);
    severalHeading_ = Ui::label(QString(), TextStyle::title3);
    severalHeading_->setFont(Theme::font(TextStyle::title3, QFont::DemiBold));
    severalHeading_->setObjectName(QStringLiteral("heading"));
    v->addWidget(severalHeading_, 0, Qt::AlignHCenter);
    severalCleanup_ = new QPushButton;
    severalCleanup_->setObjectName(QStringLiteral("cleanup"));
    severalCleanup_->setMinimumHeight(32);
    connect(severalCleanup_, &QPushButton::clicked, this, [this] {
        detailNote_->arm();
        // The direction is decided at the click from the current selection: it removes only if all
        // are on the list, else it adds. With three selected and two of them marked, all three are
        // sent to be added; with all three marked, they are taken off. The protect button below
        // works the same way.
        model_.setCleanup(selection_, !subset(selection_, model_.result().cleanup));
    });
    v->addWidget(severalCleanup_);
    severalProtect_ = new QPushButton;
    severalProtect_->setObjectName(QStringLiteral("protect"));
    severalProtect_->setMinimumHeight(32);
    connect(severalProtect_, &QPushButton::clicked, this, [this] {
        detailNote_->arm();
        model_.setProtected(selection_, !subset(selection_, model_.result().protectedIDs));
    });
    v->addWidget(severalProtect_);
    QPushButton* clear = Ui::button(L("Seçimi kaldır", "Clear selection"));
    clear->setObjectName(QStringLiteral("clear"));
    connect(clear, &QPushButton::clicked, this, [this] { setSelection({}); });
    v->addWidget(clear, 0, Qt::AlignHCenter);
    v->addStretch(2);
    panels_->addWidget(several_);
}

QWidget* PeopleScreen::detail() const
{
    return panels_->currentWidget();
}

// Chooses among three pages: one person's detail, the panel for several, and the placeholder. A
// single selected person whom the filters hide has no row, so the placeholder is shown although
// the selection is not empty.
void PeopleScreen::updateDetail()
{
    const LoadResult& r = model_.result();
    const Person* one = nullptr;
    if (selection_.size() == 1) {
        const int row = rows_->row(*selection_.cbegin());
        if (row >= 0)
            one = &rows_->person(row);
    }
    // A person's detail goes when another person or none is shown; later, since its own button may
    // have brought us here.
    const auto dropPerson = [this] {
        // person_ is cleared before the page is discarded, so no later call can reach a page that
        // is on its way out.
        QWidget* page = std::exchange(person_, nullptr);
        Ui::discard(panels_, page);
    };
    if (!one)
        dropPerson();
    if (one) {
        // The callbacks below keep this copy of the id, not the pointer: `one` points into the
        // current people and need not outlast the next load, while the page can.
        const QString id = one->id;
        // The same person as shown: updated in place, so the scroll position and focus stay.
        if (person_ && person_->shows(*one)) {
            person_->setMarks(r.cleanup.contains(id), r.protectedIDs.contains(id));
            person_->setNow(model_.now());
            panels_->setCurrentWidget(person_);
            return;
        }
        auto* next = new PersonDetail(
            *one, r.cleanup.contains(id), r.protectedIDs.contains(id), model_.now(),
            [this, id](bool on) {
                detailNote_->arm();
                model_.setProtected({id}, on);
            },
            [this, id](bool on) {
                detailNote_->arm();
                model_.setCleanup({id}, on);
            },
            services_.detail);
        next->setObjectName(QStringLiteral("person"));
        panels_->addWidget(next);
        // The new page is added and shown before the old one is dropped, so the stack never has to
        // fall back to some other page in between. person_ is assigned last, because dropPerson
        // discards whatever it holds and would otherwise take the new page.
        panels_->setCurrentWidget(next);
        dropPerson();
        person_ = next;
    } else if (selection_.size() >= 2) {
        // Brought up to date in place: the panel and its focus stay.
        const bool marked = subset(selection_, r.cleanup);
        const bool prot = subset(selection_, r.protectedIDs);
        // Adding to the cleanup list makes sense only if someone in the selection is not
        // protected. With all of them protected and not all marked, the button is disabled; when
        // all are marked it stays enabled so that they can be taken off.
        const bool canAdd = !unprotected(selection_, r.protectedIDs).isEmpty();
        const qsizetype n = selection_.size();
        severalHeading_->setText(
            L(Lang::num(n) + QStringLiteral(" kişi seçili"),
              enCount(n, QStringLiteral("contact"), QStringLiteral("contacts")) + QStringLiteral(" selected")));
        severalCleanup_->setText(marked ? L("Temizlik listesinden çıkar", "Remove from cleanup list")
                                        : L("Temizlik listesine ekle", "Add to cleanup list"));
        severalCleanup_->setEnabled(marked || canAdd);
        severalProtect_->setText(prot ? L("Korumayı kaldır", "Remove protection")
                                      : L("Koru: asla silinmesin", "Protect: never delete"));
        // Protecting is not offered on this pane; contextMenu leaves its entry out under the same
        // condition, and the two should stay alike.
        severalProtect_->setVisible(filter_.pane != Pane::unknown);
        panels_->setCurrentWidget(several_);
    } else {
        panels_->setCurrentWidget(placeholder_);
    }
}

// ---- Context menu --------------------------------------------------------------------------------

QSet<QString> PeopleScreen::contextIds(int row) const
{
    if (row < 0 || row >= positions().size())
        return {};
    const QString id = rows_->person(row).id;
    // A selected row stands for the whole selection, including people the filters hide; any other
    // row stands for itself. With a and b selected, a right-click on a gives both and one on c
    // gives c alone. A row out of range, such as the -1 for empty space, gives nothing.
    return selection_.contains(id) ? selection_ : QSet<QString>{id};
}

// Builds the menu for the given people, or returns null when there are none. The screen is its
// parent, so a menu the caller neither shows nor deletes lives as long as the screen.
QMenu* PeopleScreen::contextMenu(const QSet<QString>& ids)
{
    if (ids.isEmpty())
        return nullptr;
    const LoadResult& r = model_.result();
    const bool marked = subset(ids, r.cleanup);
    const bool prot = subset(ids, r.protectedIDs);
    // The two entries count differently: for five people, two of them protected, the cleanup entry
    // says 3 and the protect entry says 5.
    const qsizetype free = unprotected(ids, r.protectedIDs).size();
    auto* menu = new QMenu(this);
    QAction* cleanup =
        menu->addAction(marked ? L("Temizlik listesinden çıkar", "Remove from cleanup list")
                               : L(QStringLiteral("Temizlik listesine ekle (") + Lang::num(free) + QStringLiteral(")"),
                                   QStringLiteral("Add to cleanup list (") + Lang::num(free) + QStringLiteral(")")));
    cleanup->setEnabled(marked || free > 0);
    // The ids and the direction are copied into the action, so it does what its label said when
    // the menu opened, even if the selection or the model changes while the menu is up.
    connect(cleanup, &QAction::triggered, this, [this, ids, marked] {
        listNote_->arm();
        model_.setCleanup(ids, !marked);
    });
    if (filter_.pane != Pane::unknown) {
        const QString n = Lang::num(ids.size());
        QAction* protect =
            menu->addAction(prot ? L("Korumayı kaldır", "Remove protection")
                                 : L(QStringLiteral("Koru: asla silinmesin (") + n + QStringLiteral(")"),
                                     QStringLiteral("Protect: never delete (") + n + QStringLiteral(")")));
        connect(protect, &QAction::triggered, this, [this, ids, prot] {
            listNote_->arm();
            model_.setProtected(ids, !prot);
        });
    }
    return menu;
}

void PeopleScreen::showContextMenu(const QPoint& pos)
{
    const QModelIndex index = list_->indexAt(pos);
    QMenu* menu = contextMenu(contextIds(index.isValid() ? index.row() : -1));
    if (!menu)
        return;
    // popup returns at once while the menu is still open, so the menu cannot be deleted here and
    // has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(list_->viewport()->mapToGlobal(pos));
}

bool PeopleScreen::eventFilter(QObject* watched, QEvent* event)
{
    // A click on a row's select check toggles that row alone and leaves the rest of the selection.
    // A right-click never touches the selection: its menu acts on the selection when the row is
    // selected, on that row alone when it is not, and offers nothing on empty space.
    if (watched == list_->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
         event->type() == QEvent::MouseButtonDblClick)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Swallowing the right button keeps the list from selecting the row under it. The menu
        // still opens, because a context menu request is an event of its own and not one of those
        // caught here.
        if (mouse->button() == Qt::RightButton)
            return true;
        const QPoint pos = mouse->position().toPoint();
        const QModelIndex index = list_->indexAt(pos);
        if (mouse->button() == Qt::LeftButton && index.isValid() &&
            PersonRowDelegate::checkRect(list_->visualRect(index)).contains(pos)) {
            // Press, release and double-click on the check are all kept from the list, which would
            // otherwise select the row alone, but only the release toggles. A double-click brings
            // two releases and so toggles twice, ending where it began.
            if (event->type() == QEvent::MouseButtonRelease)
                toggle(rows_->person(index.row()).id);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Export --------------------------------------------------------------------------------------

void PeopleScreen::askExportFile(QWidget* parent, const QString& name, std::function<void(const QString&)> chosen)
{
    auto* dialog = new QFileDialog(parent, L("Dışa aktar", "Export"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(L("CSV dosyası (*.csv)", "CSV file (*.csv)"));
    // A name typed without an ending gets this one, so "friends" is saved as "friends.csv".
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog->selectFile(name);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen = std::move(chosen)](const QString& path) {
        if (!path.isEmpty())
            chosen(path);
    });
    Sheet::present(dialog);
}

void PeopleScreen::exportList()
{
    // The list is copied at the click, so the file holds what was on screen then, even if the
    // filter changes or a load finishes while the dialog is open.
    const QList<Person> shown = people();
    QPointer<PeopleScreen> self(this);
    services_.chooseExportFile(
        window(), filter_.pane.title() + QStringLiteral(".csv"), [self, shown](const QString& path) {
            // The dialog can stay open for any length of time, so the screen may be gone when the
            // file is chosen; then nothing is written.
            if (!self)
                return;
            self->export_->setEnabled(false);
            OffThread::run(
                self,
                [write = self->services_.writeExport, path, shown]() -> QString {
                    try {
                        write(path, shown);
                    } catch (const std::exception& e) {
                        return describe(e);
                    }
                    return {};
                },
                [self](const QString& failure) {
                    // The button was disabled once a file was chosen, so no second export starts
                    // during this one. It comes back before the result is looked at, so a failed
                    // export can be tried again.
                    self->export_->setEnabled(true);
                    if (failure.isEmpty())
                        return;
                    auto* box = new QMessageBox(QMessageBox::Warning, L("Dışa aktar", "Export"),
                                                L("Dosya kaydedilemedi: ", "Couldn't save the file: ") + failure,
                                                QMessageBox::Ok, self->window());
                    box->setObjectName(QStringLiteral("exportFailed"));
                    Sheet::present(box);
                });
        });
}

// ---- Depth and time ------------------------------------------------------------------------------

QString PeopleScreen::depthNote(const QList<Person>& people, const QList<Channel>& channels)
{
    // One slot per channel, indexed by the channel's value, which must therefore lie between 0 and
    // 3. A slot stays empty until someone has a year recorded for that channel.
    std::array<std::optional<int>, 4> earliest;
    for (const Person& p : people)
        for (const auto& [c, stat] : p.stats)
            if (!stat.perYear.isEmpty()) {
                // The map is ordered by year, so its first key is that person's earliest one. If
                // one person's records start in 2016 and another's in 2014, the slot ends at 2014.
                const int y = stat.perYear.firstKey();
                if (!earliest[c] || y < *earliest[c])
                    earliest[c] = y;
            }
    QStringList notes;
    // Only the given channels are named, in the order given, though the loop above gathers years
    // for others too. A channel without any recorded year is still listed, as having no records.
    for (Channel c : channels) {
        const auto& y = earliest[c.value];
        notes << (y ? L(c.title() + QStringLiteral(": ") + QString::number(*y) + QStringLiteral("'den beri"),
                        c.title() + QStringLiteral(": since ") + QString::number(*y))
                    : L(c.title() + QStringLiteral(": kayıt yok"), c.title() + QStringLiteral(": no records")));
    }
    return L("Kayıt derinliği — ", "Record depth — ") + notes.join(QStringLiteral(" · "));
}
