/*
 * Runs each action that makes a folder for personal data, then reads the modes of the folders it
 * made from disk. Environment variables and explicit paths lead the actions into one scratch
 * folder, and the umask is cleared first so that it cannot hide a mode that is too wide. The cases
 * run in order in the same tree, so a later case names only folders that no earlier one made.
 * OwnFolder::makePath is then called directly for a parent that exists and for a file in the way.
 */
#include "contacts/contactbackup.h"
#include "contacts/contactcleaner.h"
#include "contacts/restore.h"
#include "core/io/ownfolder.h"
#include "engine/archive/archivestore.h"
#include "engine/load/loader.h"
#include "platform/notificationcenter.h"
#include "tests/common/fixtures.h"
#include "tests/common/samplecontact.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <functional>

namespace {

mode_t modeOf(const QString& path)
{
    struct stat st {};
    // A path that cannot be read gives mode_t(-1), which equals no masked mode, so a folder that
    // was never made fails the comparison with 0700.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return mode_t(-1);
    return st.st_mode & 07777;
}

} // namespace

// Every folder the application makes for personal data is the user's alone from its making, even
// under the widest umask, with the folders above it that it had to make as well; a folder the user
// made keeps its mode.
TEST(OwnFolders, AreMadeForTheUserAlone)
{
    Fixtures::Scratch scratch;
    const auto at = [&](const char* name) { return scratch.path(QString::fromUtf8(name)); };
    Fixtures::ScopedEnv deleted{"KORVALO_DELETED_DIR", at("docs/Korvalo/Silinen kişiler")};
    Fixtures::ScopedEnv full{"KORVALO_CONTACT_BACKUP_DIR", at("docs/Korvalo/Rehber yedekleri")};
    Fixtures::ScopedEnv runtime{"XDG_RUNTIME_DIR", at("run/user")};
    struct Case {
        const char* what;
        std::function<void()> make;
        QStringList made; // the folders that did not exist before
    };
    // The order counts: the deletion backup makes docs and docs/Korvalo, so the full backup after
    // it lists only its own folder.
    const QList<Case> cases{
        {"deletion backups",
         [] { ContactCleaner::writeBackup({Sample::contact()}); },
         {at("docs"), at("docs/Korvalo"), at("docs/Korvalo/Silinen kişiler")}},
        {"full backups", [] { ContactBackup::write({Sample::contact()}); }, {at("docs/Korvalo/Rehber yedekleri")}},
        {"the archive", [&] { ArchiveStore store(at("data/Korvalo/arsiv.sqlite")); }, {at("data"), at("data/Korvalo")}},
        {"the summary",
         [&] { Loader::writeSummary(LoadResult{}, at("summary/Korvalo/ozet.json")); },
         {at("summary"), at("summary/Korvalo")}},
        {"the restore file",
         [] { Restore::writeTemp({Sample::contact()}, QStringLiteral("rehber")); },
         {at("run"), at("run/user"), Restore::tempDir()}},
        {"the reminder's texts",
         [&] {
             SystemdNotificationCenter::Setup setup;
             setup.unitDir = at("config/systemd/user");
             setup.textDir = at("share/Korvalo/notifications");
             // /bin/true does nothing and succeeds, so no real timer is touched.
             setup.systemctl = QStringLiteral("/bin/true");
             setup.sender = QStringLiteral("/usr/bin/korvalo-notify");
             SystemdNotificationCenter center(setup);
             center.add({QStringLiteral("x"), QStringLiteral("t"), QStringLiteral("b"), true, 0});
             // The modes are read after this returns, so the center's work must have ended by
             // then.
             center.waitForIdle();
         },
         {at("share"), at("share/Korvalo"), at("share/Korvalo/notifications")}},
    };
    // With no bits masked, a folder made with the usual 0777 would show as 0777 and fail the check
    // below.
    const mode_t umask = ::umask(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        for (const QString& folder : c.made)
            EXPECT_EQ(modeOf(folder), mode_t(0700)) << folder.toStdString();
    }

    // A folder that was there keeps the mode it had.
    ASSERT_TRUE(QDir().mkpath(at("mine")));
    // The umask is still 0 here, so mkpath left 0777; 0755 is set by hand to have a known mode
    // that differs from 0700.
    ASSERT_EQ(::chmod(QFile::encodeName(at("mine")).constData(), 0755), 0);
    EXPECT_EQ(OwnFolder::makePath(at("mine/Korvalo")), 0);
    ::umask(umask);
    EXPECT_EQ(modeOf(at("mine")), mode_t(0755));
    EXPECT_EQ(modeOf(at("mine/Korvalo")), mode_t(0700));
    // Something else in the way is named.
    QFile blocker(at("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // The error is the same whether the file stands at the path itself or at a folder above it.
    EXPECT_EQ(OwnFolder::makePath(at("blocker")), ENOTDIR);
    EXPECT_EQ(OwnFolder::makePath(at("blocker/x")), ENOTDIR);
}
