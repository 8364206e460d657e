/*
 * Schedules desktop notifications as systemd user units and shows them over D-Bus. A request given
 * to add() is handled by addNow() on the work queue, which writes a texts file, a service and a
 * timer and then has systemctl start the timer; removePending() goes through the same queue to
 * removeNow(), which undoes that. The service passes the texts' path to the sender program, and
 * readTexts() and show() are the reading and showing side of that path. refusal() judges the
 * configured paths for both addNow() and problem(), so what the screens report and what is
 * scheduled follow the same rule.
 */
#include "platform/notificationcenter.h"

#include "core/errors.h"
#include "core/io/ownfolder.h"
#include "core/io/privatefile.h"
#include "core/lang.h"
#include "core/workers.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>

#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>

#include <algorithm>

namespace {

// The desktop's notification service: its bus name and its interface.
const QString notifications = QStringLiteral("org.freedesktop.Notifications");

// A path as one word of an ExecStart= line, quoted, with systemd's own escapes for the characters
// it would read otherwise: C-style escapes for backslashes and quotes, "%%" for a percent sign (a
// specifier anywhere on the line) and, in an argument, "$$" for a dollar sign (a variable). The
// program's own path takes no variables, so its "$" stays as it is (doubled, it would name another
// file); it can hold no quote or backslash at all (refusal() says so before anything is written).
QString execWord(const QString& path, bool program)
{
    // Backslashes must be doubled first: done after the quotes, this would also double the
    // backslash that escapes each quote. As an argument, /a$b/50% becomes "/a$$b/50%%".
    QString out = path;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    out.replace(QLatin1Char('%'), QStringLiteral("%%"));
    if (!program)
        out.replace(QLatin1Char('$'), QStringLiteral("$$"));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

} // namespace

SystemdNotificationCenter::Setup SystemdNotificationCenter::defaults()
{
    Setup s;
    // The generic location carries no application name, so the units land in the folder where the
    // user's systemd looks for them.
    s.unitDir =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/systemd/user");
    s.textDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                QStringLiteral("/Korvalo/notifications");
    s.systemctl = QStringLiteral("systemctl");
    // The copy beside the running program wins over one on the PATH.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/korvalo-notify");
    // Empty when there is none: refusal() then says so, rather than a timer that fails unseen.
    s.sender =
        QFileInfo(beside).isExecutable() ? beside : QStandardPaths::findExecutable(QStringLiteral("korvalo-notify"));
    return s;
}

// setup_ is set here and not changed afterwards, so the queued work and problem() can read it from
// different threads without a lock.
SystemdNotificationCenter::SystemdNotificationCenter(Setup setup)
    : setup_(std::move(setup)), work_(Workers::current().queue(QStringLiteral("notifications")))
{
}

// The queued work holds a bare pointer to this object, so it has to finish before the members go.
SystemdNotificationCenter::~SystemdNotificationCenter()
{
    waitForIdle();
}

// Has no time limit of its own; the wait is kept finite by the timeout of each systemctl call.
// Must not be called from work on the queue, which would then wait for itself.
void SystemdNotificationCenter::waitForIdle()
{
    if (work_)
        work_->waitForDone();
}

// Looks only at the configured strings, so it is quick and needs neither the bus nor systemd. The
// first reason found is returned.
QString SystemdNotificationCenter::refusal() const
{
    if (setup_.sender.isEmpty())
        return L("Masaüstü bildirimi zamanlanamadı: bildirimleri gösteren korvalo-notify programı ne Korvalo'nun "
                 "yanında ne de PATH'te bulundu.",
                 "Desktop notifications can't be scheduled: korvalo-notify, the program that shows them, is neither "
                 "beside Korvalo nor on the PATH.");
    // These two paths become words of the ExecStart= line. unitDir is left out because it only
    // says where the unit files are written.
    for (const QString& path : {setup_.sender, setup_.textDir}) {
        if (std::none_of(path.cbegin(), path.cend(), [](QChar c) { return c.category() == QChar::Other_Control; }))
            continue;
        // Shown with the control characters spelled out, so the reader sees where they are.
        QString shown;
        // A line break (code 10) is shown as \x0a and a tab as \x09; two digits are enough, since
        // control characters end at 9f.
        for (const QChar c : path)
            shown += c.category() == QChar::Other_Control
                         ? QStringLiteral("\\x") + QString::number(c.unicode(), 16).rightJustified(2, QLatin1Char('0'))
                         : QString(c);
        return L(QStringLiteral("Masaüstü bildirimi zamanlanamadı: bu klasör yolunda satır sonu ya da başka bir "
                                "denetim karakteri var: "),
                 QStringLiteral("Desktop notifications can't be scheduled: this folder path holds a line break or "
                                "another control character: ")) +
               shown;
    }
    // Asked of the sender only: the texts' path is an argument, where execWord() can escape these
    // characters.
    if (std::any_of(setup_.sender.cbegin(), setup_.sender.cend(),
                    [](QChar c) { return c == u'"' || c == u'\'' || c == u'\\'; }))
        return L(QStringLiteral("Masaüstü bildirimi zamanlanamadı: systemd, yolunda tırnak işareti ya da ters eğik "
                                "çizgi olan bir programı başlatmaz: "),
                 QStringLiteral("Desktop notifications can't be scheduled: systemd won't start a program whose path "
                                "holds a quote or a backslash: ")) +
               setup_.sender;
    return {};
}

// addNow() and removeNow() both take their names from here, so that a removal finds what an add
// wrote: "weekly" gives korvalo-weekly.timer, .service and .json.
QString SystemdNotificationCenter::unitName(const QString& identifier)
{
    return QStringLiteral("korvalo-") + identifier;
}

// True only when the program started, ended within the timeout, did not crash and returned 0. On a
// timeout the process is killed as p is destroyed. The arguments go over as a list without a
// shell, so they need no quoting.
bool SystemdNotificationCenter::systemctl(const QStringList& args) const
{
    QProcess p;
    p.setProgram(setup_.systemctl);
    p.setArguments(QStringList{QStringLiteral("--user")} + args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    return p.waitForFinished(setup_.timeoutMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The list is copied into the work, since the caller's own may be gone by the time it runs.
void SystemdNotificationCenter::removePending(const QStringList& identifiers)
{
    if (work_)
        work_->start([this, identifiers] { removeNow(identifiers); });
}

// To replace a reminder, removePending() can be followed by add() without waiting: the queue keeps
// their order.
void SystemdNotificationCenter::add(const NotificationRequest& request)
{
    if (work_)
        work_->start([this, request] { addNow(request); });
}

void SystemdNotificationCenter::removeNow(const QStringList& identifiers)
{
    bool removed = false;
    for (const QString& id : identifiers) {
        const QString unit = unitName(id);
        const QString timer = setup_.unitDir + QLatin1Char('/') + unit + QStringLiteral(".timer");
        // Either file is enough to go on: an add that failed while writing the timer leaves a
        // service alone. With neither, no systemctl call is spent on the identifier.
        if (!QFileInfo::exists(timer) &&
            !QFileInfo::exists(setup_.unitDir + QLatin1Char('/') + unit + QStringLiteral(".service")))
            continue;
        // Comes before the files are deleted, because systemctl needs the unit file to disable it;
        // --now also stops the running timer. The result is not looked at, so the files go even
        // when systemd doesn't answer.
        systemctl({QStringLiteral("disable"), QStringLiteral("--now"), unit + QStringLiteral(".timer")});
        QFile::remove(timer);
        QFile::remove(setup_.unitDir + QLatin1Char('/') + unit + QStringLiteral(".service"));
        QFile::remove(setup_.textDir + QLatin1Char('/') + unit + QStringLiteral(".json"));
        removed = true;
    }
    // One reload for the whole list lets systemd forget the deleted units.
    if (removed)
        systemctl({QStringLiteral("daemon-reload")});
}

void SystemdNotificationCenter::addNow(const NotificationRequest& request)
{
    if (!refusal().isEmpty())
        return; // not reported here, as a refused request is not; the backups screen names it
    const QString unit = unitName(request.identifier);
    const QString texts = setup_.textDir + QLatin1Char('/') + unit + QStringLiteral(".json");
    const QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("identifier"), request.identifier},
                                                      {QStringLiteral("title"), request.title},
                                                      {QStringLiteral("body"), request.body},
                                                      {QStringLiteral("sound"), request.sound}})
                                .toJson();
    // Written in UTC and marked so in the timer, which keeps the moment fixed if the computer's
    // time zone changes: 09:30:15 at UTC+3 becomes 06:30:15 UTC.
    const QString when = Dates::toDateTime(request.fireDate).toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Has no [Install] part, since it is never enabled itself: the timer starts the service that
    // shares its name.
    const QByteArray service = "[Unit]\nDescription=Korvalo " + unit.toUtf8() +
                               "\n\n[Service]\nType=oneshot\nExecStart=" + execWord(setup_.sender, true).toUtf8() +
                               ' ' + execWord(texts, false).toUtf8() + '\n';
    // Without AccuracySec systemd may delay the timer by up to a minute. WantedBy is what "enable"
    // acts on, so that the timer is started again in later sessions.
    const QByteArray timer = "[Unit]\nDescription=Korvalo " + unit.toUtf8() +
                             "\n\n[Timer]\nOnCalendar=" + when.toUtf8() +
                             " UTC\nPersistent=true\nAccuracySec=1s\n\n[Install]\nWantedBy=timers.target\n";
    try {
        // The texts are personal: their folder is the user's alone. The unit folder is systemd's.
        if (OwnFolder::makePath(setup_.textDir) != 0 || !QDir().mkpath(setup_.unitDir))
            return;
        // The timer is written last, so a failure on the way leaves no new timer whose service or
        // texts are missing.
        PrivateFile::replace(texts, json);
        PrivateFile::replace(setup_.unitDir + QLatin1Char('/') + unit + QStringLiteral(".service"), service);
        PrivateFile::replace(setup_.unitDir + QLatin1Char('/') + unit + QStringLiteral(".timer"), timer);
    } catch (const SystemError&) {
        return; // not reported, as a refused request is not
    }
    // Needed before the timer is started: the manager may still hold older units of the same name.
    systemctl({QStringLiteral("daemon-reload")});
    systemctl({QStringLiteral("enable"), QStringLiteral("--now"), unit + QStringLiteral(".timer")});
}

// Relies on authorized(), so a class whose authorized() asks problem() must override this one too,
// or the two would call each other without end.
QString NotificationCenter::problem()
{
    if (const QString refused = refusal(); !refused.isEmpty())
        return refused;
    return authorized() ? QString()
                        : L("Masaüstü bildirimleri bu oturumda gösterilemiyor.",
                            "Desktop notifications can't be shown in this session.");
}

// The reverse of the base class: here the answer comes from problem(), which this class overrides.
bool SystemdNotificationCenter::authorized()
{
    return problem().isEmpty();
}

// Checks the paths, then the bus, then systemd, and returns the first thing missing. The slowest
// question, a systemctl call that can take the full timeout, comes last.
QString SystemdNotificationCenter::problem()
{
    if (const QString refused = refusal(); !refused.isEmpty())
        return refused;
    // Running now, or started by the bus on the first notification.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    // A failed bus query yields false or an empty list here, so it counts as no service.
    if (!names || !(names->isServiceRegistered(notifications).value() ||
                    names->activatableServiceNames().value().contains(notifications)))
        return L("Masaüstü bildirimi zamanlanamadı: bu oturumda bildirim hizmeti "
                 "(org.freedesktop.Notifications) yok. Bildirimleri gösteren bir masaüstünde (GNOME, KDE, Xfce) "
                 "oturum aç ya da dunst veya mako gibi bir bildirim programı kur.",
                 "Desktop notifications can't be scheduled: this session has no notification service "
                 "(org.freedesktop.Notifications). Log in to a desktop that shows notifications (GNOME, KDE, Xfce) "
                 "or install a notification program such as dunst or mako.");
    // Changes nothing, but succeeds only if the user manager answers.
    if (!systemctl({QStringLiteral("show-environment")}))
        return L("Masaüstü bildirimi zamanlanamadı: systemd kullanıcı oturumu yanıt vermiyor; hatırlatma bir "
                 "kullanıcı zamanlayıcısıyla kurulur. Bilgisayara grafik oturumla giriş yap ya da \"systemctl "
                 "--user\" komutunun çalıştığı bir oturumda dene.",
                 "Desktop notifications can't be scheduled: the systemd user session doesn't answer, and the "
                 "reminder is set up as a user timer. Log in to a graphical session, or try in a session where "
                 "\"systemctl --user\" works.");
    return {};
}

// Only a failure to open the file fills `unreadable`; broken JSON or a field of the wrong type
// just leaves the defaults.
NotificationRequest SystemdNotificationCenter::readTexts(const QString& path, QString* unreadable)
{
    QFile f(path);
    NotificationRequest r;
    if (!f.open(QIODevice::ReadOnly)) {
        if (unreadable)
            *unreadable = f.errorString();
        return r;
    }
    // At most 65536 bytes are read; a longer file is cut there, no longer parses and gives empty
    // texts.
    const QJsonObject o = QJsonDocument::fromJson(f.read(1 << 16)).object();
    r.identifier = o.value(QStringLiteral("identifier")).toString();
    r.title = o.value(QStringLiteral("title")).toString();
    r.body = o.value(QStringLiteral("body")).toString();
    r.sound = o.value(QStringLiteral("sound")).toBool(true);
    return r;
}

bool SystemdNotificationCenter::show(const NotificationRequest& request, QString* why)
{
    // Fills in the reason and returns false, so each failure below is a single return. The bus's
    // own message is added only when there is one.
    const auto refused = [why](const QString& what, const QDBusError& error) {
        if (why)
            *why = what + (error.isValid() ? QStringLiteral(": ") + error.message() : QString());
        return false;
    };
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return refused(QStringLiteral("no session bus answers"), bus.lastError());
    QDBusInterface service(notifications, QStringLiteral("/org/freedesktop/Notifications"), notifications, bus);
    if (!service.isValid())
        return refused(QStringLiteral("no notification service (") + notifications +
                           QStringLiteral(") answers on the session bus"),
                       service.lastError());
    // One of the two hints is always sent: without suppress-sound the service would be free to
    // play a sound of its own.
    QVariantMap hints;
    if (request.sound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);
    // D-Bus matches arguments by type, hence the explicit uint and int. 0 asks for a new
    // notification instead of replacing one, and -1 leaves the display time to the service.
    const QDBusReply<uint> reply =
        service.call(QStringLiteral("Notify"), QStringLiteral("Korvalo"), uint(0), QStringLiteral("korvalo"),
                     request.title, request.body, QStringList(), hints, int(-1));
    if (!reply.isValid())
        return refused(QStringLiteral("the notification service did not take the notification"), reply.error());
    return true;
}
