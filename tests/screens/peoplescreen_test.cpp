#include "core/lang.h"
#include "core/sqlite/sqlite.h"
#include "engine/archive/archivestore.h"
#include "screens/peoplebulkbar.h"
#include "screens/peoplefilterrow.h"
#include "screens/peoplescreen.h"
#include "screens/persondetail.h"
#include "screens/personrowdelegate.h"
#include "state/model.h"
#include "tests/screens/uitesting.h"
#include "tests/state/modeltesting.h"
#include "widgets/colors.h"
#include "widgets/segmented.h"
#include "widgets/theme.h"
#include "window/application.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

#include <functional>

using namespace ModelTesting;

namespace {

constexpr double day = 86400.0;

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

// Five contacts (two called, one on WhatsApp, one protected by its number) and a number that is
// not in Contacts.
QList<Person> people(Date now)
{
    Person ayse = contact(u("Ayşe"), QStringLiteral("0532 000 00 01"));
    ChannelStat call;
    call.last = call.first = now - 2 * day;
    call.count = 30;
    call.perYear[Dates::localYear(now)] = 30;
    ayse.stats[Channel::call] = call;
    Person burak = contact(u("Burak"), QStringLiteral("0532 000 00 02"));
    call.last = call.first = now - 400 * day;
    call.count = 2;
    call.perYear = {{Dates::localYear(now) - 2, 2}};
    burak.stats[Channel::call] = call;
    Person cem = contact(u("Cem"), QStringLiteral("0532 000 00 03"));
    ChannelStat wa;
    wa.last = wa.first = now - 10 * day;
    wa.count = 4;
    wa.perYear[Dates::localYear(now)] = 4;
    cem.stats[Channel::whatsapp] = wa;
    Person deniz = contact(u("Deniz"), QStringLiteral("0532 000 00 04"));
    Person ece = contact(u("Ece"), QStringLiteral("0532 000 00 05"));
    Person stranger;
    stranger.id = QStringLiteral("no:5550001111");
    stranger.numbers.append(PersonNumber{QStringLiteral("555 000 11 11"), {}, std::nullopt, false});
    return {ayse, burak, cem, deniz, ece, stranger};
}

class PeopleScreenTest : public ::testing::Test {
  protected:
    Fixtures::RelocatedHome relocated;
    Harness h;
    std::unique_ptr<Model> model;
    std::unique_ptr<PeopleScreen> view;
    QList<QList<Person>> deleted; // what the delete sheet was opened with

    void SetUp() override
    {
        Lang::set(false);
        model = std::make_unique<Model>(h.services());
        // Deniz is protected by his number.
        load(resultOf(people(*h.clock), {}, {QStringLiteral("5320000004")}));
    }
    void TearDown() override
    {
        view.reset();
        releaseAll(*model, *h.loads, resultOf(people(*h.clock)));
    }
    void load(const LoadResult& r) { loadWith(*model, *h.loads, r); }
    void show(Pane pane, const QString& search = {})
    {
        PeopleScreen::Services hooks = KorvaloApp::services().people;
        hooks.deleteSheet = [this](Model&, const QList<Person>& people, QWidget*, std::function<void()> closed) {
            deleted.append(people);
            closed();
        };
        view = std::make_unique<PeopleScreen>(*model, pane, search, hooks);
        view->resize(1100, 700);
        view->show();
    }
    QStringList names() const
    {
        QStringList out;
        for (const Person& p : view->people())
            out << p.displayName();
        return out;
    }
    QString id(const char* name) const { return QStringLiteral("ad:") + u(name); }
    template <typename T = QWidget> T* inDetail(const char* name) const
    {
        return view->detail()->findChild<T*>(QString::fromLatin1(name));
    }
};

// The runs of columns of `area` that hold ink (a pixel standing apart from the area's top-left
// one), as [first, last] pairs.
QList<std::pair<int, int>> inkRuns(const QImage& picture, const QRect& area)
{
    const QColor ground = picture.pixelColor(area.topLeft());
    QList<std::pair<int, int>> runs;
    for (int x = area.left(); x <= area.right(); ++x) {
        bool ink = false;
        for (int y = area.top(); y <= area.bottom() && !ink; ++y)
            ink = Colors::contrast(picture.pixelColor(x, y), ground) >= 1.3;
        if (!ink)
            continue;
        if (!runs.isEmpty() && runs.last().second == x - 1)
            runs.last().second = x;
        else
            runs.append({x, x});
    }
    return runs;
}

} // namespace

namespace {

// Where an entry of a shown menu draws ink in the room before its text (its mark's column): the
// points that stand apart from the entry's own background.
QList<QPoint> markInk(QMenu* menu, QAction* action)
{
    const QImage picture = menu->grab().toImage();
    const QRect entry = menu->actionGeometry(action);
    const QColor ground = picture.pixelColor(entry.left() + 2, entry.center().y());
    QList<QPoint> ink;
    for (int y = entry.top() + 1; y < entry.bottom(); ++y)
        for (int x = entry.left() + 4; x < entry.left() + 22; ++x)
            if (Colors::contrast(picture.pixelColor(x, y), ground) >= 2.0)
                ink.append(QPoint(x - entry.left(), y - entry.center().y()));
    return ink;
}

} // namespace

// The sort menu marks the chosen order with a check mark, and the others with nothing (not a
// radio dot, nor empty boxes), in both languages and appearances; choosing the order already
// chosen keeps it marked. For assistive technology the orders are one choice.
TEST_F(PeopleScreenTest, TheSortMenuChecksTheChosenOrder)
{
    for (const bool turkish : {false, true}) {
        for (const QString& appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
            SCOPED_TRACE((turkish ? "Turkish " : "English ") + appearance.toStdString());
            Lang::set(turkish);
            Theme::apply(appearance);
            show(Pane::all);
            QMenu* menu = view->sortButton()->menu();
            ASSERT_TRUE(menu);
            ASSERT_EQ(menu->actions().size(), qsizetype(PersonSort::allCases.size()));
            view->setSort(PersonSort::name);
            for (QAction* a : menu->actions())
                if (a->isChecked())
                    a->trigger(); // the chosen order once more
            EXPECT_EQ(view->filter().sort, PersonSort::name);
            menu->popup(view->sortButton()->mapToGlobal(QPoint(0, view->sortButton()->height())));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
            for (QAction* a : menu->actions()) {
                SCOPED_TRACE(a->text().toStdString());
                const bool chosen = a->data().toInt() == int(PersonSort::name);
                EXPECT_EQ(a->isChecked(), chosen);
                EXPECT_TRUE(a->actionGroup() && a->actionGroup()->isExclusive());
                const QList<QPoint> ink = markInk(menu, a);
                if (!chosen) {
                    EXPECT_TRUE(ink.isEmpty());
                    continue;
                }
                // A tick rises to the right, above the middle of its column; a dot stays round
                // the middle.
                ASSERT_FALSE(ink.isEmpty());
                const int middle =
                    (std::min_element(ink.cbegin(), ink.cend(), [](QPoint p, QPoint q) { return p.x() < q.x(); })->x() +
                     std::max_element(ink.cbegin(), ink.cend(), [](QPoint p, QPoint q) { return p.x() < q.x(); })
                         ->x()) /
                    2;
                EXPECT_TRUE(
                    std::any_of(ink.cbegin(), ink.cend(), [&](QPoint p) { return p.x() > middle + 3 && p.y() < -3; }));
                EXPECT_FALSE(
                    std::any_of(ink.cbegin(), ink.cend(), [&](QPoint p) { return p.x() < middle - 3 && p.y() < -3; }));
            }
            menu->hide();
        }
    }
    Theme::apply(QStringLiteral("light"));
    Lang::set(false);
}

