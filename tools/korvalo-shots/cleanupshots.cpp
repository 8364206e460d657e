// The screenshots of the cleanup screens: the delete sheet, the duplicates screen and the merge
// sheet in each of their phases. None of them changes the demo address book: the shots that show
// a finished deletion or merge pretend it, and the held ones fail once the picture is taken.
#include "tools/korvalo-shots/cleanupshots.h"

#include "contacts/backupwriter.h"
#include "contacts/cleanuperror.h"
#include "contacts/contactcleaner.h"
#include "core/errors.h"
#include "engine/archive/archivestore.h"
#include "screens/deletesheet.h"
#include "screens/duplicaterows.h"
#include "screens/duplicatesscreen.h"
#include "screens/mergesheet.h"
#include "state/model.h"
#include "widgets/sheet.h"
#include "window/application.h"
#include "window/mainwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QSemaphore>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace Screenshots {

namespace {

// A deletion or merge that waits until the picture is taken, then fails.
std::shared_ptr<QSemaphore> held;
// The cleanup list before a pretended deletion.
QSet<QString> listedBefore;

void release(Context&)
{
    if (held)
        held->release();
    held.reset();
}

void waitHeld()
{
    const std::shared_ptr<QSemaphore> gate = held;
    gate->acquire();
    throw BackupError(QStringLiteral("stopped after the picture"));
}

// The delete sheet over the cleanup list's people (or the first few in Contacts when the list is
// empty), waited for until it leaves its first working phase.
DeleteSheet* deleteSheet(Context& c, DeleteSheet::Services services)
{
    QList<Person> chosen = c.model.people(Pane::cleanup);
    for (const Person& p : c.model.result().people)
        if (chosen.size() < 3 && p.inContacts && !c.model.isProtected(p))
            chosen.append(p);
    auto* sheet = new DeleteSheet(c.model, chosen, std::move(services), &c.window);
    Sheet::present(sheet);
    c.waitUntil([sheet] { return sheet->phase() != DeleteSheet::Phase::working; }, 20'000);
    c.settle();
    return sheet;
}

void confirm(Context& c, QDialog* sheet, const char* button)
{
    for (QCheckBox* box : sheet->findChildren<QCheckBox*>(QStringLiteral("confirm")))
        if (box->isVisibleTo(sheet))
            box->setChecked(true);
    for (QAbstractButton* b : sheet->findChildren<QAbstractButton*>(QLatin1String(button)))
        if (b->isVisibleTo(sheet) && b->isEnabled()) {
            b->click();
            c.settle();
            return;
        }
    // A store without anything to delete or merge (the tests' small one) shows the sheet as it is.
}

// The duplicates pane once its scan has ended.
DuplicatesScreen* duplicates(Context& c)
{
    c.selectPane(Pane::duplicates);
    c.waitUntil(
        [&c] {
            const auto kind = c.model.dupState().kind;
            return kind != Model::DupState::Kind::idle && kind != Model::DupState::Kind::scanning;
        },
        60'000);
    c.settle();
    auto* view = qobject_cast<DuplicatesScreen*>(c.window.detail());
    if (!view)
        c.fail(QStringLiteral("no duplicates screen"));
    return view;
}

// How much a group's fullest card shows beside its name: its numbers and addresses, written out.
qsizetype fullness(const DuplicateGroup& g)
{
    qsizetype most = 0;
    for (const DupCard& card : g.cards)
        most = std::max(most, (card.numbers + card.emails).join(QStringLiteral(", ")).size() + card.org.size());
    return most;
}

// The merge sheet of the first group (with `crowded`, of the group whose card shows the most),
// waited for until it leaves its first working phase.
MergeSheet* mergeSheet(Context& c, MergeSheet::Services services, bool crowded = false)
{
    // A store without duplicates (the tests' small one) shows the screen as it is.
    if (!duplicates(c) || c.model.dupGroups().isEmpty())
        return nullptr;
    const QList<DuplicateGroup>& groups = c.model.dupGroups();
    const DuplicateGroup& group = crowded ? *std::max_element(groups.cbegin(), groups.cend(),
                                                              [](const DuplicateGroup& a, const DuplicateGroup& b) {
                                                                  return fullness(a) < fullness(b);
                                                              })
                                          : groups.first();
    auto* sheet = new MergeSheet(c.model, group, std::move(services), &c.window);
    Sheet::present(sheet);
    c.waitUntil([sheet] { return sheet->phase() != MergeSheet::Phase::working; }, 20'000);
    c.settle();
    return sheet;
}

// An archive emptied behind Korvalo's back, in a scratch folder so that the demo keeps its own: the
// panes of the lists and the delete sheet then say that the protected list went with it.
Environment lostArchive;
std::unique_ptr<QTemporaryDir> lostFolder;

void loseArchive(Context& c)
{
    lostFolder = std::make_unique<QTemporaryDir>();
    QFile emptied(lostFolder->filePath(QStringLiteral("arsiv.sqlite")));
    if (!emptied.open(QIODevice::WriteOnly))
        return c.fail(QStringLiteral("cannot write %1").arg(emptied.fileName()));
    lostArchive.set("KORVALO_ARCHIVE", emptied.fileName());
    lostArchive.set("KORVALO_SUMMARY", lostFolder->filePath(QStringLiteral("ozet.json")));
    c.model.reload();
    c.settle();
}

void keepArchive(Context& c)
{
    lostArchive.restore();
    lostFolder.reset();
    c.model.reload();
    c.settle();
}

QString pretendBackup(const char* prefix)
{
    return QDir(ContactCleaner::backupDir()).filePath(QLatin1String(prefix) + QStringLiteral("-2026-12-16-101500.vcf"));
}

} // namespace

void cleanupShots(std::vector<Shot>& s)
{
    s.push_back(
        {QStringLiteral("delete-sheet"), [](Context& c) { deleteSheet(c, KorvaloApp::services().deleteSheet); }});
    s.push_back({QStringLiteral("delete-sheet-working"),
                 [](Context& c) {
                     held = std::make_shared<QSemaphore>();
                     DeleteSheet::Services services = KorvaloApp::services().deleteSheet;
                     services.backupAndDelete = [](const DeletePlan&) -> ContactCleaner::Deletion {
                         waitHeld();
                         return {};
                     };
                     confirm(c, deleteSheet(c, services), "delete");
                 },
                 release});
    s.push_back({QStringLiteral("delete-sheet-done"),
                 [](Context& c) {
                     DeleteSheet::Services services = KorvaloApp::services().deleteSheet;
                     services.backupAndDelete = [](const DeletePlan& plan) {
                         return ContactCleaner::Deletion{int(plan.cards.size()), pretendBackup("silinen-kisiler")};
                     };
                     listedBefore = c.model.result().cleanup;
                     confirm(c, deleteSheet(c, services), "delete");
                 },
                 // The model took the "deleted" people off the cleanup list: they go back.
                 [](Context& c) {
                     c.model.setCleanup(listedBefore, true);
                     c.settle();
                 }});
    // The done phase where no file manager shows the backup: the sheet says where it is.
    s.push_back({QStringLiteral("delete-sheet-not-shown"),
                 [](Context& c) {
                     DeleteSheet::Services services = KorvaloApp::services().deleteSheet;
                     services.backupAndDelete = [](const DeletePlan& plan) {
                         return ContactCleaner::Deletion{int(plan.cards.size()), pretendBackup("silinen-kisiler")};
                     };
                     services.reveal = [](const QString&, DesktopActions::Answer answered) { answered(false); };
                     listedBefore = c.model.result().cleanup;
                     DeleteSheet* sheet = deleteSheet(c, services);
                     confirm(c, sheet, "delete");
                     // A store without anything to delete (the tests' small one) has no done phase.
                     for (QAbstractButton* b : sheet->findChildren<QAbstractButton*>(QStringLiteral("reveal")))
                         if (b->isVisibleTo(sheet))
                             b->click();
                     c.settle();
                 },
                 [](Context& c) {
                     c.model.setCleanup(listedBefore, true);
                     c.settle();
                 }});
    s.push_back({QStringLiteral("delete-sheet-refused"), [](Context& c) {
                     DeleteSheet::Services services = KorvaloApp::services().deleteSheet;
                     services.protectedKeys = []() -> QSet<QString> {
                         throw CleanupError::protectedListUnreadable(QStringLiteral("unable to open database file"));
                     };
                     deleteSheet(c, services);
                 }});

    s.push_back({QStringLiteral("people-protected-lost"),
                 [](Context& c) {
                     loseArchive(c);
                     c.selectPane(Pane::protectedPane);
                 },
                 keepArchive});
    // Once a pane of the lists has shown the loss, the sheet plans, saying it too.
    s.push_back({QStringLiteral("delete-sheet-lost"),
                 [](Context& c) {
                     loseArchive(c);
                     // (A window whose loads read no archive tells no loss: its sheet is shown as it is.)
                     if (!c.model.result().archiveLost.isEmpty()) {
                         c.model.archiveLossSeen();
                         c.waitUntil([] { return !ArchiveStore().lossUnseen(); }, 60'000);
                     }
                     deleteSheet(c, KorvaloApp::services().deleteSheet);
                 },
                 keepArchive});

    s.push_back({QStringLiteral("duplicates"), [](Context& c) { duplicates(c); }});
    s.push_back({QStringLiteral("duplicates-hidden"),
                 [](Context& c) {
                     if (!duplicates(c) || c.model.dupGroups().size() < 2)
                         return;
                     c.model.setDuplicateIgnored(c.model.dupGroups().first().id, true);
                     c.model.setDuplicateIgnored(c.model.dupGroups().last().id, true);
                     c.settle();
                 },
                 [](Context& c) { c.model.resetIgnoredDuplicates(); }});
    // The keyboard's focus on the second group, then on its Merge button (a Tab further).
    for (const bool onMerge : {false, true})
        s.push_back({onMerge ? QStringLiteral("duplicates-focus-merge") : QStringLiteral("duplicates-focus"),
                     [onMerge](Context& c) {
                         DuplicatesScreen* view = duplicates(c);
                         if (!view || c.model.dupGroups().size() < 2)
                             return;
                         // Without a window manager under Xvfb the window is never made active
                         // on its own, and an inactive window's list shows no focus.
                         QApplication::setActiveWindow(&c.window);
                         DuplicateList* list = view->list();
                         list->setFocus(Qt::TabFocusReason);
                         list->setCurrentIndex(view->rows()->index(1));
                         if (onMerge) {
                             QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
                             QApplication::sendEvent(list, &tab);
                         }
                         c.settle();
                     },
                     [](Context& c) {
                         if (auto* view = qobject_cast<DuplicatesScreen*>(c.window.detail()))
                             view->list()->clearFocus();
                     }});
    s.push_back({QStringLiteral("duplicates-empty"),
                 [](Context& c) {
                     if (!duplicates(c))
                         return;
                     for (const DuplicateGroup& g : c.model.dupGroups())
                         c.model.setDuplicateIgnored(g.id, true);
                     c.waitUntil([&c] { return c.model.dupGroups().isEmpty(); }, 20'000);
                     c.settle();
                 },
                 [](Context& c) { c.model.resetIgnoredDuplicates(); }});
    // The panel shown when the address book cannot be used. The store is pointed at an empty folder
    // of the shot's own, so the scan that "Scan again" starts finds no database there; the demo's
    // Contacts are neither read nor changed. Only the scan reads the store: no load runs meanwhile.
    auto env = std::make_shared<Environment>();
    auto scratch = std::make_shared<std::unique_ptr<QTemporaryDir>>();
    s.push_back({QStringLiteral("duplicates-access"),
                 [env, scratch](Context& c) {
                     DuplicatesScreen* view = duplicates(c);
                     if (!view)
                         return;
                     *scratch = std::make_unique<QTemporaryDir>();
                     const QString folder = (*scratch)->filePath(QStringLiteral("AddressBook"));
                     QDir().mkpath(folder);
                     env->set("KORVALO_ABDIR", folder);
                     if (auto* again = view->findChild<QAbstractButton*>(QStringLiteral("scanAgain")))
                         again->click();
                     else
                         return c.fail(QStringLiteral("no scan-again button"));
                     c.waitUntil([&c] { return c.model.dupState().kind == Model::DupState::Kind::needsAccess; },
                                 20'000);
                 },
                 [env, scratch](Context& c) {
                     env->restore();
                     scratch->reset();
                     c.model.scanDuplicates(); // ends in the state the store gives: ready, or still no access
                     c.waitUntil([&c] { return c.model.dupState().kind != Model::DupState::Kind::scanning; }, 60'000);
                 }});

    s.push_back({QStringLiteral("merge-sheet"), [](Context& c) { mergeSheet(c, KorvaloApp::services().mergeSheet); }});
    // A card with several numbers, an address and a company beside whether it stays or goes.
    s.push_back({QStringLiteral("merge-sheet-crowded"),
                 [](Context& c) { mergeSheet(c, KorvaloApp::services().mergeSheet, true); }});
    s.push_back({QStringLiteral("merge-sheet-working"),
                 [](Context& c) {
                     held = std::make_shared<QSemaphore>();
                     MergeSheet::Services services = KorvaloApp::services().mergeSheet;
                     services.backupAndMerge = [](const MergePlan&) -> QString {
                         waitHeld();
                         return {};
                     };
                     if (MergeSheet* sheet = mergeSheet(c, services))
                         confirm(c, sheet, "merge");
                 },
                 release});
    s.push_back({QStringLiteral("merge-sheet-done"), [](Context& c) {
                     MergeSheet::Services services = KorvaloApp::services().mergeSheet;
                     services.backupAndMerge = [](const MergePlan&) { return pretendBackup("birlestirilen-kisiler"); };
                     if (MergeSheet* sheet = mergeSheet(c, services))
                         confirm(c, sheet, "merge");
                 }});
    s.push_back({QStringLiteral("merge-sheet-failed"), [](Context& c) {
                     MergeSheet::Services services = KorvaloApp::services().mergeSheet;
                     // As a full disk fails it: the folder set apart from the sentence.
                     services.backupAndMerge = [](const MergePlan&) -> QString {
                         throw BackupError(SystemError::fromErrno(ENOSPC, ContactCleaner::backupDir()).description());
                     };
                     if (MergeSheet* sheet = mergeSheet(c, services))
                         confirm(c, sheet, "merge");
                 }});
}

} // namespace Screenshots
