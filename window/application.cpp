#include "window/application.h"

#include "contacts/addcontacts.h"
#include "contacts/backupreminder.h"
#include "contacts/contactbackup.h"
#include "contacts/contactcleaner.h"
#include "contacts/contactmerger.h"
#include "contacts/contactsaccess.h"
#include "contacts/duplicates.h"
#include "contacts/restore.h"
#include "core/io/ownfolder.h"
#include "core/lang.h"
#include "core/workers.h"
#include "desktop/contactslink.h"
#include "desktop/desktopactions.h"
#include "engine/people/peoplebuilder.h"
#include "engine/sources/fulldiskaccess.h"
#include "lock/applock.h"
#include "platform/apprelaunch.h"
#include "platform/notificationcenter.h"
#include "platform/secretstore.h"
#include "platform/settingslink.h"
#include "screens/addcontactswindow.h"
#include "state/modelservices.h"
#include "state/offthread.h"
#include "widgets/sheet.h"
#include "widgets/symbols.h"
#include "widgets/theme.h"

#include "version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QMargins>
#include <QProcess>
#include <QSocketNotifier>
#include <QTranslator>
#include <QUrl>

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include <memory>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

// The resources live in a static library: register them from code the program surely links.
// (Outside any namespace: the macro declares its function where it stands.)
static void registerResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(korvalo);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {

// Qt's own texts (the file dialog's buttons and columns, standard context menus) in Turkish, from
// the system's Qt translations; without them those texts stay English.
void translateQt()
{
    if (!Lang::isTR())
        return;
    auto* translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::Turkish, QLocale::Turkey), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

// Qt's own command-line options for a widget application, which QApplication takes off the
// command line itself: accepted here so that they are no mistake, and not listed in the help.
const QStringList qtValueOptions{QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
                                 QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
                                 QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
                                 QStringLiteral("qwindowtitle"),    QStringLiteral("style"),
                                 QStringLiteral("stylesheet"),      QStringLiteral("session"),
                                 QStringLiteral("display"),         QStringLiteral("name"),
                                 QStringLiteral("geometry")};
const QStringList qtFlagOptions{QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
                                QStringLiteral("dograb"), QStringLiteral("sync")};

// Qt's platforms that draw without a display server.
const QStringList headlessPlatforms{
    QStringLiteral("offscreen"), QStringLiteral("minimal"), QStringLiteral("minimalegl"),  QStringLiteral("vnc"),
    QStringLiteral("eglfs"),     QStringLiteral("linuxfb"), QStringLiteral("vkkhrdisplay")};

// Whether a window can open: a display server named in the environment, or a platform that needs
// none ("-platform", else QT_QPA_PLATFORM: names separated by ";", each with ":options").
bool hasDisplay(const QString& platform, const QProcessEnvironment& environment)
{
    for (const QString& name : platform.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (headlessPlatforms.contains(name.section(QLatin1Char(':'), 0, 0).trimmed()))
            return true;
    return !environment.value(QStringLiteral("DISPLAY")).isEmpty() ||
           !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
}

// An option the parser names `name`, as the user wrote it: "-hv" stays "-hv" (the parser reads a
// single dash's word as a long option and names it "hv").
QString typedOption(const QStringList& arguments, const QString& name)
{
    for (const QString& argument : arguments.mid(1)) {
        if (argument == QStringLiteral("--"))
            break;
        const QString option = argument.section(QLatin1Char('='), 0, 0);
        if (option == QStringLiteral("-") + name || option == QStringLiteral("--") + name)
            return option;
    }
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// Whether an X server answers at `display`, asked through the library Qt's own X platform uses
// (loaded here, so that the program does not depend on it where it is missing: then Qt's X
// platform cannot load either).
bool xAnswers(const QString& display)
{
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb)
        return false;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    const auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    bool answers = false;
    if (connect && hasError && disconnect) {
        // A failed connection is an object too, to be ended like any other.
        void* connection = connect(display.toLocal8Bit().constData(), nullptr);
        answers = connection && hasError(connection) == 0;
        if (connection)
            disconnect(connection);
    }
    dlclose(xcb);
    return answers;
}

// Whether a Wayland compositor listens at `display` (a socket's name in XDG_RUNTIME_DIR, or a path).
bool waylandAnswers(const QString& display, const QProcessEnvironment& environment)
{
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (!display.startsWith(QLatin1Char('/')) && runtime.isEmpty())
        return false;
    const QByteArray path =
        QFile::encodeName(display.startsWith(QLatin1Char('/')) ? display : runtime + QLatin1Char('/') + display);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return answers;
}

// Whether Qt's Wayland platform plugin is where Qt looks for its platforms.
bool waylandPlugin()
{
    for (const QString& folder : QCoreApplication::libraryPaths())
        if (!QDir(folder + QStringLiteral("/platforms"))
                 .entryList({QStringLiteral("libqwayland*")}, QDir::Files)
                 .isEmpty())
            return true;
    return false;
}

// The signal handler's way to the event loop: it writes a byte, the loop reads it.
int terminationPipe[2] = {-1, -1};

void terminationAsked(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(terminationPipe[1], &byte, 1);
}

// Room left around the window for the frame the desktop draws: the sides and the title bar.
constexpr QMargins frameAllowance(8, 40, 8, 8);

} // namespace

namespace KorvaloApp {

Invocation invocation(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QCommandLineParser parser;
    // Qt's own options are single-dash words ("-platform offscreen").
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(L("Rehberindeki her kişiyle en son ne zaman konuştuğunu gösterir.",
                                       "Shows when you last talked to each person in your address book."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  L("Bu yardımı gösterir.", "Shows this help."));
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                     L("Sürümü gösterir.", "Shows the version."));
    const QCommandLineOption addContacts(
        QStringLiteral("add-contacts"),
        L("Bir vCard dosyasındaki kişileri, onayından sonra rehbere ekleyen pencereyi açar.",
          "Opens the window that adds the contacts of a vCard file to the address book once you confirm."),
        L("dosya", "file"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(addContacts);
    for (const QString& name : qtValueOptions + qtFlagOptions) {
        QCommandLineOption option(name);
        if (qtValueOptions.contains(name))
            option.setValueName(name);
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    Invocation result;
    const QString noFile = L("--add-contacts bir vCard dosyası ister.", "--add-contacts needs a vCard file.");
    const QString tryHelp = L("Seçenekler için: korvalo --help", "For the options: korvalo --help");
    const auto fail = [&](const QString& what) {
        result.exit = 2;
        result.message = QStringLiteral("korvalo: ") + what + QLatin1Char('\n') + tryHelp + QLatin1Char('\n');
        return result;
    };
    if (!parser.parse(arguments)) {
        if (!parser.unknownOptionNames().isEmpty())
            return fail(L("bilinmeyen seçenek: ", "unknown option: ") +
                        typedOption(arguments, parser.unknownOptionNames().constFirst()));
        if (arguments.constLast() == QStringLiteral("--add-contacts"))
            return fail(noFile);
        return fail(parser.errorText());
    }
    if (parser.isSet(help)) {
        result.exit = 0;
        // The parser's first line names the program as started, or a placeholder before the
        // application object exists; its headings are English (Qt's translations come with the
        // application).
        const QString text = parser.helpText();
        result.message = L("Kullanım: korvalo [seçenekler]", "Usage: korvalo [options]") +
                         text.mid(text.indexOf(QLatin1Char('\n')))
                             .replace(QStringLiteral("\nOptions:\n"), L("\nSeçenekler:\n", "\nOptions:\n"));
        return result;
    }
    if (parser.isSet(version)) {
        result.exit = 0;
        result.message = QStringLiteral("Korvalo ") + QString::fromUtf8(Version::number) + QStringLiteral(" (") +
                         QString::fromUtf8(Version::build) + QStringLiteral(")\n");
        return result;
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(L("beklenmeyen bağımsız değişken: ", "unexpected argument: ") +
                    parser.positionalArguments().constFirst());
    if (parser.isSet(addContacts) && parser.value(addContacts).isEmpty())
        return fail(noFile);
    const QString platform = parser.isSet(QStringLiteral("platform"))
                                 ? parser.value(QStringLiteral("platform"))
                                 : environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    result.platform = platform;
    result.xDisplay = parser.isSet(QStringLiteral("display")) ? parser.value(QStringLiteral("display"))
                                                              : environment.value(QStringLiteral("DISPLAY"));
    // An X display named with -display is one to try, as DISPLAY is: reachDisplay says whether it answers.
    if (!hasDisplay(platform, environment) && result.xDisplay.isEmpty()) {
        result.exit = 1;
        result.message = QStringLiteral("korvalo: ") +
                         L("pencere açılamadı: ekran yok (DISPLAY da WAYLAND_DISPLAY da tanımlı değil); Korvalo'yu bir "
                           "masaüstü oturumunda başlat.",
                           "can't open a window: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                           "start Korvalo in a desktop session.") +
                         QLatin1Char('\n');
    } else if (parser.isSet(addContacts)) {
        result.addContacts = AddContactsWindow::localPath(parser.value(addContacts));
    }
    return result;
}

DisplayReach reachDisplay(const Invocation& asked, const QProcessEnvironment& environment)
{
    const auto isX = [](const QString& name) { return name == QStringLiteral("xcb"); };
    const auto isWayland = [](const QString& name) { return name.startsWith(QLatin1String("wayland")); };
    QStringList names;
    for (const QString& name : asked.platform.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        names.append(name.section(QLatin1Char(':'), 0, 0).trimmed());
    // A platform that needs no display server, or one not known here: Qt's to judge.
    if (std::any_of(names.cbegin(), names.cend(), [&](const QString& n) { return !isX(n) && !isWayland(n); }))
        return {};
    const bool x = names.isEmpty() || std::any_of(names.cbegin(), names.cend(), isX);
    const bool wayland = names.isEmpty() || std::any_of(names.cbegin(), names.cend(), isWayland);
    const QString waylandDisplay = environment.value(QStringLiteral("WAYLAND_DISPLAY"));
    QStringList why;
    if (x && !asked.xDisplay.isEmpty()) {
        if (xAnswers(asked.xDisplay))
            return {};
        why.append(L(QStringLiteral("DISPLAY=") + asked.xDisplay + QStringLiteral(" ekranı yanıt vermiyor"),
                     QStringLiteral("the display DISPLAY=") + asked.xDisplay + QStringLiteral(" does not answer")));
    }
    if (wayland && !waylandDisplay.isEmpty()) {
        if (!waylandAnswers(waylandDisplay, environment))
            why.append(L(QStringLiteral("WAYLAND_DISPLAY=") + waylandDisplay + QStringLiteral(" yanıt vermiyor"),
                         QStringLiteral("WAYLAND_DISPLAY=") + waylandDisplay + QStringLiteral(" does not answer")));
        else if (!waylandPlugin())
            why.append(L("Qt'nin Wayland eklentisi kurulu değil (Debian paketi qt6-wayland)",
                         "Qt's Wayland plugin is not installed (the Debian package qt6-wayland)"));
        else // Qt would try X first where no platform is named.
            return {{}, names.isEmpty() ? QStringLiteral("wayland") : QString()};
    }
    if (why.isEmpty())
        why.append(x ? L("DISPLAY tanımlı değil", "DISPLAY is not set")
                     : L("WAYLAND_DISPLAY tanımlı değil", "WAYLAND_DISPLAY is not set"));
    return {QStringLiteral("korvalo: ") + L("pencere açılamadı: ", "can't open a window: ") +
                why.join(QStringLiteral("; ")) +
                L("; Korvalo'yu bir masaüstü oturumunda başlat.", "; start Korvalo in a desktop session.") +
                QLatin1Char('\n'),
            {}};
}

WindowFit fitWindow(QSize wanted, QSize minimum, const QRect& available)
{
    const QSize room = available.size().shrunkBy(frameAllowance);
    if (wanted.width() <= room.width() && wanted.height() <= room.height())
        return {wanted, minimum, false};
    return {wanted.boundedTo(room), minimum.boundedTo(room), true};
}

void showFitted(QMainWindow& window, const QRect& available)
{
    const WindowFit fit = fitWindow(window.size(), window.minimumSizeHint(), available);
    if (QWidget* content = window.centralWidget()) {
        // The toolbar and the margins around the content keep their size; the content gives way.
        const QSize around = window.minimumSizeHint() - content->minimumSize();
        content->setMinimumSize(content->minimumSize().boundedTo(fit.minimum - around));
    }
    window.resize(fit.size);
    if (fit.maximized)
        window.showMaximized();
    else
        window.show();
}

QIcon icon()
{
    registerResources();
    QIcon result;
    for (int size : {48, 128, 256})
        result.addFile(QStringLiteral(":/korvalo/korvalo-%1.png").arg(size), QSize(size, size));
    return result;
}

namespace {

// The desktop's notification centre: one for the process, held with its queue by the process's
// owner of background work.
NotificationCenter& desktopNotifications()
{
    return Workers::current().part<SystemdNotificationCenter>();
}

// Opens a sheet over `parent` and calls `closed` once it has gone.
void presentUntilClosed(QDialog* sheet, std::function<void()> closed)
{
    QObject::connect(sheet, &QObject::destroyed, [closed = std::move(closed)] { closed(); });
    Sheet::present(sheet);
}

} // namespace

AppServices services()
{
    AppServices s;
    s.contactsAccess = [] { return ContactsAccess::access(); };
    s.recordAccess = [] { return FullDiskAccess::granted(); };
    s.notifications = &desktopNotifications();
    s.quit = [] { QCoreApplication::quit(); };
    const auto contactsStatus = [access = s.contactsAccess] { return access().status; };
    const auto reveal = [](const QString& path, DesktopActions::Answer answered) {
        DesktopActions::reveal(path, std::move(answered));
    };

    s.model = ModelServices::real(s.recordAccess, contactsStatus);

    DeleteSheet::Services& deletion = s.deleteSheet;
    deletion.access = s.contactsAccess;
    deletion.fetchCards = [](const QStringList& ids) { return ContactCleaner::fetchCards(ids); };
    deletion.protectedKeys = [] { return ContactCleaner::protectedKeys(); };
    deletion.backupAndDelete = [](const DeletePlan& plan) { return ContactCleaner::backupAndDelete(plan); };
    deletion.reveal = reveal;
    deletion.backupFolder = [] { return ContactCleaner::backupDir(); };

    s.people.chooseExportFile = &PeopleScreen::askExportFile;
    s.people.writeExport = [](const QString& path, const QList<Person>& people) {
        PeopleBuilder::writeCsv(path, people);
    };
    s.people.detail.contactsLinkOpens = [] { return ContactsLink::handlerExists(); };
    s.people.detail.openContactsLink = [](const QUrl& link) { ContactsLink::open(link); };
    s.people.deleteSheet = [deletion](Model& model, const QList<Person>& people, QWidget* parent,
                                      std::function<void()> closed) {
        presentUntilClosed(new DeleteSheet(model, people, deletion, parent), std::move(closed));
    };

    MergeSheet::Services& merge = s.mergeSheet;
    merge.access = s.contactsAccess;
    merge.fetchCards = [](const QStringList& ids) { return ContactMerger::fetchCards(ids); };
    merge.backupAndMerge = [](const MergePlan& plan) { return ContactMerger::backupAndMerge(plan); };
    merge.reveal = reveal;
    merge.backupFolder = [] { return ContactCleaner::backupDir(); };

    s.duplicates.access = s.contactsAccess;
    s.duplicates.requestAccess = [] { return ContactsAccess::requestAccess(); };
    s.duplicates.mergeSheet = [merge](Model& model, const DuplicateGroup& group, QWidget* parent,
                                      std::function<void()> closed) {
        presentUntilClosed(new MergeSheet(model, group, merge, parent), std::move(closed));
    };

    RestoreSheet::Services& restore = s.restoreSheet;
    restore.read = [](const QString& path) { return Restore::read(path); };
    restore.writeTemp = [](const QList<Contact>& cards, const QString& name) {
        return Restore::writeTemp(cards, name);
    };
    restore.open = [](const QString& path) {
        // Our own add-contacts window, whichever program the desktop gives vCard files to.
        return QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                       {QStringLiteral("--add-contacts"), path});
    };

    s.addContacts.read = [](const QString& path, const std::atomic<bool>& cancel) {
        return AddContacts::read(path, &cancel);
    };
    s.addContacts.held = [] { return Restore::held(); };
    s.addContacts.add = [](QList<Contact> cards, const std::atomic<bool>& cancel) {
        return AddContacts::add(std::move(cards), &cancel);
    };

    BackupsScreen::Services& backups = s.backups;
    NotificationCenter* center = s.notifications;
    backups.contactsAccess = contactsStatus;
    backups.requestContactsAccess = [] { return ContactsAccess::requestAccess(); };
    backups.fetchAll = [] { return ContactBackup::fetchAll(); };
    backups.write = [](const QList<Contact>& cards, Date now) { return ContactBackup::write(cards, now); };
    backups.reschedule = [center](const QList<BackupFile>& files, Date now) {
        BackupReminder::rescheduleFrom(files, *center, now);
    };
    backups.requestNotifications = [center] { return BackupReminder::requestPermission(*center); };
    backups.notificationRefusal = [center] { return center->problem(); };
    backups.deletedFiles = [] { return Restore::deletedFiles(); };
    backups.reveal = reveal;
    backups.moveToTrash = [](const QString& path) { return QFile::moveToTrash(path); };
    backups.restore = [restore](QWidget* parent, Model& model, const BackupFile& file) {
        Sheet::present(new RestoreSheet(model, file, restore, parent));
    };

    GeneralSettings::Services& general = s.settings.general;
    general.relaunch = [] { return AppRelaunch::now(); };
    general.reveal = reveal;
    general.openFolder = [](const QString& path) {
        OwnFolder::makePath(path); // a failure shows as the opener's own complaint
        return DesktopActions::open(QUrl::fromLocalFile(path));
    };

    PermissionSettings::Services& permissions = s.settings.permissions;
    permissions.unreadableRecordFiles = [] { return FullDiskAccess::unreadableFiles(); };
    permissions.recordAccess = s.recordAccess;
    permissions.contacts = contactsStatus;
    // The question the reminder switch asks, asked off the window's thread.
    permissions.notificationService = [center](QObject* context, std::function<void(const QString&)> answer) {
        OffThread::run(
            context, [center] { return center->problem(); }, [answer](const QString& p) { answer(p); });
    };
    permissions.notificationSettingsAvailable = [] {
        return SettingsLink::available(SettingsLink::Page::notifications);
    };
    permissions.openNotificationSettings = [] { SettingsLink::open(SettingsLink::Page::notifications); };

    UpdateSettings::Services& updates = s.settings.updates;
    updates.open = [](const QUrl& url) { return DesktopActions::open(url); };
    updates.pageTR = QString::fromUtf8(Version::downloadPageTR);
    updates.pageEN = QString::fromUtf8(Version::downloadPageEN);
    updates.now = [] {
        using namespace std::chrono;
        return duration<double>(system_clock::now().time_since_epoch()).count();
    };

    s.settings.security.now = [] { return AppLock::currentTime(); };

    s.sources.chooseTelegramExport = &SourceCard::chooseTelegramExport;
    s.sources.settingsPageAvailable = [](SettingsLink::Page page) { return SettingsLink::available(page); };
    s.sources.openSettingsPage = [](SettingsLink::Page page) { SettingsLink::open(page); };

    s.about.open = [](const QUrl& url) { return DesktopActions::open(url); };
    return s;
}

void catchTermination()
{
    if (terminationPipe[0] >= 0)
        return;
    if (::pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = terminationAsked;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

void closeOnTermination(QWidget& window)
{
    catchTermination();
    if (terminationPipe[0] < 0)
        return;
    // A request caught before the window was made is still in the pipe: it closes the window as
    // soon as the event loop turns.
    auto* notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte = 0;
        while (::read(terminationPipe[0], &byte, 1) > 0) {
        }
        window.close();
    });
}

void setUp()
{
    // Decided once, before any text is made, so that every window and thread of the run agrees.
    Lang::isTR();
    QApplication::setApplicationName(QStringLiteral("Korvalo"));
    QApplication::setOrganizationName(QStringLiteral("Korvalo"));
    QApplication::setApplicationVersion(QString::fromUtf8(Version::number));
    QApplication::setApplicationDisplayName(QStringLiteral("Korvalo"));
    QGuiApplication::setDesktopFileName(QStringLiteral("korvalo"));
    QApplication::setWindowIcon(icon());
    translateQt();
    Symbols::ensureFont();
    Theme::install();
    AppLock::setStorage(std::make_unique<SecretServiceLockStorage>());
}

} // namespace KorvaloApp