TEST_F(PeopleScreenTest, PickersAndSortChangeTheListAndAPaneChangeResetsSome)
{
    show(Pane::all);
    EXPECT_EQ(names(), (QStringList{u("Ayşe"), u("Cem"), u("Burak"), u("Deniz"), u("Ece")}));
    EXPECT_EQ(view->subtitle()->text(), u("5 contacts"));

    // Only the active channels are offered; WhatsApp narrows to its people.
    QStringList offered;
    for (QAbstractButton* b : view->filterRow()->channelPicker()->segments())
        offered << b->text();
    EXPECT_EQ(offered, (QStringList{u("All"), u("Calls"), u("WhatsApp")}));
    view->filterRow()->channelPicker()->segment(Channel::whatsapp)->click();
    EXPECT_EQ(names(), QStringList{u("Cem")});

    view->filterRow()->agePicker()->setCurrentIndex(4); // never contacted, on WhatsApp
    Q_EMIT view->filterRow()->agePicker()->activated(4);
    EXPECT_EQ(names(), (QStringList{u("Ayşe"), u("Burak"), u("Deniz"), u("Ece")}));

    view->setSort(PersonSort::oldest);
    view->setAddedFilter(AddedFilter{AddedFilter::uncertain, 0});
    view->setPane(Pane::candidates);
    EXPECT_FALSE(view->filter().channel);
    EXPECT_EQ(view->filter().age, AgeFilter::any);
    EXPECT_EQ(view->filter().sort, PersonSort::oldest);
    EXPECT_EQ(view->filter().added, (AddedFilter{AddedFilter::uncertain, 0}));
    EXPECT_TRUE(view->filterRow()->channelPicker()->segment(PeopleFilterRow::allChannelsId)->isChecked());
    EXPECT_EQ(names(), QStringList{u("Ece")}); // Deniz is protected, Burak silent for less than two years

    // The date-added picker is not offered for people outside Contacts.
    EXPECT_TRUE(view->filterRow()->addedPicker()->isVisible());
    view->setPane(Pane::unknown);
    EXPECT_FALSE(view->filterRow()->addedPicker()->isVisible());

    // The record depth reads the whole load, per active channel.
    const QString year = QString::number(Dates::localYear(*h.clock));
    EXPECT_EQ(view->depthLabel()->text(), u("Record depth — Calls: since ") +
                                              QString::number(Dates::localYear(*h.clock) - 2) +
                                              u(" · WhatsApp: since ") + year);
}

TEST_F(PeopleScreenTest, SearchAndEmptyStates)
{
    show(Pane::all, QStringLiteral("zzz"));
    EXPECT_TRUE(view->emptyState()->isVisible());
    EXPECT_FALSE(view->bulkBar()->isVisible());
    EXPECT_EQ(view->emptyTitle()->text(), u("No results"));
    EXPECT_EQ(view->emptyText()->text(), u("No matches for \"zzz\"."));
    view->setSearch(QStringLiteral("  "));
    EXPECT_FALSE(view->emptyState()->isVisible());
    view->setSearch(QStringLiteral("000 00 03"));
    EXPECT_EQ(names(), QStringList{u("Cem")});
    view->setSearch({});
    view->setPane(Pane::cleanup);
    EXPECT_EQ(view->emptyTitle()->text(), u("No one in this list"));
    EXPECT_EQ(view->emptyText()->text(), u("Try changing the filters."));
    view->setSearch(QStringLiteral("  "));
    EXPECT_EQ(view->emptyText()->text(), u("No matches for \"  \"."));
}

// The detail column's panels are kept: the several-people panel and the placeholder are the same
// objects however often the selection changes, and show what it is now.
TEST_F(PeopleScreenTest, TheDetailPanelsAreKeptAndShowTheSelectionOfTheMoment)
{
    show(Pane::all);
    QWidget* placeholder = view->detail();
    EXPECT_EQ(placeholder->objectName(), QStringLiteral("placeholder"));
    view->toggle(id("Cem"));
    view->toggle(id("Burak"));
    QWidget* several = view->detail();
    ASSERT_EQ(several->objectName(), QStringLiteral("several"));
    EXPECT_EQ(inDetail<QLabel>("heading")->text(), u("2 contacts selected"));
    EXPECT_EQ(inDetail<QPushButton>("cleanup")->text(), u("Add to cleanup list"));

    view->toggle(id("Burak"));
    EXPECT_EQ(view->detail()->objectName(), QStringLiteral("person"));
    view->bulkBar()->selectAllButton()->click();
    EXPECT_EQ(view->detail(), several);
    EXPECT_EQ(inDetail<QLabel>("heading")->text(), u("5 contacts selected"));
    view->setSelection({id("Cem"), id("Burak")});
    EXPECT_EQ(view->detail(), several);
    inDetail<QPushButton>("cleanup")->click();
    ASSERT_TRUE(waitFor([&] { return inDetail<QPushButton>("cleanup")->text() == u("Remove from cleanup list"); }));
    EXPECT_EQ(view->detail(), several);

    view->setSelection({});
    EXPECT_EQ(view->detail(), placeholder);
}

TEST_F(PeopleScreenTest, SelectionDrivesTheBulkBarAndTheDetail)
{
    show(Pane::all);
    EXPECT_EQ(view->detail()->objectName(), QStringLiteral("placeholder"));
    view->toggle(id("Cem"));
    ASSERT_EQ(view->detail()->objectName(), QStringLiteral("person"));
    EXPECT_EQ(inDetail<QLabel>("name")->text(), u("Cem"));
    EXPECT_EQ(view->listView()->selectionModel()->selectedRows().size(), 1);
    view->toggle(id("Burak"));
    ASSERT_EQ(view->detail()->objectName(), QStringLiteral("several"));
    EXPECT_EQ(inDetail<QLabel>("heading")->text(), u("2 contacts selected"));
    EXPECT_EQ(view->bulkBar()->count()->text(), u("2 of 5 selected"));
    EXPECT_TRUE(view->bulkBar()->clearButton()->isVisible());

    // A filter that hides both keeps them selected: the panel counts them, the bar does not.
    view->setSearch(QStringLiteral("Ayşe"));
    EXPECT_EQ(view->detail()->objectName(), QStringLiteral("several"));
    EXPECT_EQ(view->bulkBar()->count()->text(), u("1 contact"));
    EXPECT_FALSE(view->bulkBar()->cleanupButton()->isVisible());
    view->setSearch({});

    view->bulkBar()->selectAllButton()->click();
    EXPECT_EQ(view->selection().size(), 5);
    EXPECT_EQ(view->bulkBar()->selectAllButton()->text(), u("Deselect all"));
    EXPECT_FALSE(view->bulkBar()->clearButton()->isVisible());
    view->bulkBar()->selectAllButton()->click();
    EXPECT_TRUE(view->selection().isEmpty());

    // One selected person the filter hides shows the placeholder while still selected.
    view->toggle(id("Cem"));
    view->setChannel(Channel::call);
    EXPECT_EQ(view->detail()->objectName(), QStringLiteral("placeholder"));
    EXPECT_EQ(view->selection(), QSet<QString>{id("Cem")});
    view->setPane(Pane::recent);
    EXPECT_TRUE(view->selection().isEmpty());
}

