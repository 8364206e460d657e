#include "core/lang.h"

#include "core/prefs.h"

#include <QProcessEnvironment>

#include <atomic>

namespace Lang {
namespace {

std::atomic<int> forced{-1};

const QLocale& localeFor(bool tr)
{
    static const QLocale turkish(QStringLiteral("tr_TR"));
    static const QLocale english(QStringLiteral("en_US"));
    return tr ? turkish : english;
}

} // namespace

std::optional<QString> environment()
{
    const auto env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("KORVALO_LANG")))
        return std::nullopt;
    return env.value(QStringLiteral("KORVALO_LANG"));
}

QString preference()
{
    return Prefs::read(Prefs::language);
}

bool systemIsTR()
{
    // The first of the user's languages that the application speaks wins; none means English.
    for (const QString& lang : QLocale::system().uiLanguages()) {
        if (lang.startsWith(QLatin1String("tr")))
            return true;
        if (lang.startsWith(QLatin1String("en")))
            return false;
    }
    return false;
}

namespace {

// Whether a language code asks for Turkish: "tr" yes, "en" no, anything else decides nothing.
std::optional<bool> asksForTurkish(const QString& code)
{
    if (code == QLatin1String("tr"))
        return true;
    if (code == QLatin1String("en"))
        return false;
    return std::nullopt;
}

bool decideForProcess()
{
    const std::optional<QString> env = environment();
    // A language the environment names decides alone: the settings file is not even opened.
    if (env)
        if (const auto tr = asksForTurkish(env->toLower()))
            return *tr;
    return decide(env, preference(), systemIsTR());
}

} // namespace

bool decide(const std::optional<QString>& environment, const QString& pref, bool systemTR)
{
    if (environment)
        if (const auto tr = asksForTurkish(environment->toLower()))
            return *tr;
    return asksForTurkish(pref).value_or(systemTR);
}

bool isTR()
{
    const int f = forced.load(std::memory_order_relaxed);
    if (f >= 0)
        return f == 1;
    static const bool settled = decideForProcess(); // thread-safe once
    return settled;
}

void set(bool tr)
{
    forced.store(tr ? 1 : 0);
}

QLocale locale()
{
    return localeFor(isTR());
}

QString num(qint64 value)
{
    const QString text = localeFor(isTR()).toString(value);
    return text.isEmpty() ? QString::number(value) : text;
}

QString DateFormatter::format(const QDateTime& when) const
{
    return locale.toString(when, pattern);
}

namespace {

// The patterns are written as the platform's date formats are (Unicode's): there "a" is the
// morning or afternoon mark as the locale writes it, "AM" and "PM" in English. Qt's "a" is the
// lower-case one; its "AP" the upper-case.
QString qtPattern(const QString& pattern)
{
    QString out;
    out.reserve(pattern.size() + 2);
    bool quoted = false;
    for (QChar c : pattern) {
        if (c == u'\'')
            quoted = !quoted;
        if (c == u'a' && !quoted)
            out += QStringLiteral("AP");
        else
            out += c;
    }
    return out;
}

} // namespace

DateFormatter dateFormatter(const QString& tr, const QString& en)
{
    const bool t = isTR();
    return DateFormatter{localeFor(t), qtPattern(t ? tr : en)};
}

} // namespace Lang

QString L(const QString& tr, const QString& en)
{
    return Lang::isTR() ? tr : en;
}

QString L(const char* tr, const char* en)
{
    return QString::fromUtf8(Lang::isTR() ? tr : en);
}

QString enCount(qint64 count, const QString& singular, const QString& plural)
{
    return Lang::num(count) + QLatin1Char(' ') + (count == 1 ? singular : plural);
}
