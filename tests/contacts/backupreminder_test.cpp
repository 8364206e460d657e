/*
 * Checks how the date of the last backup becomes a pending notification, and how
 * SystemdNotificationCenter turns a notification into a timer, a service and a texts file. The
 * first test runs BackupReminder::reschedule against a centre held in memory, with a fixed time in
 * place of the clock. The others work in a scratch folder with a shell script as systemctl, whose
 * log shows the calls in their order. Since systemctl runs after the scheduling call has returned,
 * they call waitForIdle before they read the log or the files. Lang is shared by the whole
 * process, so tests that compare texts set it first.
 */
#include "contacts/backupreminder.h"
#include "core/lang.h"
#include "tests/common/fixtures.h"
#include "testsupport/memorynotificationcenter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

// Passed to reschedule as the current time, so the expected fire dates are exact sums in seconds.
constexpr Date now = 800000000;
constexpr double day = 86400;

// A file that can't be opened gives the same empty bytes as an empty file, and no failure is
// recorded here.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void touch(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

// Besides the date and texts of the reminder, this holds that rescheduling replaces the pending
// reminder and leaves other notifications alone.
TEST(BackupReminder, FireDatesAndTexts)
{
    Lang::set(false);
    const QString noBackup =
        QStringLiteral("Your Contacts have no backup yet. Open Korvalo to make one with a single click.");
    struct Case {
        std::optional<Date> last;
        int days;
        bool enabled;
        std::optional<Date> fire; // none: nothing pending
        // Empty where the case doesn't check the text.
        QString body;
    };
    // The reminder is due at the last backup plus the interval: 10 days ago with 30 days gives now
    // + 20 days. A due time in the past or under a minute away moves to now + 60, so 59 seconds
    // ahead becomes 60 while 61 stays 61. With no backup the interval counts from now. Switched
    // off, or with an interval of zero or less, nothing is pending.
    const QList<Case> cases{
        {now - 10 * day, 30, false, std::nullopt, {}},
        {now - 10 * day, 0, true, std::nullopt, {}},
        {now - 10 * day, -5, true, std::nullopt, {}},
        {std::nullopt, 30, true, now + 30 * day, noBackup},
        {now - 10 * day, 30, true, now + 20 * day,
         QStringLiteral("It's been 30 days since your last Contacts backup. Open Korvalo to make a new one.")},
        {now - 40 * day, 30, true, now + 60, {}},
        {now - 30 * day + 59, 30, true, now + 60, {}},
        {now - 30 * day + 61, 30, true, now + 61, {}},
        {now, 1, true, now + day,
         QStringLiteral("It's been 1 day since your last Contacts backup. Open Korvalo to make a new one.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        MemoryNotificationCenter center;
        // An old reminder under the same identifier must go in all the cases, even those that
        // schedule nothing new; the second request must survive them.
        center.pending.append({BackupReminder::id, QStringLiteral("old"), {}, true, now + 5});
        center.pending.append({QStringLiteral("other"), QStringLiteral("kept"), {}, true, now + 5});
        BackupReminder::reschedule(c.last, c.days, c.enabled, center, now);
        // The foreign request alone, or that and the new reminder. The assertion stops the test
        // here because the indexes below rely on the count.
        ASSERT_EQ(center.pending.size(), c.fire ? 2 : 1);
        EXPECT_EQ(center.pending[0].identifier, QStringLiteral("other"));
        if (!c.fire)
            continue;
        // The old reminder was first in the list; with it removed and the new one appended, the
        // new one comes second.
        const NotificationRequest& r = center.pending[1];
        // Spelled out rather than taken from the constant, because the names of the unit files and
        // the texts file are built from it. Another identifier would no longer find a timer
        // installed under this one.
        EXPECT_EQ(r.identifier, QStringLiteral("rehber-yedegi-hatirlatma"));
        EXPECT_EQ(r.fireDate, *c.fire);
        EXPECT_EQ(r.title, QStringLiteral("Time to back up your Contacts"));
        EXPECT_TRUE(r.sound);
        if (!c.body.isEmpty()) {
            EXPECT_EQ(r.body, c.body);
        }
    }

    // Two calls leave one request, the second's.
    MemoryNotificationCenter center;
    BackupReminder::reschedule(std::nullopt, 30, true, center, now);
    BackupReminder::reschedule(now - 40 * day, 90, true, center, now);
    ASSERT_EQ(center.pending.size(), 1);
    // The second call's numbers: 90 days less the 40 already past.
    EXPECT_EQ(center.pending[0].fireDate, now + 50 * day);

    Lang::set(true);
    BackupReminder::reschedule(now - 40 * day, 1, true, center, now);
    EXPECT_EQ(center.pending[0].title, QStringLiteral("Rehber yedeği zamanı"));
    // The text names the interval, not the time since the backup: 1 day here, though the last
    // backup is 40 days old.
    EXPECT_EQ(center.pending[0].body,
              QStringLiteral("Son rehber yedeğinin üzerinden 1 gün geçti. Korvalo'ı açıp yenisini alabilirsin."));
    BackupReminder::reschedule(std::nullopt, 30, true, center, now);
    EXPECT_EQ(center.pending[0].body,
              QStringLiteral("Rehberinin henüz yedeği yok. Korvalo'ı açıp tek tıkla yedek alabilirsin."));
    // The language outlives the test, so it goes back to English for those that follow.
    Lang::set(false);
}

TEST(SystemdNotificationCenter, WritesATimerAndItsTextsAndRemovesThem)
{
    Lang::set(false);
    Fixtures::Scratch scratch;
    const QString log = scratch.path(QStringLiteral("systemctl.log"));
    const QString fake = scratch.path(QStringLiteral("systemctl"));
    {
        // The inner scope closes the script before the centre runs it: its bytes must be on disk,
        // and Linux refuses to execute a file that is still open for writing.
        QFile script(fake);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Each call appends its arguments as one line, so the log gives both the calls and their
        // order.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + QFile::encodeName(log) + "'\n");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(fake).constData(), 0755), 0);
    SystemdNotificationCenter::Setup setup;
    setup.unitDir = scratch.path(QStringLiteral("config/systemd/user"));
    // The blank and the percent sign test the quoting: systemd splits a command at blanks and
    // reads a percent sign as the start of a specifier.
    setup.textDir = scratch.path(QStringLiteral("data/Korvalo 100%/notifications"));
    setup.systemctl = fake;
    setup.sender = QStringLiteral("/opt/Kor valo $HOME 100%/korvalo-notify");
    SystemdNotificationCenter center(setup);

    // A text that a shell or systemd would act on goes into the texts file only.
    NotificationRequest request{BackupReminder::id, QStringLiteral("\"; rm -rf ~ $(reboot) %h `id`"),
                                QStringLiteral("Satır 1\nSatır 2 ${PATH}"), true, 0};
    request.fireDate = Dates::fromDateTime(QDateTime(QDate(2027, 3, 4), QTime(5, 6, 7), Qt::UTC));
    center.add(request);
    // Without this wait the log could be read before systemctl has run.
    center.waitForIdle();

    const QString unit = setup.unitDir + QStringLiteral("/korvalo-rehber-yedegi-hatirlatma");
    const QString texts = setup.textDir + QStringLiteral("/korvalo-rehber-yedegi-hatirlatma.json");
    const QByteArray timer = contents(unit + QStringLiteral(".timer"));
    const QByteArray service = contents(unit + QStringLiteral(".service"));
    EXPECT_TRUE(timer.contains("\nOnCalendar=2027-03-04 05:06:07 UTC\n")) << timer.toStdString();
    // With Persistent, systemd makes up for a run missed while the timer was inactive, such as
    // when the computer was off. WantedBy is what lets enable bring the timer back in later
    // sessions.
    EXPECT_TRUE(timer.contains("\nPersistent=true\n"));
    EXPECT_TRUE(timer.contains("\nWantedBy=timers.target\n"));
    // The quotes keep a path with blanks in one piece, and a doubled percent sign stands for a
    // plain one, so "100%" is written as "100%%".
    const QByteArray exec = "\nExecStart=\"/opt/Kor valo $HOME 100%%/korvalo-notify\" \"" +
                            QFile::encodeName(setup.textDir).replace("%", "%%") +
                            "/korvalo-rehber-yedegi-hatirlatma.json\"\n";
    EXPECT_TRUE(service.contains(exec)) << service.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(texts).constData(), &st), 0);
    // The texts are readable by their owner alone.
    EXPECT_EQ(st.st_mode & 0777, mode_t(0600));
    NotificationRequest read = request;
    read.fireDate = 0; // the timer holds the time
    EXPECT_EQ(SystemdNotificationCenter::readTexts(texts), read);
    const QByteArray calls = contents(log);
    // The reload comes first: systemd must have read the new unit files before it can enable the
    // timer.
    EXPECT_EQ(calls, "--user daemon-reload\n--user enable --now korvalo-rehber-yedegi-hatirlatma.timer\n");
    // The texts of the request may appear neither in the unit files nor in the arguments of
    // systemctl.
    for (const QByteArray& written : {timer, service, calls}) {
        EXPECT_FALSE(written.contains("rm -rf"));
        EXPECT_FALSE(written.contains("Satır"));
    }

    // Rescheduling without the reminder stops and removes the unit and the texts.
    BackupReminder::reschedule(std::nullopt, 30, false, center, now);
    center.waitForIdle();
    EXPECT_FALSE(QFile::exists(unit + QStringLiteral(".timer")));
    EXPECT_FALSE(QFile::exists(unit + QStringLiteral(".service")));
    EXPECT_FALSE(QFile::exists(texts));
    // Removal goes the other way round: the timer is disabled while its unit file is still known,
    // and the reload then makes systemd forget it.
    EXPECT_EQ(contents(log), calls + "--user disable --now korvalo-rehber-yedegi-hatirlatma.timer\n"
                                     "--user daemon-reload\n");
    // Nothing pending: nothing to run.
    BackupReminder::reschedule(std::nullopt, 0, true, center, now);
    center.waitForIdle();
    // Two lines from adding and two from removing; the last call added none.
    EXPECT_EQ(contents(log).count('\n'), 4);
}

namespace {

// A systemctl that logs its arguments only once the file `gate` exists.
SystemdNotificationCenter::Setup gatedSetup(const Fixtures::Scratch& scratch)
{
    const QString fake = scratch.path(QStringLiteral("systemctl"));
    QFile script(fake);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    // The script looks for the gate every 0.02 seconds. A test that doesn't need the delay creates
    // the gate beforehand.
    script.write("#!/bin/sh\nwhile [ ! -e '" + QFile::encodeName(scratch.path(QStringLiteral("gate"))) +
                 "' ]; do sleep 0.02; done\nprintf '%s\\n' \"$*\" >> '" +
                 QFile::encodeName(scratch.path(QStringLiteral("systemctl.log"))) + "'\n");
    script.close();
    EXPECT_EQ(::chmod(QFile::encodeName(fake).constData(), 0755), 0);
    SystemdNotificationCenter::Setup setup;
    setup.unitDir = scratch.path(QStringLiteral("config/systemd/user"));
    setup.textDir = scratch.path(QStringLiteral("data/Korvalo/notifications"));
    setup.systemctl = fake;
    setup.sender = QStringLiteral("/usr/bin/korvalo-notify");
    return setup;
}

} // namespace

TEST(SystemdNotificationCenter, ReschedulingWaitsForNoSystemctlAndKeepsItsOrder)
{
    // Every systemctl call hangs until the test opens the gate, which it does only after both
    // reschedules returned: a call that waited for systemctl would be given up on at its timeout
    // and leave its line out of the log.
    Fixtures::Scratch scratch;
    SystemdNotificationCenter center(gatedSetup(scratch));
    BackupReminder::reschedule(std::nullopt, 30, true, center, now);
    BackupReminder::reschedule(std::nullopt, 30, false, center, now);
    // Both calls are back while systemctl is still held, so nothing has been logged yet.
    EXPECT_FALSE(QFile::exists(scratch.path(QStringLiteral("systemctl.log"))));
    touch(scratch.path(QStringLiteral("gate")));
    center.waitForIdle();

    // The first call's unit was enabled, then the second call's removal found it and took it away.
    EXPECT_EQ(contents(scratch.path(QStringLiteral("systemctl.log"))),
              "--user daemon-reload\n--user enable --now korvalo-rehber-yedegi-hatirlatma.timer\n"
              "--user disable --now korvalo-rehber-yedegi-hatirlatma.timer\n--user daemon-reload\n");
    EXPECT_TRUE(QDir(scratch.path(QStringLiteral("config/systemd/user"))).isEmpty());
}

// A unit file is read line by line, so a line break inside a path would turn the rest of the path
// into a setting of its own. Such a path must be refused before any file is written.
TEST(SystemdNotificationCenter, RefusesAPathWithAControlCharacter)
{
    Fixtures::Scratch scratch;
    // With the gate open, a systemctl started against expectation would log at once and be seen
    // below.
    touch(scratch.path(QStringLiteral("gate")));
    struct Case {
        const char* field;
        QString path;
        // How the refusal shows the path, with the line break as \x0a; null where the ending isn't
        // compared.
        const char* shown;
    };
    const QList<Case> cases{
        {"sender", QStringLiteral("/opt/Korvalo\nExecStartPre=/bin/evil/korvalo-notify"),
         "/opt/Korvalo\\x0aExecStartPre=/bin/evil/korvalo-notify"},
        {"textDir", scratch.path(QStringLiteral("data\rKorvalo\tnotifications")), nullptr},
        {"textDir", scratch.path(QStringLiteral("data\x7f")), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        SystemdNotificationCenter::Setup setup = gatedSetup(scratch);
        (qstrcmp(c.field, "sender") == 0 ? setup.sender : setup.textDir) = c.path;
        SystemdNotificationCenter center(setup);
        // The same centre answers in both languages, so the refusal must follow the language at
        // the time of the call, not the one at construction.
        Lang::set(true);
        EXPECT_TRUE(center.refusal().startsWith(
            QStringLiteral("Masaüstü bildirimi zamanlanamadı: bu klasör yolunda satır sonu ya da başka bir denetim "
                           "karakteri var: ")));
        Lang::set(false);
        const QString refusal = center.refusal();
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("Desktop notifications can't be scheduled: this folder path "
                                                      "holds a line break or another control character: ")));
        if (c.shown) {
            EXPECT_TRUE(refusal.endsWith(QString::fromUtf8(c.shown))) << refusal.toStdString();
        }
        EXPECT_FALSE(center.authorized());
        BackupReminder::reschedule(std::nullopt, 30, true, center, now);
        center.waitForIdle();
        // Scheduling on a refused path must not even create the folder for the units.
        EXPECT_FALSE(QFile::exists(scratch.path(QStringLiteral("config"))));
        EXPECT_FALSE(QFile::exists(scratch.path(QStringLiteral("systemctl.log"))));
    }
    // An ordinary path has nothing to refuse.
    EXPECT_EQ(SystemdNotificationCenter(gatedSetup(scratch)).refusal(), QString());
}

