#include "core/prefs.h"

#include "core/lang.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QUuid>

#include <sys/stat.h>

#include <cmath>
#include <memory>

namespace Prefs {

namespace {

// The settings file: the application's own name in the folder where QSettings keeps a user's
// files, whatever the process calls itself. The folder is asked of a store under a name that
// nothing uses: a store reads every file it would look in as it is made, and the real one may be
// something that blocks.
const QString& settingsFile()
{
    static const QString path = []() -> QString {
        const QString probeName = QStringLiteral("Korvalo-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString probe =
            QSettings(QSettings::NativeFormat, QSettings::UserScope, probeName, QStringLiteral("Korvalo")).fileName();
        const qsizetype folder = probe.lastIndexOf(probeName);
        return probe.left(folder) + QStringLiteral("Korvalo") + probe.mid(folder + probeName.size());
    }();
    return path;
}

// QSettings opens its file blocking and reads it to the end: a named pipe in the file's place
// would stall the start for good, a device never end. Only a regular file (through links) is
// read; a folder is refused as well, and said the same way, rather than read as empty.
bool refused()
{
    struct stat st {};
    if (::stat(QFile::encodeName(settingsFile()).constData(), &st) != 0)
        return false;
    return !S_ISREG(st.st_mode);
}

// That file only: no store of another name is looked in as well.
std::unique_ptr<QSettings> open()
{
    return std::make_unique<QSettings>(settingsFile(), QSettings::NativeFormat);
}

// One store per thread for reading, kept: opening one costs far more than reading from it, and the
// stores of a process share what was read and written, so a value set through another store is
// seen at once. None while the file is refused.
QSettings* reader()
{
    thread_local std::unique_ptr<QSettings> settings;
    if (!settings) {
        if (refused())
            return nullptr;
        settings = open();
    }
    return settings.get();
}

// The stored value as the setting's type; none when it is not one. The files hold text, so a
// number or a truth value may come back as its text.
template <typename T> std::optional<T> typed(const QVariant& stored);

template <> std::optional<QString> typed(const QVariant& stored)
{
    if (stored.typeId() != QMetaType::QString)
        return std::nullopt;
    return stored.toString();
}

template <> std::optional<int> typed(const QVariant& stored)
{
    bool ok = false;
    const int value = stored.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

template <> std::optional<double> typed(const QVariant& stored)
{
    bool ok = false;
    const double value = stored.toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

template <> std::optional<bool> typed(const QVariant& stored)
{
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    const QString text = stored.typeId() == QMetaType::QString ? stored.toString() : QString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

template <typename T> bool valid(const Setting<T>& setting, const T& value)
{
    if (value == setting.fallback || setting.choices.contains(value))
        return true;
    if (!setting.choices.isEmpty())
        return false;
    if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
        return value >= setting.least && value <= setting.most;
    return true;
}

// The one text of a failed write, with the settings file; `damaged` when the file could not be
// read, which also keeps it from being written over.
QString unsaved(const QString& path, bool damaged)
{
    return damaged
               ? L(QStringLiteral("Ayar kaydedilemedi: ") + path + QStringLiteral(" dosyası okunamıyor."),
                   QStringLiteral("The setting could not be saved: ") + path + QStringLiteral(" can't be read."))
               : L(QStringLiteral("Ayar kaydedilemedi: ") + path + QStringLiteral(" dosyasına yazılamıyor."),
                   QStringLiteral("The setting could not be saved: ") + path + QStringLiteral(" can't be written."));
}

std::optional<QString> failure(const QSettings& settings)
{
    if (settings.status() == QSettings::NoError)
        return std::nullopt;
    return unsaved(settings.fileName(), settings.status() == QSettings::FormatError);
}

// Changes one key (removes it for no value) and writes the store out. A file that cannot be
// written is found before anything changes; a write that fails all the same (a full disk) puts the
// old value back, so that the process does not go on with a value the file lacks.
std::optional<QString> change(const QString& key, const std::optional<QVariant>& value)
{
    if (refused())
        return L(QStringLiteral("Ayar kaydedilemedi: ") + settingsFile() + QStringLiteral(" düzenli bir dosya değil."),
                 QStringLiteral("The setting could not be saved: ") + settingsFile() +
                     QStringLiteral(" is not a regular file."));
    const auto settings = open();
    if (auto failed = failure(*settings))
        return failed;
    if (!settings->isWritable())
        return unsaved(settings->fileName(), false);
    const QVariant before = settings->value(key);
    if (value)
        settings->setValue(key, *value);
    else
        settings->remove(key);
    settings->sync();
    auto failed = failure(*settings);
    if (failed) {
        if (before.isValid())
            settings->setValue(key, before);
        else
            settings->remove(key);
    } else {
        Q_EMIT notifier().changed(key);
    }
    return failed;
}

} // namespace

template <typename T> T read(const Setting<T>& setting)
{
    const QSettings* settings = reader();
    if (!settings)
        return setting.fallback;
    const std::optional<T> value = typed<T>(settings->value(setting.key));
    return value && valid(setting, *value) ? *value : setting.fallback;
}

template <typename T> std::optional<QString> write(const Setting<T>& setting, const std::type_identity_t<T>& value)
{
    Q_ASSERT_X(valid(setting, value), "Prefs::write", qPrintable(setting.key));
    return change(setting.key, QVariant::fromValue(value));
}

template <typename T> std::optional<QString> remove(const Setting<T>& setting)
{
    return change(setting.key, std::nullopt);
}

QString filePath()
{
    return settingsFile();
}

std::optional<QString> problem()
{
    if (!refused())
        return std::nullopt;
    return L(QStringLiteral("Ayarlar dosyası ") + settingsFile() +
                 QStringLiteral(" düzenli bir dosya değil; okunmadı, varsayılan ayarlar kullanılıyor."),
             QStringLiteral("The settings file ") + settingsFile() +
                 QStringLiteral(" is not a regular file, so it was not read: the default settings apply."));
}

Notifier& notifier()
{
    static Notifier* const one = [] {
        auto* n = new Notifier;
        // Whichever thread asks first, it belongs to the application's; never deleted, so that a
        // write late in the process still finds it.
        if (const QCoreApplication* app = QCoreApplication::instance())
            n->moveToThread(app->thread());
        return n;
    }();
    return *one;
}

template QString read(const Setting<QString>&);
template int read(const Setting<int>&);
template double read(const Setting<double>&);
template bool read(const Setting<bool>&);
template std::optional<QString> write(const Setting<QString>&, const QString&);
template std::optional<QString> write(const Setting<int>&, const int&);
template std::optional<QString> write(const Setting<double>&, const double&);
template std::optional<QString> write(const Setting<bool>&, const bool&);
template std::optional<QString> remove(const Setting<bool>&);

} // namespace Prefs
