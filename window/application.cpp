#include "window/application.h"

#include "core/lang.h"
#include "lock/applock.h"
#include "platform/secretstore.h"
#include "widgets/symbols.h"
#include "widgets/theme.h"

#include "version.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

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

} // namespace

namespace KorvaloApp {

QIcon icon()
{
    registerResources();
    QIcon result;
    for (int size : {48, 128, 256})
        result.addFile(QStringLiteral(":/korvalo/korvalo-%1.png").arg(size), QSize(size, size));
    return result;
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