TEST_F(PeopleScreenTest, BulkMarkingReachesTheModelAndSkipsProtectedPeople)
{
    show(Pane::all);
    view->setSelection({id("Ayşe"), id("Deniz")});
    QAbstractButton* cleanup = view->bulkBar()->cleanupButton();
    EXPECT_EQ(cleanup->text(), u("Add to cleanup list"));
    EXPECT_TRUE(cleanup->isEnabled());
    EXPECT_EQ(cleanup->toolTip(), u("1 protected contact in the selection won't be added"));
    cleanup->click();
    EXPECT_TRUE(view->selection().isEmpty());
    ASSERT_TRUE(waitFor([&] { return model->result().cleanup == QSet<QString>{id("Ayşe")}; }));

    view->setSelection({id("Deniz")});
    EXPECT_FALSE(view->bulkBar()->cleanupButton()->isEnabled());
    EXPECT_EQ(view->bulkBar()->protectButton()->text(), u("Remove protection"));

    // The several-people panel keeps the selection and follows the new state.
    view->setSelection({id("Burak"), id("Cem")});
    auto* add = inDetail<QPushButton>("cleanup");
    EXPECT_EQ(add->text(), u("Add to cleanup list"));
    add->click();
    ASSERT_TRUE(waitFor([&] { return model->result().cleanup.contains(id("Cem")); }));
    EXPECT_EQ(view->selection().size(), 2);
    EXPECT_EQ(inDetail<QPushButton>("cleanup")->text(), u("Remove from cleanup list"));

    // Protecting from the detail takes the person off the cleanup list.
    view->setSelection({id("Cem")});
    ASSERT_EQ(view->detail()->objectName(), QStringLiteral("person"));
    static_cast<PersonDetail*>(view->detail())->protectButton()->click();
    ASSERT_TRUE(waitFor([&] { return model->result().protectedIDs.contains(id("Cem")); }));
    EXPECT_FALSE(model->result().cleanup.contains(id("Cem")));
}

TEST_F(PeopleScreenTest, ProtectControlsByPane)
{
    show(Pane::protectedPane);
    view->bulkBar()->selectAllButton()->click();
    EXPECT_TRUE(view->bulkBar()->protectButton()->isVisible());
    EXPECT_FALSE(view->bulkBar()->cleanupButton()->isVisible()); // not all on the cleanup list
    // One frequent contact (Ayşe, 30 calls) is not protected yet.
    ASSERT_TRUE(view->protectFrequentButton()->isVisible());
    EXPECT_EQ(view->protectFrequentButton()->text(), u("Protect frequent contacts (1)"));
    view->protectFrequentButton()->click();
    ASSERT_TRUE(waitFor([&] { return model->result().protectedIDs.contains(id("Ayşe")); }));
    EXPECT_FALSE(view->protectFrequentButton()->isVisible());

    view->setPane(Pane::unknown);
    view->bulkBar()->selectAllButton()->click();
    EXPECT_FALSE(view->bulkBar()->protectButton()->isVisible());
    std::unique_ptr<QMenu> menu(view->contextMenu(view->selection()));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->actions().size(), 1);
}

TEST_F(PeopleScreenTest, ContextMenuCountsAndIds)
{
    show(Pane::all);
    // Right-clicking an unselected protected row: the row alone.
    const QStringList shown = names();
    const int denizRow = int(shown.indexOf(u("Deniz")));
    ASSERT_GE(denizRow, 0);
    view->setSelection({id("Ayşe"), id("Burak")});
    EXPECT_EQ(view->contextIds(denizRow), QSet<QString>{id("Deniz")});
    std::unique_ptr<QMenu> menu(view->contextMenu({id("Deniz")}));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), u("Add to cleanup list (0)"));
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    EXPECT_EQ(menu->actions()[1]->text(), u("Remove protection"));
    // A selected row hands over the whole selection.
    EXPECT_EQ(view->contextIds(0), view->selection());
    menu.reset(view->contextMenu({id("Ayşe"), id("Burak"), id("Deniz")}));
    EXPECT_EQ(menu->actions()[0]->text(), u("Add to cleanup list (2)"));
    EXPECT_EQ(menu->actions()[1]->text(), u("Protect: never delete (3)"));
    EXPECT_FALSE(view->contextMenu({}));
}

TEST_F(PeopleScreenTest, DeleteButtonOffersOnlyUnprotectedContacts)
{
    model->setCleanup({id("Ayşe"), id("Burak"), QStringLiteral("no:5550001111")}, true);
    ASSERT_TRUE(waitFor([&] { return model->result().cleanup.size() == 3; }));
    show(Pane::cleanup);
    QPushButton* del = view->deleteButton();
    EXPECT_EQ(del->text(), u("Delete from Contacts…"));
    EXPECT_TRUE(del->isEnabled());
    EXPECT_EQ(del->toolTip(), u("Opens the delete confirmation for 2 contacts"));
    del->click();
    ASSERT_EQ(deleted.size(), 1);
    QStringList targets;
    for (const Person& p : deleted.first())
        targets << p.name;
    EXPECT_EQ(targets, (QStringList{u("Ayşe"), u("Burak")}));

    view->setSelection({QStringLiteral("no:5550001111")});
    EXPECT_EQ(del->text(), u("Delete selected…"));
    EXPECT_FALSE(del->isEnabled());

    view->setSelection({});
    model->reload();
    ASSERT_TRUE(waitFor([&] { return model->loading(); }));
    EXPECT_FALSE(del->isEnabled());
}

