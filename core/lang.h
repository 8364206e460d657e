#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

// The interface language: decided once per process (environment, then the stored choice, then the
// system), and the locale-dependent formatting that goes with it.
namespace Lang {

// The stored choice (Prefs::language): "tr" or "en" exactly, else "" for following the system.
QString preference();
// The user's preferred language among the two the application speaks is Turkish.
bool systemIsTR();
// The settled interface language; decided at first use, never changed afterwards.
bool isTR();
// "tr_TR" or "en_US".
QLocale locale();
// The integer grouped by the interface locale (1.200.000 / 1,200,000).
QString num(qint64 value);

// A date pattern in the interface locale; a new one per call, callers keep it.
struct DateFormatter {
    QLocale locale;
    QString pattern;
    QString format(const QDateTime& when) const;
};
DateFormatter dateFormatter(const QString& tr, const QString& en);

// The KORVALO_LANG value as the environment holds it now; absent when unset.
std::optional<QString> environment();

// The decision itself, without process state: the KORVALO_LANG value (absent when unset), the
// stored preference (anything but "tr" or "en" follows the system), and whether the system prefers
// Turkish.
bool decide(const std::optional<QString>& environment, const QString& preference, bool systemIsTR);

// Pins the interface language of this process: what isTR() answers from now on. Tests pin the
// language they check; the application only settles it, by asking isTR() once at its start.
void set(bool tr);

} // namespace Lang

// Turkish or English text of a pair, by the interface language.
QString L(const QString& tr, const QString& en);
QString L(const char* tr, const char* en);

// "1 call", "0 calls", "1,200 calls": the count grouped by Lang::num and the singular or plural noun.
QString enCount(qint64 count, const QString& singular, const QString& plural);
