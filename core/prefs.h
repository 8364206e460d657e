#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <limits>
#include <optional>
#include <type_traits>

// The user's stored settings: the table of every setting, and the one way each is read and
// written. A stored value of the wrong type, or one the table does not allow, reads as the
// setting's default, for every caller alike; nothing registers defaults in the store. The keys and
// the stored formats never change between versions: they are how existing settings are found.
namespace Prefs {

// One stored setting: its key, the default (read while nothing valid is stored) and what is valid
// besides the default: only the `choices` when there are any, else for a number anything from
// `least` to `most`, else any value of the type.
template <typename T> struct Setting {
    QString key;
    T fallback;
    QList<T> choices = {};
    T least = std::numeric_limits<T>::lowest();
    T most = std::numeric_limits<T>::max();
};

constexpr int anyCount = std::numeric_limits<int>::max();

// clang-format off
//                                             key                                          default  valid besides it
// The accepted terms version; empty until the terms are accepted.
inline const Setting<QString> termsVersion     {QStringLiteral("termsAcceptedVersion"),     {}};
// When the terms were accepted, ISO 8601 in UTC; written, never read.
inline const Setting<QString> termsDate        {QStringLiteral("termsAcceptedAt"),          {}};
// The interface language: "tr" or "en"; anything else follows the system.
inline const Setting<QString> language         {QStringLiteral("appLanguage"),              {},      {QStringLiteral("tr"), QStringLiteral("en")}};
// "light" or "dark" force the appearance; anything else follows the system.
inline const Setting<QString> appearance       {QStringLiteral("appAppearance"),            {},      {QStringLiteral("light"), QStringLiteral("dark")}};
// The years without contact after which a contact is a cleanup candidate.
inline const Setting<int>     candidateYears   {QStringLiteral("candidateYears"),           2,       {1, 2, 3, 5}};
// The contacts-backup reminder interval in days; 0 = off.
inline const Setting<int>     reminderDays     {QStringLiteral("backupReminderDays"),       30,      {}, 0, anyCount};
// Also remind of the contacts backup by a desktop notification.
inline const Setting<bool>    systemNotification{QStringLiteral("backupSystemNotification"), false};
// Minutes in the background after which the application locks; 0 = only at launch.
inline const Setting<int>     autoLockMinutes  {QStringLiteral("autoLockMinutes"),          0,       {}, 0, anyCount};
// How often, in days, to suggest a look at the download page; 0 = off.
inline const Setting<int>     updateReminderDays{QStringLiteral("updateReminderDays"),      0,       {}, 0, anyCount};
// Seconds since 1970 when the download page was last looked at; 0 = never.
inline const Setting<double>  updateCheckedAt  {QStringLiteral("updateCheckedAt"),          0.0,     {}, 0.0};
// Whether a lock record was stored in the desktop's keyring and not removed since.
inline const Setting<bool>    lockRecordStored {QStringLiteral("lockRecordStored"),         false};
// clang-format on

// The value of a setting, read from the store on every call (a change takes effect at the next
// reading, whichever thread or store made it).
template <typename T> T read(const Setting<T>& setting);

// Stores a value and writes the store out at once. Returns nothing when the value is on disk,
// else the message for the user ("The setting could not be saved: …" with the settings file);
// then the setting keeps the value it had. `value` must be valid for the setting.
template <typename T>
[[nodiscard]] std::optional<QString> write(const Setting<T>& setting, const std::type_identity_t<T>& value);
// Removes the setting from the store (it reads as its default), with the same answer as write().
template <typename T> [[nodiscard]] std::optional<QString> remove(const Setting<T>& setting);

// The settings file.
QString filePath();
// Why the settings file is not used, when it is not: something other than a regular file (a named
// pipe, a device, a folder) is in its place. Nothing opens it then: every setting reads as its default and
// every write answers that it could not be saved.
std::optional<QString> problem();

// Says that a setting was stored: write() and remove() emit `changed` with its key once each time
// they store one, on the thread that called them, so a receiver on another thread (the model, on
// the main one) hears of it on its own, queued. Whoever draws from a setting listens here, taking
// the keys it shows, rather than each writer saying so.
class Notifier : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
  Q_SIGNALS:
    void changed(const QString& key);
};
// The one notifier of the process.
Notifier& notifier();

} // namespace Prefs