// People who leave the pane by a list action (protected off the cleanup list) leave the selection
// too, whichever control acted: the header then offers the pane's people again, never a disabled
// "Delete selected…" for nobody there.
TEST_F(PeopleScreenTest, WhoLeavesThePaneLeavesTheSelection)
{
    struct Case {
        const char* how;
        std::function<void(PeopleScreen&)> protect;
    };
    const Case cases[] = {
        {"the detail's button",
         [](PeopleScreen& v) { static_cast<PersonDetail*>(v.detail())->protectButton()->click(); }},
        {"the row's menu",
         [](PeopleScreen& v) {
             std::unique_ptr<QMenu> menu(v.contextMenu(v.selection()));
             menu->actions().last()->trigger();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        load(resultOf(people(*h.clock), {id("Ayşe"), id("Burak")}));
        show(Pane::cleanup);
        view->setSelection({id("Ayşe")});
        QPushButton* del = view->deleteButton();
        ASSERT_EQ(del->text(), u("Delete selected…"));
        c.protect(*view);
        ASSERT_TRUE(waitFor([&] { return model->result().protectedIDs.contains(id("Ayşe")); }));
        EXPECT_TRUE(view->selection().isEmpty());
        EXPECT_EQ(names(), QStringList{u("Burak")});
        EXPECT_EQ(del->text(), u("Delete from Contacts…"));
        EXPECT_TRUE(del->isEnabled());
        EXPECT_EQ(view->detail()->objectName(), QStringLiteral("placeholder"));
    }
    // Those the filters hide are still on the pane, and stay selected through a list action.
    load(resultOf(people(*h.clock), {id("Ayşe"), id("Burak")}));
    show(Pane::cleanup);
    view->setSelection({id("Ayşe"), id("Burak")});
    view->setSearch(QStringLiteral("Burak"));
    model->setCleanup({id("Cem")}, true);
    ASSERT_TRUE(waitFor([&] { return model->result().cleanup.contains(id("Cem")); }));
    EXPECT_EQ(view->selection(), (QSet<QString>{id("Ayşe"), id("Burak")}));
}

TEST_F(PeopleScreenTest, ExportWritesTheListShownOrTellsWhyNot)
{
    Fixtures::Scratch folder;
    QString suggested;
    QString target = folder.path(QStringLiteral("list.csv"));
    PeopleScreen::Services hooks = KorvaloApp::services().people;
    hooks.chooseExportFile = [&](QWidget*, const QString& name, std::function<void(const QString&)> chosen) {
        suggested = name;
        chosen(target);
    };
    // The file is written off the window's thread, the export button off meanwhile.
    auto writes = std::make_shared<QList<bool>>(); // on the main thread, each
    hooks.writeExport = [write = hooks.writeExport, writes](const QString& path, const QList<Person>& people) {
        writes->append(QThread::currentThread() == qApp->thread());
        write(path, people);
    };
    view = std::make_unique<PeopleScreen>(*model, Pane::all, QStringLiteral("Cem"), hooks);
    view->show();
    view->exportButton()->click();
    EXPECT_EQ(suggested, u("All contacts.csv"));
    EXPECT_FALSE(view->exportButton()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return view->exportButton()->isEnabled(); }));
    EXPECT_EQ(*writes, QList<bool>{false});
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF\"Name\";\"Company\""));
    EXPECT_TRUE(bytes.contains("\"Cem\""));
    EXPECT_FALSE(bytes.contains("\"Burak\""));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A folder that is not there: the user is told, over the window.
    target = folder.path(QStringLiteral("missing/list.csv"));
    view->exportButton()->click();
    QMessageBox* box = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (box = view->findChild<QMessageBox*>(QStringLiteral("exportFailed"))) != nullptr; }));
    EXPECT_TRUE(box->text().startsWith(u("Couldn't save the file: "))) << box->text().toStdString();
    EXPECT_GT(box->text().size(), u("Couldn't save the file: ").size());
    box->close();
}

TEST_F(PeopleScreenTest, ARowsCheckTogglesOnlyThatRow)
{
    show(Pane::all);
    QListView* list = view->listView();
    QTest::qWait(20);
    view->setSelection({id("Ayşe")});
    const QRect second = list->visualRect(list->model()->index(1, 0));
    const QPoint check = PersonRowDelegate::checkRect(second).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, check);
    EXPECT_EQ(view->selection(), (QSet<QString>{id("Ayşe"), id("Cem")}));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(view->selection(), QSet<QString>{id("Cem")});
}

TEST_F(PeopleScreenTest, SelectAllShowsTheRowsCheckWithRoomBeforeItsText)
{
    for (const char* appearance : {"light", "dark"}) {
        SCOPED_TRACE(appearance);
        Theme::apply(QString::fromLatin1(appearance));
        show(Pane::all);
        QCoreApplication::processEvents();
        QListView* list = view->listView();
        const QImage rows = list->viewport()->grab().toImage();
        const QList<std::pair<int, int>> rowCheck =
            inkRuns(rows, PersonRowDelegate::checkRect(list->visualRect(list->model()->index(0, 0))));
        ASSERT_EQ(rowCheck.size(), 1);
        QAbstractButton* selectAll = view->bulkBar()->selectAllButton();
        const QImage bar = selectAll->grab().toImage();
        const QList<std::pair<int, int>> runs = inkRuns(bar, bar.rect());
        ASSERT_GE(runs.size(), 2); // the circle, then the text's letters
        const auto width = [](const std::pair<int, int>& run) { return run.second - run.first + 1; };
        EXPECT_NEAR(width(runs[0]), width(rowCheck[0]), 1);
        EXPECT_GE(runs[1].first - runs[0].second - 1, 6);
        view.reset();
    }
    Theme::apply(QStringLiteral("light"));
}