TEST(SystemdNotificationCenter, WithoutTheSenderSchedulesNothingAndSaysWhy)
{
    // Neither beside this program nor on the search path: the centre finds no sender, where it
    // once took a fixed system path that did not exist and wrote a timer that failed unseen.
    Fixtures::Scratch scratch;
    touch(scratch.path(QStringLiteral("gate")));
    // The search path is changed just while defaults() looks for the sender, and put back before
    // anything else runs, since child processes depend on it.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(scratch.path(QStringLiteral("bin"))));
    SystemdNotificationCenter::Setup setup = gatedSetup(scratch);
    // Only the sender comes from the defaults; the folders and systemctl stay those of the scratch
    // folder, so the user's own units aren't touched.
    setup.sender = SystemdNotificationCenter::defaults().sender;
    qputenv("PATH", path);
    EXPECT_EQ(setup.sender, QString());

    SystemdNotificationCenter center(setup);
    Lang::set(true);
    EXPECT_EQ(center.refusal(), QStringLiteral("Masaüstü bildirimi zamanlanamadı: bildirimleri gösteren korvalo-notify "
                                               "programı ne Korvalo'nun yanında ne de PATH'te bulundu."));
    Lang::set(false);
    EXPECT_EQ(center.refusal(), QStringLiteral("Desktop notifications can't be scheduled: korvalo-notify, the program "
                                               "that shows them, is neither beside Korvalo nor on the PATH."));
    EXPECT_FALSE(center.authorized());
    BackupReminder::reschedule(std::nullopt, 30, true, center, now);
    center.waitForIdle();
    EXPECT_FALSE(QFile::exists(scratch.path(QStringLiteral("config"))));
    EXPECT_FALSE(QFile::exists(scratch.path(QStringLiteral("data"))));
    EXPECT_FALSE(QFile::exists(scratch.path(QStringLiteral("systemctl.log"))));
}
