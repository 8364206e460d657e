#include "core/phonekey.h"

#include "core/text.h"

#include <algorithm>

namespace PhoneKey {

namespace {
const QString mailPrefix = QStringLiteral("mail:");

bool hasAt(QStringView text)
{
    return std::find(text.utf16(), text.utf16() + text.size(), u'@') != text.utf16() + text.size();
}

bool isSeparator(char16_t c)
{
    return c == u',' || c == u';' || c == u'x' || c == u'X' || c == u'#';
}

// The digits of the key of a text that is no e-mail address, written to `out`; their count. One
// pass, nothing allocated: it runs for every number of every card of a duplicate search.
int keyDigits(QStringView text, char16_t (&out)[10])
{
    const char16_t* const p = text.utf16();
    const qsizetype size = text.size();
    // Blanks before the text are no piece of their own.
    qsizetype i = 0;
    while (i < size && QChar::isSpace(p[i]))
        ++i;
    // Only the first non-empty piece before an extension or a second number counts. Of its
    // digits the first six decide which prefix goes, and the key is among the last ten.
    qsizetype count = 0;
    char16_t head[6] = {};
    char16_t tail[16] = {};
    bool inPiece = false;
    for (; i < size; ++i) {
        const char16_t c = p[i];
        if (c >= u'0' && c <= u'9') {
            if (count < 6)
                head[count] = c;
            tail[count & 15] = c;
            ++count;
            inPiece = true;
        } else if (!isSeparator(c)) {
            inPiece = true;
        } else if (inPiece) {
            break;
        }
    }

    // Turkey's "0090", "90" (before ten digits) or trunk "0" (before ten digits) go, and no more
    // than ten digits stay.
    qsizetype from = 0;
    if (count >= 4 && head[0] == u'0' && head[1] == u'0' && head[2] == u'9' && head[3] == u'0')
        from = 4;
    if (count - from == 12 && head[from] == u'9' && head[from + 1] == u'0')
        from += 2;
    if (count - from == 11 && head[from] == u'0')
        from += 1;
    if (count - from > 10)
        from = count - 10;
    int n = 0;
    for (qsizetype at = from; at < count; ++at)
        out[n++] = tail[at & 15];
    return n;
}
} // namespace

bool isMail(const QString& key)
{
    return key.startsWith(mailPrefix);
}

QString make(const QString& raw)
{
    if (hasAt(raw))
        return mailPrefix + Text::lowerIdentity(raw.trimmed());
    char16_t digits[10];
    const int n = keyDigits(raw, digits);
    return QString(reinterpret_cast<const QChar*>(digits), n);
}

std::optional<NumberKey> numberKey(QStringView raw)
{
    if (hasAt(raw))
        return std::nullopt;
    char16_t digits[10];
    NumberKey key;
    key.digits = keyDigits(raw, digits);
    for (int i = 0; i < key.digits; ++i)
        key.value = key.value * 10 + quint64(digits[i] - u'0');
    return key;
}

} // namespace PhoneKey