// The keyboard meets the pickers before the list they filter, also after a load brought other
// channels; the channels are one choice, named, and the chosen one is the stop.
TEST_F(PeopleScreenTest, TheFiltersComeBeforeTheListInTheTabOrder)
{
    show(Pane::all);
    const auto stops = [&] {
        QList<QWidget*> out;
        for (QWidget* w = view->nextInFocusChain(); w != view.get(); w = w->nextInFocusChain())
            if (w->isVisibleTo(view.get()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
                out << w;
        return out;
    };
    Segmented* channels = view->filterRow()->channelPicker();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(channels)->text(QAccessible::Name), QStringLiteral("Channel"));
    for (const bool reloaded : {false, true}) {
        SCOPED_TRACE(reloaded ? "after a load with other channels" : "as made");
        if (reloaded) {
            view->setChannel(Channel::whatsapp);
            QList<Person> calls = people(*h.clock);
            calls[2].stats.erase(Channel::whatsapp);
            load(resultOf(calls));
            ASSERT_TRUE(waitFor([&] { return !model->activeChannels().contains(Channel::whatsapp); }));
            QApplication::processEvents(); // new segments of a shown picker show in a later turn
        }
        const QList<QWidget*> order = stops();
        const qsizetype list = order.indexOf(view->listView());
        const qsizetype chosen = order.indexOf(channels->segment(PeopleFilterRow::allChannelsId));
        ASSERT_GE(list, 0);
        ASSERT_GE(chosen, 0);
        EXPECT_LT(chosen, list);
        // One stop for the whole choice.
        for (QAbstractButton* segment : channels->segments())
            EXPECT_EQ(order.contains(segment), segment->isChecked());
        if (!reloaded) {
            // Another channel chosen is the stop, still before the list.
            channels->segment(Channel::whatsapp)->click();
            EXPECT_LT(stops().indexOf(channels->segment(Channel::whatsapp)), stops().indexOf(view->listView()));
            EXPECT_EQ(stops().indexOf(channels->segment(PeopleFilterRow::allChannelsId)), -1);
        }
    }
}

TEST_F(PeopleScreenTest, ALostChannelFallsBackToAll)
{
    show(Pane::all);
    view->setChannel(Channel::whatsapp);
    QList<Person> calls = people(*h.clock);
    calls[2].stats.erase(Channel::whatsapp);
    load(resultOf(calls));
    ASSERT_TRUE(waitFor([&] { return !model->activeChannels().contains(Channel::whatsapp); }));
    EXPECT_FALSE(view->filter().channel);
    EXPECT_EQ(view->filterRow()->channelPicker()->segments().size(), 2);
}

namespace {

// A right-click as the desktop delivers it: the button press, the context-menu event, the release.
void rightClick(QWidget* viewport, const QPoint& at)
{
    QTest::mousePress(viewport, Qt::RightButton, {}, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &menu);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
}

QMenu* openMenu(const QWidget* root)
{
    for (QMenu* m : root->findChildren<QMenu*>())
        if (m->isVisible())
            return m;
    return nullptr;
}

} // namespace

TEST_F(PeopleScreenTest, ARightClickNeverChangesTheSelection)
{
    show(Pane::all);
    QListView* list = view->listView();
    QTest::qWait(20);
    const QSet<QString> chosen{id("Ayşe"), id("Burak")};
    view->setSelection(chosen);
    const auto rowOf = [&](const char* name) {
        return list->visualRect(list->model()->index(int(names().indexOf(u(name))), 0));
    };

    // An unselected row: its menu acts on it alone; the selection and the detail stay.
    rightClick(list->viewport(), rowOf("Deniz").center());
    EXPECT_EQ(view->selection(), chosen);
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 2);
    EXPECT_EQ(view->detail()->objectName(), QStringLiteral("several"));
    QMenu* menu = openMenu(view.get());
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), u("Add to cleanup list (0)")); // Deniz alone, protected
    EXPECT_EQ(menu->actions()[1]->text(), u("Remove protection"));
    menu->actions()[1]->trigger();
    menu->close();
    ASSERT_TRUE(waitFor([&] { return !model->result().protectedIDs.contains(id("Deniz")); }));
    EXPECT_EQ(view->selection(), chosen); // the action leaves the selection as it was
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 2);

    // A selected row: the whole selection.
    rightClick(list->viewport(), rowOf("Burak").center());
    EXPECT_EQ(view->selection(), chosen);
    menu = openMenu(view.get());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->actions()[0]->text(), u("Add to cleanup list (2)"));
    menu->actions()[0]->trigger();
    menu->close();
    ASSERT_TRUE(waitFor([&] { return model->result().cleanup == chosen; }));
    EXPECT_EQ(view->selection(), chosen);

    // Empty space below the rows: no menu, nothing cleared.
    const QRect last = list->visualRect(list->model()->index(list->model()->rowCount() - 1, 0));
    ASSERT_LT(last.bottom() + 20, list->viewport()->height());
    rightClick(list->viewport(), QPoint(last.center().x(), last.bottom() + 20));
    EXPECT_FALSE(openMenu(view.get()));
    EXPECT_EQ(view->selection(), chosen);
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 2);
}

TEST_F(PeopleScreenTest, TheNotInContactsPaneIgnoresTheDateAddedChoice)
{
    show(Pane::all);
    view->setAddedFilter(AddedFilter{AddedFilter::d30, 0}); // nobody was added in the last 30 days
    EXPECT_TRUE(view->people().isEmpty());
    view->setPane(Pane::unknown);
    EXPECT_FALSE(view->filterRow()->addedPicker()->isVisibleTo(view.get()));
    EXPECT_EQ(names(), QStringList{u("555 000 11 11")});
    EXPECT_EQ(view->positions().size(), model->count(Pane::unknown));
    EXPECT_FALSE(view->delegate()->showAdded());
    // The choice is kept for the panes that show the picker.
    view->setPane(Pane::all);
    EXPECT_EQ(view->filter().added, (AddedFilter{AddedFilter::d30, 0}));
    EXPECT_TRUE(view->people().isEmpty());
}

TEST_F(PeopleScreenTest, TheListFollowsTheSidebarsClock)
{
    show(Pane::recent);
    EXPECT_EQ(names(), (QStringList{u("Ayşe"), u("Cem")}));
    view->setSelection({id("Ayşe")});
    auto* detail = view->detail();
    // Cem's last contact (ten days ago) passes the pane's thirty days; Ayşe's does not.
    *h.clock += 25 * day;
    model->tick();
    EXPECT_EQ(names(), QStringList{u("Ayşe")});
    EXPECT_EQ(view->positions().size(), model->count(Pane::recent));
    EXPECT_EQ(view->detail(), detail); // the same person's detail, brought up to date in place
    const Person ayse = view->people().first();
    EXPECT_EQ(view->detail()->findChild<QLabel*>(QStringLiteral("headline"))->text(),
              PersonDetail::headline(ayse, *h.clock));
    EXPECT_NE(PersonDetail::headline(ayse, *h.clock), PersonDetail::headline(ayse, *h.clock - 25 * day));
}

