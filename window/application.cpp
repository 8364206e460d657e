#include "window/application.h"

#include "core/lang.h"
#include "desktop/contactslink.h"
#include "desktop/desktopactions.h"
#include "engine/sources/fulldiskaccess.h"
#include "lock/applock.h"
#include "platform/apprelaunch.h"
#include "platform/notificationcenter.h"
#include "platform/secretstore.h"
#include "platform/settingslink.h"
#include "screens/addcontactswindow.h"
#include "widgets/symbols.h"
#include "widgets/theme.h"

#include "version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QMargins>
#include <QTranslator>
#include <QUrl>

#include <chrono>

#include <memory>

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
        if (!parser.unknownOptionNames().isEmpty()) {
            const QString name = parser.unknownOptionNames().constFirst();
            return fail(L("bilinmeyen seçenek: ", "unknown option: ") +
                        QString(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
        }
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
    if (!hasDisplay(platform, environment)) {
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

AppServices services()
{
    AppServices s;
    s.personDetail.contactsLinkOpens = [] { return ContactsLink::handlerExists(); };

    GeneralSettings::Services& general = s.settings.general;
    general.relaunch = [] { return AppRelaunch::now(); };
    general.reveal = [](const QString& path) { DesktopActions::reveal(path); };
    general.openFolder = [](const QString& path) { DesktopActions::open(QUrl::fromLocalFile(path)); };

    PermissionSettings::Services& permissions = s.settings.permissions;
    permissions.unreadableRecordFiles = [] { return FullDiskAccess::unreadableFiles(); };
    permissions.recordAccess = [] { return FullDiskAccess::granted(); };
    permissions.contacts = [] { return ContactStore::authorizationStatus(); };
    permissions.notificationService = [](QObject* context, std::function<void(bool)> answer) {
        SystemdNotificationCenter::askService(context, std::move(answer));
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
    return s;
}

void setUp()
{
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
