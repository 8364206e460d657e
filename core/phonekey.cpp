#include "core/phonekey.h"

#include "core/text.h"

namespace PhoneKey {

namespace {
const QString mailPrefix = QStringLiteral("mail:");
}

bool isMail(const QString& key)
{
    return key.startsWith(mailPrefix);
}

QString make(const QString& raw)
{
    const QString trimmed = raw.trimmed();
    if (trimmed.contains(QLatin1Char('@')))
        return mailPrefix + Text::lowerIdentity(trimmed);

    // Only the first non-empty piece before an extension or a second number counts.
    QStringView kept = trimmed;
    qsizetype start = 0;
    const auto isSeparator = [](QChar c) { return c == u',' || c == u';' || c == u'x' || c == u'X' || c == u'#'; };
    for (qsizetype i = 0; i <= trimmed.size(); ++i) {
        if (i == trimmed.size() || isSeparator(trimmed[i])) {
            if (i > start) {
                kept = QStringView(trimmed).mid(start, i - start);
                break;
            }
            start = i + 1;
        }
    }

    QString digits;
    digits.reserve(kept.size());
    for (QChar c : kept)
        if (c >= u'0' && c <= u'9')
            digits.append(c);

    if (digits.startsWith(QLatin1String("0090")))
        digits.remove(0, 4);
    if (digits.size() == 12 && digits.startsWith(QLatin1String("90")))
        digits.remove(0, 2);
    if (digits.size() == 11 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    if (digits.size() > 10)
        digits = digits.right(10);
    return digits;
}

} // namespace PhoneKey