TEST_F(PeopleScreenTest, MarkingKeepsTheDetailAndItsScrollPosition)
{
    show(Pane::all);
    view->resize(1100, 420); // shorter than the detail
    view->setSelection({id("Cem")});
    auto* detail = qobject_cast<PersonDetail*>(view->detail());
    ASSERT_TRUE(detail);
    QCoreApplication::processEvents();
    QScrollBar* bar = detail->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    const int scrolled = bar->value();
    detail->protectButton()->click();
    ASSERT_TRUE(waitFor([&] { return model->result().protectedIDs.contains(id("Cem")); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->detail(), detail);
    EXPECT_EQ(detail->protectButton()->text(), u("Remove protection"));
    EXPECT_TRUE(detail->findChild<QLabel*>(QStringLiteral("protectedNote"))->isVisible());
    EXPECT_FALSE(detail->cleanupButton()->isEnabled());
    EXPECT_GE(bar->value(), scrolled); // not back at the top: the button and the new note in view
    detail->cleanupButton()->setEnabled(true);
    detail->protectButton()->click();
    ASSERT_TRUE(waitFor([&] { return !model->result().protectedIDs.contains(id("Cem")); }));
    EXPECT_EQ(view->detail(), detail);
    EXPECT_EQ(detail->protectButton()->text(), u("Protect: never delete"));
    EXPECT_TRUE(detail->cleanupButton()->isEnabled());
}

TEST_F(PeopleScreenTest, TheBulkBarKeepsOneHeight)
{
    show(Pane::all);
    QCoreApplication::processEvents();
    const int empty = view->bulkBar()->height();
    const int listTop = view->listView()->mapTo(view.get(), QPoint(0, 0)).y();
    view->setSelection({id("Ayşe")});
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->bulkBar()->cleanupButton()->isVisible());
    EXPECT_EQ(view->bulkBar()->height(), empty);
    EXPECT_EQ(view->listView()->mapTo(view.get(), QPoint(0, 0)).y(), listTop);
    for (QAbstractButton* b :
         {view->bulkBar()->protectButton(), view->bulkBar()->cleanupButton(), view->bulkBar()->clearButton()})
        EXPECT_LE(b->geometry().bottom(), empty) << b->text().toStdString();
}

TEST_F(PeopleScreenTest, TheHintIsWholeAndThePickersTakeTheRowsTheyNeed)
{
    Lang::set(true);
    // All four channels, as in the demo: the widest channel row.
    QList<Person> all = people(*h.clock);
    for (Channel c : {Channel::message, Channel::telegram}) {
        ChannelStat s;
        s.last = s.first = *h.clock - 5 * day;
        s.count = 1;
        all[4].stats[c] = s;
    }
    load(resultOf(all, {}, {QStringLiteral("5320000004")}));
    show(Pane::protectedPane);
    view->resize(1240 - 210, 700); // the window's narrowest, beside the sidebar's narrowest
    QCoreApplication::processEvents();
    auto* hint = view->findChild<QLabel*>(QStringLiteral("hint"));
    ASSERT_TRUE(hint && hint->isVisible());
    EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
    EXPECT_GE(hint->heightForWidth(hint->width()), 2 * QFontMetrics(hint->font()).lineSpacing());

    // Without the date-added picker the pickers fit one row at a width where they needed two.
    const auto rows = [&] {
        return view->filterRow()->agePicker()->mapTo(view.get(), QPoint(0, 0)).y() >
                       view->filterRow()->channelPicker()->segments().first()->mapTo(view.get(), QPoint(0, 0)).y() + 5
                   ? 2
                   : 1;
    };
    const int one = view->filterRow()->channelPicker()->sizeHint().width() + 10 +
                    view->filterRow()->agePicker()->sizeHint().width();
    const int both = one + 10 + view->filterRow()->addedPicker()->sizeHint().width();
    const int width = 320 + 28 + (one + both) / 2;
    view->resize(width, 700);
    QCoreApplication::processEvents();
    ASSERT_EQ(view->width(), width);

    EXPECT_EQ(rows(), 2);
    view->setPane(Pane::unknown);
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(), 1);
    view->setPane(Pane::all);
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(), 2);
    Lang::set(false);
}

TEST_F(PeopleScreenTest, TheBarsSymbolsFollowTheAppearanceTheyAreShownIn)
{
    // Built in one appearance and shown in the other, as when the appearance is changed in the
    // settings or forced by KORVALO_APPEARANCE: every symbol takes the new appearance's colour.
    for (const bool builtDark : {false, true}) {
        SCOPED_TRACE(builtDark ? "built dark" : "built light");
        Theme::apply(builtDark ? QStringLiteral("dark") : QStringLiteral("light"));
        show(Pane::all);
        view->setSelection({id("Ayşe")});
        Theme::apply(builtDark ? QStringLiteral("light") : QStringLiteral("dark"));
        QCoreApplication::sendPostedEvents();
        const bool dark = !builtDark;
        ASSERT_EQ(Colors::isDark(view.get()), dark);
        const std::pair<QAbstractButton*, NamedColor> cases[] = {
            {view->bulkBar()->selectAllButton(), NamedColor::primary},
            {view->bulkBar()->protectButton(), NamedColor::primary},
            {view->bulkBar()->cleanupButton(), NamedColor::white},
            {view->sortButton(), NamedColor::accent},
            {view->exportButton(), NamedColor::accent},
        };
        for (const auto& [button, tone] : cases)
            EXPECT_TRUE(UiTesting::sameColour(UiTesting::ink(button->icon()), Colors::value(tone, dark)))
                << button->text().toStdString() << " " << UiTesting::ink(button->icon()).name().toStdString();
        view.reset();
    }
    Theme::apply(QStringLiteral("light"));
}

TEST_F(PeopleScreenTest, MarkTooltipsOnlyOverTheMarks)
{
    model->setCleanup({id("Cem")}, true);
    ASSERT_TRUE(waitFor([&] { return model->result().cleanup.contains(id("Cem")); }));
    show(Pane::all);
    const QListView* list = view->listView();
    const PersonRowDelegate* rows = view->delegate();
    const struct {
        const char* name;
        bool cleanup;
        QString tip;
    } cases[] = {{"Cem", true, u("On the cleanup list")},
                 {"Deniz", false, u("Protected: this app won't delete this contact")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int row = int(names().indexOf(u(c.name)));
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        const QRect mark = c.cleanup ? rows->cleanupMarkRect(rect, row) : rows->protectedMarkRect(rect, row);
        ASSERT_FALSE(mark.isNull());
        EXPECT_EQ(rows->toolTipAt(rect, mark.center(), row, false), c.tip);
        // Over the name before the mark and past it, in the upper half of the name area: nothing.
        for (const QPoint& beside :
             {QPoint(mark.left() - 15, mark.center().y()), QPoint(mark.right() + 30, mark.top())})
            EXPECT_EQ(rows->toolTipAt(rect, beside, row, false), QString());
    }
}

TEST_F(PeopleScreenTest, EveryChipFitsItsTextAndKeepsApartFromTheNext)
{
    // Ages whose texts are the widest a chip shows in Turkish ("28 gün") side by side, and the
    // shorter ones beside them.
    const struct {
        const char* name;
        int call, whatsapp, message; // days ago
    } cases[] = {
        {"Ayla", 11, 60, 28}, {"Bora", 25, 22, 28}, {"Can", 0, 400, 362}, {"Dila", 28, 28, 28}, {"Efe", 9, 17, 5},
    };
    QList<Person> all;
    for (const auto& c : cases) {
        Person p = contact(u(c.name));
        const std::pair<Channel, int> ages[] = {
            {Channel::call, c.call}, {Channel::whatsapp, c.whatsapp}, {Channel::message, c.message}};
        for (const auto& [channel, days] : ages) {
            ChannelStat s;
            s.last = s.first = *h.clock - days * day - 3600;
            s.count = 1;
            p.stats[channel] = s;
        }
        all.append(p);
    }
    load(resultOf(all));
    const QFontMetrics fm(Theme::font(Theme::TextStyle::caption));
    for (const bool turkish : {true, false}) {
        SCOPED_TRACE(turkish ? "tr" : "en");
        Lang::set(turkish);
        show(Pane::all);
        QCoreApplication::processEvents();
        const QListView* list = view->listView();
        const PersonRowDelegate* rows = view->delegate();
        ASSERT_EQ(rows->channels().size(), 3);
        ASSERT_EQ(list->model()->rowCount(), int(std::size(cases)));
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            SCOPED_TRACE(names()[row].toStdString());
            const QRect rect = list->visualRect(list->model()->index(row, 0));
            const QList<PersonRowDelegate::Chip> chips = rows->chips(rect, row);
            ASSERT_EQ(chips.size(), 3);
            for (qsizetype i = 0; i < chips.size(); ++i) {
                const PersonRowDelegate::Chip& c = chips[i];
                SCOPED_TRACE(c.text.toStdString());
                ASSERT_FALSE(c.text.isEmpty());
                EXPECT_LE(fm.horizontalAdvance(c.text), c.textBox.width());
                EXPECT_TRUE(c.pill.contains(c.textBox.adjusted(0, 0, -1, 0)));
                EXPECT_TRUE(rect.contains(c.pill));
                if (i > 0) {
                    EXPECT_GE(c.pill.left() - chips[i - 1].pill.right() - 1, 4) << chips[i - 1].text.toStdString();
                }
            }
        }
        view.reset();
    }
    Lang::set(false);
}

// A new pane, filter, search or sort shows its list from the first row, whatever the old list's
// scroll offset; a load that changes nothing of the list keeps the offset.
TEST_F(PeopleScreenTest, ANewListStartsAtItsFirstRow)
{
    QList<Person> many;
    for (int i = 0; i < 120; ++i) {
        Person p = contact(QStringLiteral("Kişi %1").arg(i, 3, 10, QLatin1Char('0')),
                           QStringLiteral("0532 100 %1").arg(i, 4, 10, QLatin1Char('0')));
        ChannelStat call;
        call.last = call.first = *h.clock - (i % 2 == 0 ? 2 : 400) * day;
        call.count = 1 + i;
        p.stats[Channel::call] = call;
        many.append(p);
    }
    load(resultOf(many));
    show(Pane::all);
    auto* list = view->findChild<QListView*>(QStringLiteral("people"));
    ASSERT_TRUE(list);
    QScrollBar* bar = list->verticalScrollBar();
    const auto scrollDown = [&] {
        QCoreApplication::processEvents();
        ASSERT_GT(bar->maximum(), 0);
        bar->setValue(bar->maximum());
        ASSERT_GT(bar->value(), 0);
    };
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"search", [&] { view->setSearch(u("kişi")); }},
        {"sort", [&] { view->setSort(PersonSort::name); }},
        {"channel", [&] { view->setChannel(Channel(Channel::call)); }},
        {"last contact", [&] { view->setAge(AgeFilter::m6); }},
        {"date added",
         [&] {
             view->setAddedFilter(AddedFilter{AddedFilter::uncertain, 0});
         }},
        {"pane", [&] { view->setPane(Pane::frequent); }},
        {"pane by the sidebar", [&] { view->showAfresh(Pane::all, {}); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        scrollDown();
        change();
        QCoreApplication::processEvents();
        EXPECT_GT(bar->maximum(), 0); // a list long enough to have been left scrolled
        EXPECT_EQ(bar->value(), 0);
    }
    scrollDown();
    const int scrolled = bar->value();
    load(resultOf(many));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), scrolled);
}

// The row the keyboard stands on shows, in either appearance, selected or not.
TEST_F(PeopleScreenTest, TheKeyboardsRowShows)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::apply(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        show(Pane::all);
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        auto* list = view->findChild<QListView*>(QStringLiteral("people"));
        ASSERT_TRUE(list);
        for (const int row : {0, 1}) {
            const QModelIndex index = list->model()->index(row, 0);
            view->setSelection(row == 0 ? QSet<QString>{id("Ayşe")} : QSet<QString>{});
            list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            EXPECT_GE(UiTesting::focusContrast(list, index), 3.0) << row;
        }
    }
    Theme::apply(QStringLiteral("light"));
}

// A list change the archive cannot store is told where the user made it, in the language of the
// window: beside the list for the bulk bar and a row's menu, in the detail column for the detail's
// buttons. The next change takes the old message away, and so does leaving the screen.
TEST_F(PeopleScreenTest, AChangeThatCannotBeSavedIsToldWhereItWasMade)
{
    show(Pane::all);
    const auto note = [&](const char* where) -> QLabel* {
        const bool detail = QString::fromLatin1(where) == QStringLiteral("detail");
        const auto* column = view->findChild<QWidget*>(QStringLiteral("detailColumn"));
        for (QLabel* l : view->findChildren<QLabel*>(QStringLiteral("actionError")))
            if (column->isAncestorOf(l) == detail)
                return l;
        return nullptr;
    };
    ASSERT_TRUE(note("list"));
    ASSERT_TRUE(note("detail"));
    EXPECT_TRUE(note("list")->isHidden());
    {
        *h.archiveRefuses = true;
        for (const bool turkish : {false, true}) {
            Lang::set(turkish);
            view->setSelection({id("Ayşe")});
            view->bulkBar()->cleanupButton()->click();
            ASSERT_TRUE(waitFor([&] { return !note("list")->isHidden(); }));
            EXPECT_EQ(note("list")->text(), model->actionError());
            EXPECT_TRUE(note("list")->text().startsWith(turkish ? u("Değişiklik kaydedilemedi: ")
                                                                : u("Couldn't save the change: ")))
                << note("list")->text().toStdString();
            EXPECT_TRUE(note("detail")->isHidden());
        }
        Lang::set(false);

        // The detail's own button: the message moves there.
        view->setSelection({id("Cem")});
        static_cast<PersonDetail*>(view->detail())->protectButton()->click();
        ASSERT_TRUE(waitFor([&] { return !note("detail")->isHidden(); }));
        EXPECT_TRUE(note("list")->isHidden());
        EXPECT_FALSE(model->result().protectedIDs.contains(id("Cem")));

        // A row's menu.
        std::unique_ptr<QMenu> menu(view->contextMenu({id("Burak")}));
        menu->actions().first()->trigger();
        ASSERT_TRUE(waitFor([&] { return !note("list")->isHidden(); }));
        EXPECT_TRUE(note("detail")->isHidden());
        *h.archiveRefuses = false;
    }
    // Leaving the screen: told, and done with.
    view->hide();
    EXPECT_TRUE(model->actionError().isEmpty());
    view->show();
    EXPECT_TRUE(note("list")->isHidden());
    // A change that is stored says nothing.
    view->setSelection({id("Ayşe")});
    view->bulkBar()->cleanupButton()->click();
    ASSERT_TRUE(waitFor([&] { return model->result().cleanup.contains(id("Ayşe")); }));
    EXPECT_TRUE(note("list")->isHidden());
}

// A change that waits for an archive another connection holds says, where it was asked for, that it
// is being saved, in both languages; the note goes once the change is stored.
TEST_F(PeopleScreenTest, AChangeWaitingForABusyArchiveSaysItIsBeingSaved)
{
    show(Pane::all);
    QLabel* note = nullptr;
    const auto* column = view->findChild<QWidget*>(QStringLiteral("detailColumn"));
    for (QLabel* l : view->findChildren<QLabel*>(QStringLiteral("actionError")))
        if (!column->isAncestorOf(l))
            note = l;
    ASSERT_TRUE(note);
    ArchiveStore made; // the archive the model writes, there before anyone holds it
    for (const bool turkish : {false, true}) {
        SCOPED_TRACE(turkish ? "Turkish" : "English");
        Lang::set(turkish);
        const QString who = id(turkish ? "Burak" : "Ayşe");
        SQLiteConnection holder = SQLiteConnection::openWritable(relocated.archive, 0);
        ASSERT_EQ(holder.exec("BEGIN IMMEDIATE"), SQLITE_OK);
        view->setSelection({who});
        view->bulkBar()->cleanupButton()->click();
        ASSERT_TRUE(waitFor([&] { return !note->isHidden(); }));
        EXPECT_EQ(note->text(),
                  turkish ? u("Kaydediliyor… Arşiv başka bir işle meşgulken bu yarım dakikayı bulabilir.")
                          : u("Saving… While the archive is busy with other work, this can take up to half a minute."));
        EXPECT_TRUE(model->listWriteWaiting());
        EXPECT_FALSE(model->result().cleanup.contains(who));
        ASSERT_EQ(holder.exec("ROLLBACK"), SQLITE_OK);
        ASSERT_TRUE(waitFor([&] { return model->result().cleanup.contains(who); }));
        EXPECT_TRUE(note->isHidden());
        EXPECT_FALSE(model->listWriteWaiting());
    }
    Lang::set(false);
}

// The protected list lost with the archive is told on the panes of the user's lists, in both
// languages, and counts as seen only once one of them has shown it in the active window: the
// record then says so (deletions go on), and the next result that tells it, seen, ends it.
TEST_F(PeopleScreenTest, ALostProtectedListIsToldOnTheListsPanesAndSeenThere)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(relocated.archive).path()));
    {
        QFile emptied(relocated.archive);
        ASSERT_TRUE(emptied.open(QIODevice::WriteOnly));
    }
    const std::optional<QString> line = ArchiveStore().lost();
    ASSERT_TRUE(line.has_value());
    LoadResult lost = resultOf(people(*h.clock), {id("Burak")});
    lost.archiveLost = *line;
    load(lost);
    const auto unseen = [] { return ArchiveStore().lossUnseen(); };

    // Shown while another window is the active one: told, not yet seen.
    show(Pane::all);
    EXPECT_FALSE(view->lossNote()->isVisible());
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    struct Case {
        bool turkish;
        const char* note;
        const char* emptyTitle;
        const char* emptyText;
    };
    const Case cases[] = {
        {false,
         "The protected list was lost: the archive file was lost and started anew, so no one you protected before "
         "is protected any more, and they can be deleted. Protect again whoever you want to keep before deleting. "
         "The details are on the Sources screen.",
         "No one is protected", "The protected list went with the lost archive."},
        {true,
         "Korunanlar listesi kayboldu: arşiv dosyası kaybolup yeniden başladığı için daha önce koruduğun kişilerin "
         "hiçbiri artık korunmuyor ve silinebilir. Silmeden önce saklamak istediğin kişileri yeniden koru. Ayrıntısı "
         "Kaynaklar ekranında.",
         "Kimse korunmuyor", "Korunanlar listesi kaybolan arşivle birlikte gitti."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turkish ? "Turkish" : "English");
        Lang::set(c.turkish);
        view->setPane(Pane::protectedPane);
        EXPECT_TRUE(view->lossNote()->isVisible());
        EXPECT_EQ(view->lossNote()->text(), u(c.note));
        EXPECT_EQ(view->emptyTitle()->text(), u(c.emptyTitle));
        EXPECT_EQ(view->emptyText()->text(), u(c.emptyText));
        view->setPane(Pane::cleanup);
        EXPECT_TRUE(view->lossNote()->isVisible());
        EXPECT_EQ(names(), QStringList{u("Burak")});
        view->setPane(Pane::all);
    }
    Lang::set(false);
    view->setPane(Pane::cleanup);
    // The list writes go one after another: once this one is stored, a sighting asked before it
    // would have been too.
    model->setCleanup({id("Cem")}, true);
    ASSERT_TRUE(waitFor([&] { return model->result().cleanup.contains(id("Cem")); }));
    EXPECT_TRUE(unseen());

    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    ASSERT_TRUE(waitFor([&] { return !unseen(); }));
    // Still told while this result is shown, and kept for the next load to tell once more.
    EXPECT_TRUE(view->lossNote()->isVisible());
    EXPECT_TRUE(ArchiveStore().lost().has_value());
    load(lost);
    ASSERT_TRUE(waitFor([] { return !ArchiveStore().lost().has_value(); }));

    load(resultOf(people(*h.clock)));
    EXPECT_FALSE(view->lossNote()->isVisible());
    view->setPane(Pane::protectedPane);
    EXPECT_FALSE(view->lossNote()->isVisible());
    EXPECT_EQ(view->emptyTitle()->text(), u("No one in this list"));
}

// On a 1366×768 screen a person's detail scrolls; the note of a failed change, which takes room
// under it, leaves the button that was pressed in view however far down it was.
TEST_F(PeopleScreenTest, TheNoteOfAFailedChangeLeavesThePressedButtonInView)
{
    QList<Person> everyone = people(*h.clock);
    Person& ayse = everyone[0];
    for (int i = 6; i <= 9; ++i)
        ayse.numbers.append(
            PersonNumber{QStringLiteral("0532 000 00 0") + QString::number(i), {}, std::nullopt, false});
    ayse.emails = {QStringLiteral("ayse@example.com"), QStringLiteral("ayse.work@example.com")};
    for (Channel c : Channel::allCases) {
        ChannelStat stat;
        stat.last = stat.first = *h.clock - 5 * day;
        stat.count = 3;
        stat.perYear[Dates::localYear(*h.clock)] = 3;
        ayse.stats[c] = stat;
    }
    load(resultOf(everyone));
    PeopleScreen::Services hooks = KorvaloApp::services().people;
    // The screen beside the sidebar and under the toolbar of a window filling a 1366×768 screen.
    view = std::make_unique<PeopleScreen>(*model, Pane::all, QString(), hooks);
    view->resize(1100, 660);
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->setSelection({id("Ayşe")});
    auto* detail = qobject_cast<PersonDetail*>(view->detail());
    ASSERT_TRUE(detail);
    QCoreApplication::processEvents();
    ASSERT_GT(detail->verticalScrollBar()->maximum(), 0) << "the detail must scroll for this test";

    const auto inView = [&](QWidget* button) {
        const QRect shown(button->mapTo(detail->viewport(), QPoint()), button->size());
        return detail->viewport()->rect().contains(shown);
    };
    for (const bool turkish : {false, true}) {
        SCOPED_TRACE(turkish ? "Turkish" : "English");
        Lang::set(turkish);
        QPushButton* button = turkish ? detail->cleanupButton() : detail->protectButton();
        detail->ensureWidgetVisible(button, 0, 0);
        detail->verticalScrollBar()->setValue(detail->verticalScrollBar()->maximum());
        ASSERT_TRUE(inView(button));
        *h.archiveRefuses = true;
        QTest::mouseClick(button, Qt::LeftButton);
        QLabel* note = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (QLabel* l : view->findChildren<QLabel*>(QStringLiteral("actionError")))
                if (l->isVisible() && view->findChild<QWidget*>(QStringLiteral("detailColumn"))->isAncestorOf(l))
                    note = l;
            return note != nullptr;
        }));
        *h.archiveRefuses = false;
        EXPECT_GT(note->height(), 30);
        QCoreApplication::processEvents();
        EXPECT_TRUE(inView(button));
        model->clearActionError();
    }
    Lang::set(false);
}
