#include "platform/vcard.h"

#include "core/io/filestream.h"
#include "core/lang.h"
#include "platform/contactformatter.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// ---- labels and vCard types ------------------------------------------------------------------

// The system labels that vCard writes as TYPE parameters; every other label goes into an
// "itemN." group with X-ABLabel.
struct TypeLabel {
    const char* label;
    const char* type;
    const char* fax; // the second type of a fax label
};
const TypeLabel kPhoneLabels[] = {
    {"_$!<Mobile>!$_", "CELL", nullptr}, {"iPhone", "IPHONE", nullptr},        {"_$!<Home>!$_", "HOME", nullptr},
    {"_$!<Work>!$_", "WORK", nullptr},   {"_$!<Main>!$_", "MAIN", nullptr},    {"_$!<HomeFAX>!$_", "HOME", "FAX"},
    {"_$!<WorkFAX>!$_", "WORK", "FAX"},  {"_$!<OtherFAX>!$_", "OTHER", "FAX"}, {"_$!<Pager>!$_", "PAGER", nullptr},
    {"_$!<Other>!$_", "OTHER", nullptr},
};
const TypeLabel kPlaceLabels[] = {
    {"_$!<Home>!$_", "HOME", nullptr}, {"_$!<Work>!$_", "WORK", nullptr}, {"_$!<Other>!$_", "OTHER", nullptr}};
// vCard 4.0 RELATED types.
const TypeLabel kRelationLabels[] = {{"_$!<Spouse>!$_", "SPOUSE", nullptr},     {"_$!<Child>!$_", "CHILD", nullptr},
                                     {"_$!<Parent>!$_", "PARENT", nullptr},     {"_$!<Sibling>!$_", "SIBLING", nullptr},
                                     {"_$!<Friend>!$_", "FRIEND", nullptr},     {"_$!<Assistant>!$_", "AGENT", nullptr},
                                     {"_$!<Partner>!$_", "SWEETHEART", nullptr}};

enum class LabelKind { phone, place, relation, none };

// Instant-message services and their URI schemes.
struct Service {
    const char* scheme;
    const char* name;
};
const Service kServices[] = {{"aim", "AIM"},           {"xmpp", "Jabber"}, {"msnim", "MSN"},        {"ymsgr", "Yahoo"},
                             {"skype", "Skype"},       {"qq", "QQ"},       {"gtalk", "GoogleTalk"}, {"icq", "ICQ"},
                             {"facebook", "Facebook"}, {"gg", "GaduGadu"}};
// The old one-property-per-service forms of other address books.
const Service kServiceProperties[] = {{"X-AIM", "AIM"},
                                      {"X-JABBER", "Jabber"},
                                      {"X-MSN", "MSN"},
                                      {"X-YAHOO", "Yahoo"},
                                      {"X-SKYPE", "Skype"},
                                      {"X-SKYPE-USERNAME", "Skype"},
                                      {"X-QQ", "QQ"},
                                      {"X-ICQ", "ICQ"},
                                      {"X-GOOGLE-TALK", "GoogleTalk"},
                                      {"X-GADUGADU", "GaduGadu"}};
const char kAppleScheme[] = "x-apple";
// The year the Mac writes into a date whose year is unknown, marked by X-APPLE-OMIT-YEAR.
constexpr int kOmittedYear = 1604;

const TypeLabel* typesOf(LabelKind kind, const QString& label)
{
    const auto find = [&](const auto& table) -> const TypeLabel* {
        for (const TypeLabel& t : table)
            if (label == QLatin1String(t.label))
                return &t;
        return nullptr;
    };
    switch (kind) {
    case LabelKind::phone: return find(kPhoneLabels);
    case LabelKind::place: return find(kPlaceLabels);
    case LabelKind::relation:
    case LabelKind::none: break;
    }
    return nullptr;
}

// ---- writing -----------------------------------------------------------------------------------

// Control characters are no part of a name, a number or a note: NUL and the rest of C0, DEL and
// C1 are dropped, a tab becomes a blank, and so does a line feed unless the property's text may
// break into lines (`lineFeeds`: a note, an address).
void dropControls(QString& text, bool lineFeeds)
{
    // A surrogate without its pair (a character set's decoder can leave one) is no character
    // either: it would be written as a replacement character and read back otherwise.
    const auto isControl = [](char16_t u) { return u < 0x20 || (u >= 0x7f && u <= 0x9f) || QChar::isSurrogate(u); };
    if (std::none_of(text.cbegin(), text.cend(), [&](QChar c) { return isControl(c.unicode()); }))
        return;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out += text[i];
            out += text[++i];
        } else if (u == '\t' || (u == '\n' && !lineFeeds)) {
            out += QLatin1Char(' ');
        } else if (!isControl(u) || u == '\n') {
            out += text[i];
        }
    }
    text = std::move(out);
}

// Text as a card keeps it: line breaks made line feeds (or blanks), control characters dropped.
QString cleaned(QString text, bool lineFeeds)
{
    if (text.contains(QLatin1Char('\r'))) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    dropControls(text, lineFeeds);
    return text;
}

bool isContinuationByte(char b)
{
    return (uchar(b) & 0xC0) == 0x80;
}

// Backslash, comma, semicolon and line breaks escaped, as a vCard 3.0 text value; control
// characters are dropped and line breaks kept only where a text may break, as the reader does.
void appendEscaped(QByteArray& out, const QString& text, bool lineFeeds = false)
{
    const QByteArray utf8 = cleaned(text, lineFeeds).toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char b = utf8[i];
        switch (b) {
        case '\\': out += "\\\\"; break;
        case ',': out += "\\,"; break;
        case ';': out += "\\;"; break;
        case '\n': out += "\\n"; break;
        case '\r':
            out += "\\n";
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
            break;
        default: out += b;
        }
    }
}

QByteArray escaped(const QString& text, bool lineFeeds = false)
{
    QByteArray out;
    appendEscaped(out, text, lineFeeds);
    return out;
}

// A parameter value, quoted when it holds a character with a meaning in the line or begins or ends
// with a blank (which a reader takes for space around the parameter); inside quotes, a quote, a
// caret and a line break are written with RFC 6868's caret escapes.
QByteArray paramValue(const QString& value)
{
    // RFC 6868 gives a parameter value its own way of writing a line break.
    const QByteArray utf8 = cleaned(value, true).toUtf8();
    bool quote = !utf8.isEmpty() && (utf8.front() == ' ' || utf8.back() == ' ');
    for (const char b : utf8)
        quote = quote || b == ';' || b == ':' || b == ',' || b == '"' || b == '^' || uchar(b) < 0x20 || b == 0x7f;
    if (!quote)
        return utf8;
    QByteArray out = "\"";
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char b = utf8[i];
        if (b == '"')
            out += "^'";
        else if (b == '^')
            out += "^^";
        else if (b == '\n')
            out += "^n";
        else if (b == '\r') {
            out += "^n";
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
        } else
            out += b;
    }
    return out + '"';
}

bool blank(const QString& text)
{
    return cleaned(text, true).isEmpty();
}

QByteArray dateText(const DateParts& d)
{
    return QByteArray::number(d.year.value_or(kOmittedYear)).rightJustified(4, '0') + '-' +
           QByteArray::number(d.month).rightJustified(2, '0') + '-' + QByteArray::number(d.day).rightJustified(2, '0');
}

QByteArray omittedYear(const DateParts& d)
{
    return d.year ? QByteArray() : ";X-APPLE-OMIT-YEAR=" + QByteArray::number(kOmittedYear);
}

QByteArray imageType(const QByteArray& image)
{
    if (image.startsWith("\x89PNG"))
        return "PNG";
    if (image.startsWith("GIF8"))
        return "GIF";
    return "JPEG";
}

class Writer {
  public:
    QByteArray out;

    // One logical line, folded so that no line is longer than 75 octets and no UTF-8 sequence
    // is split; a continuation line begins with one space.
    void line(const QByteArray& text)
    {
        qsizetype pos = 0;
        bool first = true;
        do {
            qsizetype end = std::min(text.size(), pos + (first ? 75 : 74));
            while (end < text.size() && end > pos + 1 && isContinuationByte(text[end]))
                --end;
            if (!first)
                out += ' ';
            out.append(text.sliced(pos, end - pos));
            out += "\r\n";
            pos = end;
            first = false;
        } while (pos < text.size());
    }

    // A labelled entry: the label as TYPE parameters when vCard has types for it, else in the
    // entry's own group with X-ABLabel; `extras` are further properties of that group.
    void entry(const char* name, const QString& label, LabelKind kind, QByteArrayView extraTypes, bool preferred,
               QByteArrayView params, QByteArrayView value, const QList<std::pair<const char*, QString>>& extras = {})
    {
        const TypeLabel* types = typesOf(kind, label);
        const bool custom = !label.isEmpty() && !types;
        QByteArray group;
        if (custom || !extras.isEmpty())
            group = "item" + QByteArray::number(++item_) + '.';
        QByteArray text = group + name;
        if (types) {
            text += ";type=" + QByteArray(types->type);
            if (types->fax)
                text += ";type=" + QByteArray(types->fax);
        }
        if (!types || !types->fax)
            text += extraTypes;
        if (preferred)
            text += ";type=pref";
        text += params;
        text += ':';
        text += value;
        line(text);
        if (custom)
            line(group + "X-ABLabel:" + escaped(label));
        for (const auto& [extraName, extraValue] : extras)
            line(group + extraName + ':' + escaped(extraValue, true));
    }

    void card(const Contact& c);

  private:
    int item_ = 0;
};

void Writer::card(const Contact& c)
{
    item_ = 0;
    line("BEGIN:VCARD");
    line("VERSION:3.0");
    line("PRODID:-//Korvalo//Korvalo//TR");
    line("N:" + escaped(c.familyName) + ';' + escaped(c.givenName) + ';' + escaped(c.middleName) + ';' +
         escaped(c.namePrefix) + ';' + escaped(c.nameSuffix));
    line("FN:" + escaped(ContactFormatter::fullName(c).value_or(c.organizationName)));
    if (!c.nickname.isEmpty())
        line("NICKNAME:" + escaped(c.nickname));
    if (!c.organizationName.isEmpty() || !c.departmentName.isEmpty())
        line("ORG:" + escaped(c.organizationName) +
             (c.departmentName.isEmpty() ? QByteArray() : ';' + escaped(c.departmentName)));
    if (!c.jobTitle.isEmpty())
        line("TITLE:" + escaped(c.jobTitle));
    // An entry that holds nothing is not written (the first one written is the preferred one), as
    // a reader leaves it out: what reads back is what was written.
    bool first = true;
    for (const auto& e : c.emailAddresses) {
        if (!blank(e.value))
            entry("EMAIL", e.label, LabelKind::place, ";type=INTERNET", std::exchange(first, false), {},
                  escaped(e.value));
    }
    first = true;
    for (const auto& e : c.phoneNumbers) {
        if (blank(e.value))
            continue;
        const bool pager = e.label == QLatin1String("_$!<Pager>!$_");
        QByteArray voice = pager ? QByteArray() : QByteArray(";type=VOICE");
        if (e.label == QLatin1String("iPhone"))
            voice.prepend(";type=CELL");
        entry("TEL", e.label, LabelKind::phone, voice, std::exchange(first, false), {}, escaped(e.value));
    }
    first = true;
    for (const auto& e : c.postalAddresses) {
        const PostalAddress& a = e.value;
        if (blank(a.street) && blank(a.subLocality) && blank(a.city) && blank(a.subAdministrativeArea) &&
            blank(a.state) && blank(a.postalCode) && blank(a.country) && blank(a.isoCountryCode))
            continue;
        QList<std::pair<const char*, QString>> extras;
        if (!a.subLocality.isEmpty())
            extras.append({"X-APPLE-SUBLOCALITY", a.subLocality});
        if (!a.subAdministrativeArea.isEmpty())
            extras.append({"X-APPLE-SUBADMINISTRATIVEAREA", a.subAdministrativeArea});
        if (!a.isoCountryCode.isEmpty())
            extras.append({"X-ABADR", a.isoCountryCode});
        entry("ADR", e.label, LabelKind::place, {}, std::exchange(first, false), {},
              QByteArray(";;" + escaped(a.street, true) + ';' + escaped(a.city, true) + ';' + escaped(a.state, true) +
                         ';' + escaped(a.postalCode, true) + ';' + escaped(a.country, true)),
              extras);
    }
    if (!c.note.isEmpty())
        line("NOTE:" + escaped(c.note, true));
    first = true;
    for (const auto& e : c.urlAddresses)
        if (!blank(e.value))
            entry("URL", e.label, LabelKind::place, {}, std::exchange(first, false), {}, escaped(e.value));
    if (c.birthday)
        line("BDAY" + omittedYear(*c.birthday) + ':' + dateText(*c.birthday));
    first = true;
    for (const auto& e : c.dates)
        entry("X-ABDATE", e.label, LabelKind::none, {}, std::exchange(first, false), omittedYear(e.value),
              dateText(e.value));
    first = true;
    for (const auto& e : c.contactRelations)
        if (!blank(e.value))
            entry("X-ABRELATEDNAMES", e.label, LabelKind::none, {}, std::exchange(first, false), {}, escaped(e.value));
    for (const auto& e : c.socialProfiles) {
        const SocialProfile& p = e.value;
        if (blank(p.urlString) && blank(p.username) && blank(p.userIdentifier) && blank(p.service))
            continue;
        QByteArray params;
        if (!blank(p.service))
            params += ";type=" + paramValue(p.service);
        if (!blank(p.username))
            params += ";x-user=" + paramValue(p.username);
        if (!blank(p.userIdentifier))
            params += ";x-userid=" + paramValue(p.userIdentifier);
        entry("X-SOCIALPROFILE", e.label, LabelKind::none, {}, false, params, escaped(p.urlString));
    }
    first = true;
    for (const auto& e : c.instantMessageAddresses) {
        const InstantMessageAddress& a = e.value;
        if (blank(a.username))
            continue;
        QByteArray scheme = kAppleScheme;
        for (const Service& s : kServices)
            if (a.service.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0)
                scheme = s.scheme;
        const QByteArray params = blank(a.service) ? QByteArray() : ";X-SERVICE-TYPE=" + paramValue(a.service);
        entry("IMPP", e.label, LabelKind::place, {}, std::exchange(first, false), params,
              QByteArray(scheme + ':' + escaped(a.username)));
    }
    if (!c.imageData.isEmpty())
        line("PHOTO;ENCODING=b;TYPE=" + imageType(c.imageData) + ':' + c.imageData.toBase64());
    if (!c.identifier.isEmpty())
        line("X-ABUID:" + escaped(c.identifier));
    line("END:VCARD");
}

// ---- reading -----------------------------------------------------------------------------------

// Limits that no export reaches, so that a hostile file costs time and memory in proportion to its
// size: one logical line (a photo of 24 MB), the parameters of one property, the properties kept
// of one card, and a line outside a card, which is only looked at for its BEGIN:VCARD.
constexpr qsizetype kMaxLine = qsizetype(32) << 20;
constexpr int kMaxParameters = 32;
constexpr qsizetype kMaxProperties = 10000;
constexpr qsizetype kMaxOutsideLine = 64;

bool isNamed(QByteArrayView name, QByteArrayView upper)
{
    return name.size() == upper.size() && name.compare(upper, Qt::CaseInsensitive) == 0;
}

QString bytesToText(QByteArrayView bytes)
{
    return cleaned(bytes.isValidUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes), true);
}

// A parameter value: quotes taken off, and inside them RFC 6868's caret escapes resolved.
QString unquoted(QByteArrayView raw)
{
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"')
        return bytesToText(raw);
    QByteArray out;
    const QByteArrayView inner = raw.sliced(1, raw.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner[i] == '^' && i + 1 < inner.size()) {
            const char next = inner[i + 1];
            if (next == '^' || next == '\'' || next == 'n' || next == 'N') {
                out += next == '^' ? '^' : next == '\'' ? '"' : '\n';
                ++i;
                continue;
            }
        }
        out += inner[i];
    }
    return bytesToText(out);
}

// Calls `f` with each piece of `text` between separators that stand outside double quotes.
template <typename F> void splitOutsideQuotes(QByteArrayView text, char separator, F f)
{
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == separator && !quoted) {
            f(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    f(text.sliced(start));
}

bool isBareEncoding(QByteArrayView token)
{
    static constexpr QByteArrayView encodings[] = {"QUOTED-PRINTABLE", "BASE64", "B", "8BIT", "7BIT"};
    for (const QByteArrayView e : encodings)
        if (isNamed(token, e))
            return true;
    return false;
}

// One parameter as written: vCard 2.1's bare values (TEL;HOME;VOICE, PHOTO;JPEG;ENCODING=BASE64)
// stand for TYPE or ENCODING.
struct Param {
    QByteArrayView name; // empty for a bare value
    QByteArrayView raw;  // after "=", or the whole bare value
    bool bare = false;

    bool is(QByteArrayView upper) const
    {
        if (!bare)
            return isNamed(name, upper);
        static constexpr QByteArrayView encoding("ENCODING"), type("TYPE");
        if (upper == encoding)
            return isBareEncoding(raw);
        return upper == type && !isBareEncoding(raw);
    }
    // Each value: a bare one as it is, else the values between commas, quotes taken off.
    QStringList values() const
    {
        QStringList out;
        if (bare)
            out.append(bytesToText(raw));
        else
            splitOutsideQuotes(raw, ',', [&](QByteArrayView v) { out.append(unquoted(v)); });
        return out;
    }
};

// One logical line (unfolded) of a card, as views into the card's text. Its parameters are split
// only when its card is built (a line has at most kMaxParameters), as views too.
struct Line {
    QByteArrayView group; // empty without a group
    QByteArrayView name;
    QByteArrayView head;  // the parameters: from the first ";" after the name to the colon
    QByteArrayView value; // as written: still quoted-printable or base64 where the parameters say so
    int parameters = 0;
    QVarLengthArray<Param, 8> params;

    bool is(QByteArrayView upper) const { return isNamed(name, upper); }

    void splitParams()
    {
        if (head.isEmpty())
            return;
        splitOutsideQuotes(head.sliced(1), ';', [&](QByteArrayView piece) {
            const QByteArrayView p = piece.trimmed();
            const qsizetype eq = p.indexOf('=');
            Param param;
            if (eq < 0) {
                param.raw = p;
                param.bare = true;
            } else {
                param.name = p.first(eq).trimmed();
                param.raw = p.sliced(eq + 1);
            }
            params.append(param);
        });
    }

    // Calls `f` with each parameter, in order, until it returns true.
    template <typename F> void eachParam(F f) const
    {
        for (const Param& p : params)
            if (f(p))
                return;
    }
    // The values of the first parameter of that name; none when there is no such parameter.
    std::optional<QStringList> param(QByteArrayView upperName) const
    {
        std::optional<QStringList> out;
        eachParam([&](const Param& p) {
            if (p.is(upperName))
                out = p.values();
            return out.has_value();
        });
        return out;
    }
    QString first(QByteArrayView upperName) const
    {
        const std::optional<QStringList> values = param(upperName);
        return values && !values->isEmpty() ? values->first() : QString();
    }
    // The TYPE values among `names` (upper case), as bits in their order; a value is split at
    // commas, as vCard 4.0 quotes lists.
    template <std::size_t N> quint32 types(const QByteArrayView (&names)[N]) const
    {
        static_assert(N <= 32);
        quint32 found = 0;
        const auto test = [&](QByteArrayView token) {
            token = token.trimmed();
            for (std::size_t i = 0; i < N; ++i)
                if (isNamed(token, names[i]))
                    found |= quint32(1) << i;
        };
        eachParam([&](const Param& p) {
            if (!p.is("TYPE"))
                return false;
            if (p.bare)
                test(p.raw);
            else
                splitOutsideQuotes(p.raw, ',', [&](QByteArrayView v) {
                    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
                        splitOutsideQuotes(v.sliced(1, v.size() - 2), ',', test);
                    else
                        test(v);
                });
            return false;
        });
        return found;
    }
    bool encodedAs(QByteArrayView upperValue) const
    {
        const std::optional<QStringList> values = param("ENCODING");
        return values && values->contains(QLatin1String(upperValue), Qt::CaseInsensitive);
    }
    bool quotedPrintable() const { return encodedAs("QUOTED-PRINTABLE"); }
    bool base64() const { return encodedAs("B") || encodedAs("BASE64"); }
};

// The parts of a logical line; none when it has no ":" outside quotes.
std::optional<Line> splitLine(QByteArrayView text)
{
    Line line;
    bool quoted = false;
    qsizetype colon = -1;
    qsizetype nameEnd = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == ';') {
            if (nameEnd < 0)
                nameEnd = i;
            ++line.parameters;
        } else if (!quoted && c == ':') {
            colon = i;
            break;
        }
    }
    if (colon < 0)
        return std::nullopt;
    if (nameEnd < 0)
        nameEnd = colon;
    QByteArrayView name = text.first(nameEnd).trimmed();
    if (const qsizetype dot = name.indexOf('.'); dot >= 0) {
        line.group = name.first(dot);
        name = name.sliced(dot + 1);
    }
    line.name = name;
    line.head = text.sliced(nameEnd, colon - nameEnd);
    line.value = text.sliced(colon + 1);
    return line;
}

bool isVCard(const Line& l)
{
    return l.value.trimmed().compare(QByteArrayView("VCARD"), Qt::CaseInsensitive) == 0;
}

// The properties a card is built from; every other line of a card is dropped as it is read.
bool isKept(QByteArrayView name);

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray quotedPrintableDecoded(QByteArrayView in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size()) {
            const int hi = hexDigit(in[i + 1]);
            const int lo = hexDigit(in[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += in[i];
    }
    return out;
}

// Backslash escapes resolved: \n and \N are a line feed, any other escaped character stands for
// itself (\\ \, \; \: as writers use them); a lone backslash stays.
QString unescaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (next == QLatin1Char('n') || next == QLatin1Char('N')) {
                out += QLatin1Char('\n');
                ++i;
                continue;
            }
            if (next == QLatin1Char('\\') || next == QLatin1Char(',') || next == QLatin1Char(';') ||
                next == QLatin1Char(':')) {
                out += next;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// The components of a structured value (N, ADR, ORG): split at semicolons that are not escaped.
QStringList components(QStringView text)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\'))
            ++i;
        else if (text[i] == QLatin1Char(';')) {
            out.append(unescaped(text.sliced(start, i - start)));
            start = i + 1;
        }
    }
    out.append(unescaped(text.sliced(std::min(start, text.size()))));
    return out;
}

std::optional<DateParts> parseDate(const Line& line, QString text)
{
    text = text.trimmed();
    if (const qsizetype t = text.indexOf(QLatin1Char('T')); t >= 0)
        text.truncate(t);
    DateParts d;
    bool ok = true;
    const auto number = [&](QStringView digits) {
        bool good = false;
        const int v = digits.toInt(&good);
        ok = ok && good && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); });
        return v;
    };
    if (text.startsWith(QLatin1String("--"))) {
        const QString rest = QString(text.mid(2)).remove(QLatin1Char('-'));
        if (rest.size() != 4)
            return std::nullopt;
        d.month = number(QStringView(rest).first(2));
        d.day = number(QStringView(rest).sliced(2));
    } else {
        const QString digits = QString(text).remove(QLatin1Char('-'));
        if (digits.size() != 8)
            return std::nullopt;
        d.year = number(QStringView(digits).first(4));
        d.month = number(QStringView(digits).sliced(4, 2));
        d.day = number(QStringView(digits).sliced(6));
        const QString omitted = line.first("X-APPLE-OMIT-YEAR");
        if (!omitted.isEmpty() && omitted.toInt() == *d.year)
            d.year.reset();
    }
    if (!ok || !d.isValid())
        return std::nullopt;
    return d;
}

// The bytes of base64 text (RFC 4648; blanks between characters skipped, padding optional);
// empty when the text is not base64. A photo is the bulk of a backup, so this is one table-driven
// pass.
QByteArray base64Decoded(QByteArrayView text)
{
    static const auto table = [] {
        std::array<signed char, 256> t{};
        t.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            t[uchar(alphabet[i])] = char(i);
        t[uchar(' ')] = t[uchar('\t')] = -2;
        t[uchar('=')] = -3;
        return t;
    }();
    QByteArray out(text.size() / 4 * 3 + 3, Qt::Uninitialized);
    char* o = out.data();
    quint32 group = 0;
    int count = 0;   // sextets in `group`
    int padding = 0; // "=" seen
    for (const char c : text) {
        const signed char v = table[uchar(c)];
        if (v >= 0) {
            if (padding)
                return {};
            group = group << 6 | quint32(v);
            if (++count == 4) {
                *o++ = char(group >> 16);
                *o++ = char(group >> 8);
                *o++ = char(group);
                group = 0;
                count = 0;
            }
        } else if (v == -3) {
            if (++padding > 2)
                return {};
        } else if (v != -2) {
            return {};
        }
    }
    if (count == 1 || (padding && padding != 4 - count) || (count == 0 && padding))
        return {};
    if (count == 2) {
        *o++ = char(group >> 4);
    } else if (count == 3) {
        *o++ = char(group >> 10);
        *o++ = char(group >> 2);
    }
    out.truncate(o - out.constData());
    return out;
}

bool isKept(QByteArrayView name)
{
    static const char* const kept[] = {"N",
                                       "FN",
                                       "NICKNAME",
                                       "ORG",
                                       "TITLE",
                                       "NOTE",
                                       "TEL",
                                       "EMAIL",
                                       "ADR",
                                       "URL",
                                       "X-SOCIALPROFILE",
                                       "IMPP",
                                       "BDAY",
                                       "X-ABDATE",
                                       "ANNIVERSARY",
                                       "X-ABRELATEDNAMES",
                                       "RELATED",
                                       "PHOTO",
                                       "X-ABUID",
                                       "X-ABLABEL",
                                       "X-ABADR",
                                       "X-APPLE-SUBLOCALITY",
                                       "X-APPLE-SUBADMINISTRATIVEAREA"};
    for (const char* k : kept)
        if (isNamed(name, k))
            return true;
    for (const Service& s : kServiceProperties)
        if (isNamed(name, s.scheme))
            return true;
    return false;
}

// Logical lines into cards. Outside a card a line is only checked for BEGIN:VCARD. Inside one, the
// lines of the properties a card is built from are kept in one block of text with their places;
// the card is built at its END:VCARD. A BEGIN:VCARD right after an AGENT property opens a card
// inside the card (vCard 2.1), whose lines are not the outer card's; any other BEGIN:VCARD means
// the open card was cut off: it is counted as damaged and the new card is read.
class Parser {
  public:
    explicit Parser(std::function<void(Contact&&)> card) : card_(std::move(card)) {}

    qsizetype count() const { return count_; }
    qsizetype damaged() const { return damaged_; }
    bool inCard() const { return inCard_; }

    // One logical line; `overlong` when it was longer than a line may be and was cut.
    void line(QByteArrayView text, bool overlong)
    {
        if (text.isEmpty())
            return;
        if (!inCard_) {
            if (!overlong && isBegin(text))
                open();
            return;
        }
        std::optional<Line> l = splitLine(text);
        if (!l) {
            broken_ = broken_ || overlong;
            agentPending_ = false;
            return;
        }
        if (l->is("BEGIN") && isVCard(*l)) {
            if (agentPending_) {
                agentPending_ = false;
                ++depth_;
            } else {
                ++damaged_;
                open();
            }
            return;
        }
        agentPending_ = false;
        if (l->is("END") && isVCard(*l)) {
            if (depth_ > 0)
                --depth_;
            else
                close();
            return;
        }
        if (l->is("AGENT")) {
            // vCard 2.1 writes the agent's card on the lines after an empty AGENT value, or
            // begins it in the value itself.
            const QByteArrayView value = l->value.trimmed();
            if (value.isEmpty())
                agentPending_ = true;
            else if (isBegin(value))
                ++depth_;
            return;
        }
        if (depth_ > 0 || !isKept(l->name))
            return;
        broken_ = broken_ || overlong;
        if (broken_ || l->parameters > kMaxParameters)
            return;
        if (qsizetype(places_.size()) >= kMaxProperties) {
            broken_ = true;
            return;
        }
        places_.push_back({text_.size(), text.size()});
        text_.append(text);
    }

    // The end of the text: a card still open was cut off.
    void finish()
    {
        if (inCard_)
            ++damaged_;
        reset();
        inCard_ = false;
    }

  private:
    struct Place {
        qsizetype start;
        qsizetype size;
    };

    std::function<void(Contact&&)> card_;
    qsizetype count_ = 0;
    qsizetype damaged_ = 0;
    bool inCard_ = false;
    int depth_ = 0;             // cards open inside the card (AGENT)
    bool agentPending_ = false; // the line before was an empty AGENT
    bool broken_ = false;       // an over-long line or too many properties: the card is damaged
    QByteArray text_;           // the kept lines of the open card, one after another
    std::vector<Place> places_;
    std::vector<Line> lines_; // the kept lines while the card is built
    // Character-set decoders by name, made once per parse; none for a name no decoder knows.
    std::map<QString, std::unique_ptr<QStringDecoder>> decoders_;

    static bool isBegin(QByteArrayView text)
    {
        const std::optional<Line> l = splitLine(text);
        return l && l->is("BEGIN") && isVCard(*l);
    }

    void reset()
    {
        text_.truncate(0);
        places_.clear();
        depth_ = 0;
        agentPending_ = false;
        broken_ = false;
    }

    void open()
    {
        reset();
        inCard_ = true;
    }

    void close()
    {
        inCard_ = false;
        if (broken_) {
            ++damaged_;
        } else {
            lines_.clear();
            lines_.reserve(places_.size());
            for (const Place& p : places_) {
                lines_.push_back(*splitLine(QByteArrayView(text_).sliced(p.start, p.size)));
                lines_.back().splitParams();
            }
            ++count_;
            card_(build());
            lines_.clear();
        }
        reset();
        // A card as large as a photo leaves its memory to the next card only when that is as large.
        if (text_.capacity() > (qsizetype(1) << 20))
            text_.squeeze();
    }

    // The value as text: quoted-printable and base64 undone, the character set applied (UTF-8
    // when the bytes are UTF-8, else the named set, else Turkish Windows), line breaks made line
    // feeds, control characters dropped. Backslash escapes are left for the caller.
    QString decoded(const Line& l)
    {
        QByteArray bytes;
        if (l.quotedPrintable())
            bytes = quotedPrintableDecoded(l.value);
        else if (l.base64())
            bytes = base64Decoded(l.value);
        else
            bytes = l.value.toByteArray();
        const QString charset = l.first("CHARSET").trimmed();
        QString text;
        if (!charset.isEmpty() && charset.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0)
            text = decode(charset, bytes);
        else if (QByteArrayView(bytes).isValidUtf8())
            text = QString::fromUtf8(bytes);
        else
            text = decode(QStringLiteral("windows-1254"), bytes);
        if (text.contains(QLatin1Char('\r'))) {
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        }
        dropControls(text, true);
        return text;
    }

    QString decode(const QString& charset, const QByteArray& bytes)
    {
        const QString key = charset.toLower();
        auto it = decoders_.find(key);
        if (it == decoders_.end()) {
            auto decoder =
                std::make_unique<QStringDecoder>(key.toLatin1().constData(), QStringConverter::Flag::Stateless);
            it = decoders_.emplace(key, decoder->isValid() ? std::move(decoder) : nullptr).first;
        }
        if (!it->second)
            return bytesToText(bytes);
        return it->second->decode(bytes);
    }

    // The text of a property on one line, or (`lineFeeds`) one whose text may break into lines.
    QString text(const Line& l, bool lineFeeds = false)
    {
        QString t = unescaped(decoded(l));
        if (!lineFeeds)
            t.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return t;
    }
    // The components of a structured value; `lineFeeds` as for text.
    QStringList componentsOf(const Line& l, bool lineFeeds)
    {
        QStringList out = components(decoded(l));
        if (!lineFeeds)
            for (QString& part : out)
                part.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return out;
    }

    static QByteArray groupKey(const Line& l) { return l.group.toByteArray().toLower(); }

    QString label(const Line& l, LabelKind kind, const QHash<QByteArray, QString>& groupLabels) const
    {
        if (!l.group.isEmpty()) {
            const QString own = groupLabels.value(groupKey(l));
            if (!own.isEmpty())
                return own;
        }
        static constexpr QByteArrayView known[] = {"FAX",     "HOME",   "WORK",   "IPHONE",    "CELL",  "PAGER",
                                                   "MAIN",    "OTHER",  "MOBILE", "SPOUSE",    "CHILD", "PARENT",
                                                   "SIBLING", "FRIEND", "AGENT",  "SWEETHEART"};
        const quint32 types = l.types(known);
        const auto has = [&](const char* t) {
            for (std::size_t i = 0; i < std::size(known); ++i)
                if (known[i] == QByteArrayView(t))
                    return (types >> i & 1) != 0;
            return false;
        };
        switch (kind) {
        case LabelKind::phone:
            if (has("FAX"))
                return QLatin1String(has("HOME")   ? "_$!<HomeFAX>!$_"
                                     : has("WORK") ? "_$!<WorkFAX>!$_"
                                                   : "_$!<OtherFAX>!$_");
            for (const char* t : {"IPHONE", "CELL", "PAGER", "MAIN", "HOME", "WORK", "OTHER"})
                if (has(t))
                    for (const TypeLabel& candidate : kPhoneLabels)
                        if (qstrcmp(candidate.type, t) == 0 && !candidate.fax)
                            return QLatin1String(candidate.label);
            if (has("MOBILE"))
                return QStringLiteral("_$!<Mobile>!$_");
            break;
        case LabelKind::place:
            for (const TypeLabel& candidate : kPlaceLabels)
                if (has(candidate.type))
                    return QLatin1String(candidate.label);
            break;
        case LabelKind::relation:
            for (const TypeLabel& candidate : kRelationLabels)
                if (has(candidate.type))
                    return QLatin1String(candidate.label);
            break;
        case LabelKind::none: break;
        }
        return {};
    }

    Contact build();
};

Contact Parser::build()
{
    Contact c;
    c.keys = ContactKeySets::all;
    QHash<QByteArray, QString> labels, isoCodes, subLocalities, subAreas;
    for (const Line& l : std::as_const(lines_)) {
        if (l.group.isEmpty())
            continue;
        QHash<QByteArray, QString>* into = l.is("X-ABLABEL")                       ? &labels
                                           : l.is("X-ABADR")                       ? &isoCodes
                                           : l.is("X-APPLE-SUBLOCALITY")           ? &subLocalities
                                           : l.is("X-APPLE-SUBADMINISTRATIVEAREA") ? &subAreas
                                                                                   : nullptr;
        if (into && !into->contains(groupKey(l)))
            into->insert(groupKey(l), text(l, into != &labels));
    }

    // An entry of one text, left out when empty.
    const auto addText = [&](QList<Labeled<QString>>& list, const Line& l) {
        const QString value = text(l);
        if (!value.isEmpty())
            list.append({label(l, LabelKind::place, labels), value, {}});
    };
    bool haveN = false, haveOrg = false, haveNote = false, haveTitle = false, haveNick = false, haveUID = false;
    QString formatted;
    bool haveFN = false;
    for (const Line& l : std::as_const(lines_)) {
        if (l.is("N") && !haveN) {
            haveN = true;
            const QStringList parts = componentsOf(l, false);
            QString* fields[] = {&c.familyName, &c.givenName, &c.middleName, &c.namePrefix, &c.nameSuffix};
            for (qsizetype i = 0; i < 5 && i < parts.size(); ++i)
                *fields[i] = parts[i];
        } else if (l.is("FN") && !haveFN) {
            haveFN = true;
            formatted = text(l);
        } else if (l.is("NICKNAME") && !haveNick) {
            haveNick = true;
            c.nickname = text(l);
        } else if (l.is("ORG") && !haveOrg) {
            haveOrg = true;
            const QStringList parts = componentsOf(l, false);
            c.organizationName = parts.value(0);
            c.departmentName = parts.value(1);
        } else if (l.is("TITLE") && !haveTitle) {
            haveTitle = true;
            c.jobTitle = text(l);
        } else if (l.is("NOTE") && !haveNote) {
            haveNote = true;
            c.note = text(l, true);
        } else if (l.is("TEL")) {
            QString value = text(l);
            if (l.first("VALUE").compare(QLatin1String("uri"), Qt::CaseInsensitive) == 0 &&
                value.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                value.remove(0, 4);
            if (!value.isEmpty())
                c.phoneNumbers.append({label(l, LabelKind::phone, labels), value, {}});
        } else if (l.is("EMAIL")) {
            addText(c.emailAddresses, l);
        } else if (l.is("ADR")) {
            const QStringList p = componentsOf(l, true);
            PostalAddress a;
            QStringList street;
            for (qsizetype i = 0; i < 3 && i < p.size(); ++i)
                if (!p[i].isEmpty())
                    street.append(p[i]);
            a.street = street.join(QLatin1Char('\n'));
            a.city = p.value(3);
            a.state = p.value(4);
            a.postalCode = p.value(5);
            a.country = p.value(6);
            if (!l.group.isEmpty()) {
                a.isoCountryCode = isoCodes.value(groupKey(l));
                a.subLocality = subLocalities.value(groupKey(l));
                a.subAdministrativeArea = subAreas.value(groupKey(l));
            }
            if (a != PostalAddress())
                c.postalAddresses.append({label(l, LabelKind::place, labels), a, {}});
        } else if (l.is("URL")) {
            addText(c.urlAddresses, l);
        } else if (l.is("X-SOCIALPROFILE")) {
            SocialProfile p;
            p.urlString = text(l);
            p.username = l.first("X-USER");
            p.userIdentifier = l.first("X-USERID");
            l.eachParam([&](const Param& param) {
                if (param.is("TYPE"))
                    for (const QString& v : param.values())
                        if (p.service.isEmpty() && v.compare(QLatin1String("pref"), Qt::CaseInsensitive) != 0)
                            p.service = v;
                return !p.service.isEmpty();
            });
            if (p != SocialProfile())
                c.socialProfiles.append({label(l, LabelKind::none, labels), p, {}});
        } else if (l.is("IMPP")) {
            const QString value = text(l);
            const qsizetype colon = value.indexOf(QLatin1Char(':'));
            InstantMessageAddress a;
            a.username = colon < 0 ? value : value.mid(colon + 1);
            a.service = l.first("X-SERVICE-TYPE");
            if (a.service.isEmpty() && colon >= 0)
                for (const Service& s : kServices)
                    if (value.first(colon).compare(QLatin1String(s.scheme), Qt::CaseInsensitive) == 0)
                        a.service = QLatin1String(s.name);
            if (!a.username.isEmpty())
                c.instantMessageAddresses.append({label(l, LabelKind::place, labels), a, {}});
        } else if (l.is("BDAY")) {
            if (!c.birthday)
                c.birthday = parseDate(l, text(l));
        } else if (l.is("X-ABDATE") || l.is("ANNIVERSARY")) {
            if (const auto d = parseDate(l, text(l)))
                c.dates.append(
                    {l.is("ANNIVERSARY") ? QStringLiteral("_$!<Anniversary>!$_") : label(l, LabelKind::place, labels),
                     *d,
                     {}});
        } else if (l.is("X-ABRELATEDNAMES")) {
            addText(c.contactRelations, l);
        } else if (l.is("RELATED")) {
            // Only a name: a URI (urn:uuid:…, a web address) points at another card.
            const QString value = text(l);
            const bool isText = l.first("VALUE").compare(QLatin1String("text"), Qt::CaseInsensitive) == 0;
            if (!value.isEmpty() && (isText || !value.contains(QLatin1Char(':'))))
                c.contactRelations.append({label(l, LabelKind::relation, labels), value, {}});
        } else if (l.is("PHOTO") && c.imageData.isEmpty()) {
            const QByteArrayView raw = l.value.trimmed();
            if (l.base64()) {
                c.imageData = base64Decoded(raw);
            } else if (raw.startsWith("data:")) {
                // A data URI (vCard 4.0): the bytes follow the first comma, in base64 when the
                // media type says so. A photo behind a web address is never fetched.
                const qsizetype comma = raw.indexOf(',');
                if (comma > 0 && raw.first(comma).contains(";base64"))
                    c.imageData = base64Decoded(raw.sliced(comma + 1));
            }
        } else if (l.is("X-ABUID") && !haveUID) {
            const QString id = text(l);
            if (Contact::isValidIdentifier(id)) {
                haveUID = true;
                c.identifier = id;
            }
        } else {
            for (const Service& s : kServiceProperties) {
                if (l.is(s.scheme)) {
                    const QString value = text(l);
                    if (!value.isEmpty())
                        c.instantMessageAddresses.append({label(l, LabelKind::place, labels),
                                                          InstantMessageAddress{value, QLatin1String(s.name)},
                                                          {}});
                }
            }
        }
    }
    // A card with only a formatted name (vCard 4.0 makes N optional) keeps that name as its
    // given name, unless it is the organisation's name.
    const bool named = !QString(c.namePrefix + c.givenName + c.middleName + c.familyName + c.nameSuffix).isEmpty();
    if (!named && !formatted.isEmpty() && formatted != c.organizationName)
        c.givenName = formatted;
    return c;
}

// Whether a logical line's parameters say its value is quoted-printable (whose soft line breaks
// end a line with "=") or base64 (whose lines vCard 2.1 writers do not always indent).
struct Encoding {
    bool quotedPrintable = false;
    bool base64 = false;
};

Encoding encodingOf(QByteArrayView text)
{
    std::optional<Line> l = splitLine(text);
    if (l)
        l->splitParams();
    return l ? Encoding{l->quotedPrintable(), l->base64()} : Encoding{};
}

// What a collecting read holds in memory for a card's values, near enough to stop a hostile file
// long before it takes the machine's memory. The card itself is the list's (see read()).
qint64 valueBytes(const Contact& c)
{
    const auto text = [](const QString& s) { return s.isEmpty() ? 0 : 2 * s.size() + 32; };
    const auto list = [](const auto& entries, auto value) {
        qint64 n = entries.isEmpty() ? 0 : 2 * entries.size() * qint64(sizeof(entries.first())) + 32;
        for (const auto& e : entries)
            n += value(e.value) + (e.label.isEmpty() ? 0 : 2 * e.label.size() + 32);
        return n;
    };
    const auto plain = [&](const QString& s) { return text(s); };
    qint64 n = c.imageData.size();
    for (const QString* s : {&c.identifier, &c.namePrefix, &c.givenName, &c.middleName, &c.familyName, &c.nameSuffix,
                             &c.nickname, &c.organizationName, &c.departmentName, &c.jobTitle, &c.note})
        n += text(*s);
    n += list(c.phoneNumbers, plain) + list(c.emailAddresses, plain) + list(c.urlAddresses, plain) +
         list(c.contactRelations, plain);
    n += list(c.postalAddresses, [&](const PostalAddress& a) {
        return text(a.street) + text(a.subLocality) + text(a.city) + text(a.subAdministrativeArea) + text(a.state) +
               text(a.postalCode) + text(a.country) + text(a.isoCountryCode);
    });
    n += list(c.socialProfiles, [&](const SocialProfile& p) {
        return text(p.urlString) + text(p.username) + text(p.userIdentifier) + text(p.service);
    });
    n += list(c.instantMessageAddresses,
              [&](const InstantMessageAddress& a) { return text(a.username) + text(a.service); });
    n += list(c.dates, [](const DateParts&) { return 0; });
    return n;
}

} // namespace

QString VCardError::description() const
{
    const QString n = QString::number(count);
    switch (kind) {
    // Neither refusal keeps a card: the texts say so, and why, rather than where reading ended.
    case Kind::tooLarge:
        return L(QStringLiteral("Dosya ") + QString::number(count >> 20) +
                     QStringLiteral(" MB ile bir kartvizit dosyası için çok büyük (en çok ") +
                     QString::number(VCard::maxFileSize >> 20) +
                     QStringLiteral(" MB okunur); dosyadan hiçbir şey okunmadı."),
                 QStringLiteral("The file is too large for a vCard file at ") + QString::number(count >> 20) +
                     QStringLiteral(" MB (at most ") + QString::number(VCard::maxFileSize >> 20) +
                     QStringLiteral(" MB is read), so nothing was read from it."));
    case Kind::tooMuch:
        return L(QStringLiteral("Dosyadaki kartlar bir rehberin tutabileceğinden çok daha fazla veri taşıyor (sınır ") +
                     n + QStringLiteral(". kartta aşıldı); dosyadan hiçbir kart alınmadı."),
                 QStringLiteral("The file's cards hold far more data than an address book does (the limit was "
                                "passed at card ") +
                     n + QStringLiteral("), so no card was taken from it."));
    case Kind::stopped:
        return L(QStringLiteral("Okuma durduruldu; dosyadan hiçbir kart alınmadı."),
                 QStringLiteral("Reading was stopped, so no card was taken from the file."));
    case Kind::noCard: break;
    }
    const QString none = L("Dosyada okunabilir bir kartvizit yok.", "The file holds no readable vCard.");
    return count > 0 ? none + QLatin1Char(' ') + VCard::damagedText(count) : none;
}

namespace VCard {

QString damagedText(qsizetype damaged)
{
    return L(QString::number(damaged) + QStringLiteral(" bozuk kart atlandı."),
             enCount(damaged, QStringLiteral("damaged card was"), QStringLiteral("damaged cards were")) +
                 QStringLiteral(" skipped."));
}

QByteArray serialize(const QList<Contact>& contacts)
{
    Writer w;
    // Generous: a reservation that is never written costs no memory.
    qsizetype estimate = 0;
    for (const Contact& c : contacts)
        estimate += 1024 + c.imageData.size() * 3 / 2 + c.note.size() * 4;
    w.out.reserve(estimate);
    for (const Contact& c : contacts)
        w.card(c);
    return w.out;
}

void serialize(const QList<Contact>& contacts, const std::function<void(QByteArrayView)>& write)
{
    constexpr qsizetype piece = 1 << 20;
    Writer w;
    w.out.reserve(2 * piece);
    for (const Contact& c : contacts) {
        w.card(c);
        if (w.out.size() >= piece) {
            write(w.out);
            w.out.truncate(0); // keeps the buffer
        }
    }
    if (!w.out.isEmpty())
        write(w.out);
}

QByteArray difference(const Contact& written, const Contact& readBack)
{
    // The photo, the bulk of a card, compared as bytes rather than written twice as base64.
    if (written.imageData != readBack.imageData)
        return "PHOTO";
    Contact first = written, second = readBack;
    first.imageData.clear();
    second.imageData.clear();
    Writer a, b;
    a.card(first);
    b.card(second);
    if (a.out == b.out)
        return {};
    // The logical lines of both, folds undone; the first that differs names the property.
    const auto logical = [](const QByteArray& text) {
        QList<QByteArray> lines;
        for (qsizetype at = 0; at < text.size();) {
            const qsizetype end = text.indexOf("\r\n", at);
            const QByteArrayView line = QByteArrayView(text).sliced(at, end - at);
            if (line.startsWith(' ') && !lines.isEmpty())
                lines.last().append(line.sliced(1));
            else
                lines.append(line.toByteArray());
            at = end + 2;
        }
        return lines;
    };
    const QList<QByteArray> x = logical(a.out), y = logical(b.out);
    qsizetype i = 0;
    while (i < x.size() && i < y.size() && x[i] == y[i])
        ++i;
    // A line of the card written that comes later in the one read back: a property was added.
    const bool added = i < x.size() && i < y.size() && y.indexOf(x[i], i + 1) > i;
    const QByteArrayView line = i < x.size() && !added ? QByteArrayView(x[i]) : QByteArrayView(y.value(i));
    qsizetype end = 0;
    while (end < line.size() && line[end] != ';' && line[end] != ':')
        ++end;
    QByteArrayView name = line.first(end);
    if (const qsizetype dot = name.indexOf('.'); dot >= 0)
        name = name.sliced(dot + 1);
    return name.toByteArray();
}

QList<Contact> parse(QByteArrayView data)
{
    QList<Contact> cards;
    Reader reader([&](Contact&& c) { cards.append(std::move(c)); });
    reader.feed(data);
    reader.finish();
    if (cards.isEmpty())
        throw VCardError(VCardError::Kind::noCard, reader.damaged());
    return cards;
}

// The text's encoding worked out from its first bytes (a UTF-8 byte-order mark is skipped, one of
// UTF-16 turns the text into UTF-8), then physical lines (ended by CRLF, LF or CR, possibly split
// between pieces) unfolded into logical lines for the parser. A line is kept only up to the
// length any line may have; outside a card, up to what BEGIN:VCARD needs.
struct Reader::State {
    Parser parser;
    bool sniffing = true;
    QByteArray start;                      // the first bytes, until the encoding is known
    std::unique_ptr<QStringDecoder> utf16; // for text in UTF-16
    QByteArray partial;                    // the start of a line whose end is in a later piece
    bool partialOverlong = false;          // `partial` was cut
    bool pendingCR = false;                // a piece ended with CR: a LF opening the next one belongs to it
    QByteArray logical;                    // the logical line being unfolded
    bool logicalOverlong = false;
    bool active = false;
    std::optional<Encoding> encoding; // of `logical`, worked out when first needed

    explicit State(std::function<void(Contact&&)> card) : parser(std::move(card)) {}

    qsizetype limit() const { return parser.inCard() ? kMaxLine : kMaxOutsideLine; }

    const Encoding& encodingNow()
    {
        // Outside a card no line is looked into.
        if (!encoding)
            encoding = parser.inCard() ? encodingOf(logical) : Encoding{};
        return *encoding;
    }

    // Appends to the logical line what room is left.
    void extend(QByteArrayView more, bool overlong)
    {
        const qsizetype room = limit() - logical.size();
        if (overlong || more.size() > room) {
            logicalOverlong = true;
            more = more.first(std::max<qsizetype>(0, std::min(room, more.size())));
        }
        logical.append(more);
    }

    void physical(QByteArrayView line, bool overlong)
    {
        if (active) {
            if (logical.endsWith('=') && encodingNow().quotedPrintable) {
                // A soft line break of quoted-printable text.
                logical.chop(1);
                extend(line, overlong);
                return;
            }
            if (!line.isEmpty() && (line.front() == ' ' || line.front() == '\t')) {
                extend(line.sliced(1), overlong);
                return;
            }
            if (!line.isEmpty() && !line.contains(':') && encodingNow().base64) {
                extend(line, overlong);
                return;
            }
            parser.line(logical, logicalOverlong);
        }
        logical.truncate(0);
        logicalOverlong = false;
        extend(line, overlong);
        encoding.reset();
        active = true;
    }

    // The start of a physical line whose end is still to come.
    void keepPartial(QByteArrayView piece)
    {
        const qsizetype room = kMaxLine - partial.size();
        if (piece.size() > room) {
            partialOverlong = true;
            piece = piece.first(std::max<qsizetype>(0, room));
        }
        partial.append(piece);
    }

    void lines(QByteArrayView data)
    {
        qsizetype pos = 0;
        const qsizetype n = data.size();
        if (pendingCR && n > 0) {
            pendingCR = false;
            if (data[0] == '\n')
                pos = 1;
        }
        const char* bytes = data.data();
        while (pos < n) {
            qsizetype end = pos;
            while (end < n && bytes[end] != '\r' && bytes[end] != '\n')
                ++end;
            if (end == n) {
                keepPartial(data.sliced(pos));
                return;
            }
            const QByteArrayView line(bytes + pos, end - pos);
            if (partial.isEmpty() && !partialOverlong) {
                physical(line, false);
            } else {
                keepPartial(line);
                physical(partial, partialOverlong);
                partial.truncate(0);
                partialOverlong = false;
            }
            if (bytes[end] == '\r' && end + 1 == n)
                pendingCR = true;
            pos = end + ((end + 1 < n && bytes[end] == '\r' && bytes[end + 1] == '\n') ? 2 : 1);
        }
    }

    void text(QByteArrayView data)
    {
        if (!utf16)
            return lines(data);
        const QString decoded = utf16->decode(data);
        lines(decoded.toUtf8());
    }

    // The first bytes: a byte-order mark says how the rest is written.
    void sniff()
    {
        sniffing = false;
        QByteArrayView head(start);
        if (head.startsWith("\xEF\xBB\xBF")) {
            head = head.sliced(3);
        } else if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
            utf16 = std::make_unique<QStringDecoder>(head.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                                                 : QStringConverter::Utf16BE);
            head = head.sliced(2);
        }
        text(head);
        start = QByteArray();
    }
};

Reader::Reader(std::function<void(Contact&&)> card) : state_(std::make_unique<State>(std::move(card))) {}

Reader::~Reader() = default;

void Reader::feed(QByteArrayView data)
{
    State& s = *state_;
    if (!s.sniffing)
        return s.text(data);
    s.start.append(data);
    if (s.start.size() >= 3)
        s.sniff();
}

void Reader::finish()
{
    State& s = *state_;
    if (s.sniffing)
        s.sniff();
    if (s.partialOverlong || !s.partial.isEmpty()) {
        s.physical(s.partial, s.partialOverlong);
        s.partial.truncate(0);
        s.partialOverlong = false;
    }
    if (s.active)
        s.parser.line(s.logical, s.logicalOverlong);
    s.parser.finish();
    s.active = false;
    s.pendingCR = false;
    s.logical.truncate(0);
    s.logicalOverlong = false;
}

qsizetype Reader::count() const
{
    return state_->parser.count();
}

qsizetype Reader::damaged() const
{
    return state_->parser.damaged();
}

namespace {

// Reads the open file through a reader.
Counts readStream(FileStream& file, const std::function<void(Contact&&)>& card, const std::atomic<bool>* stop = nullptr)
{
    Reader reader(card);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (std::size_t n; (n = file.read(buffer.data(), std::size_t(buffer.size()))) > 0;) {
        if (stop && *stop)
            throw VCardError(VCardError::Kind::stopped, reader.count());
        reader.feed(QByteArrayView(buffer.constData(), qsizetype(n)));
    }
    reader.finish();
    return {reader.count(), reader.damaged()};
}

} // namespace

Counts readFile(const QString& path, const std::function<void(Contact&&)>& card)
{
    FileStream file(path);
    return readStream(file, card);
}

Cards read(const QString& path, const std::atomic<bool>* stop)
{
    FileStream file(path);
    if (file.size() > maxFileSize)
        throw VCardError(VCardError::Kind::tooLarge, file.size());
    // Real cards take a few times their text in memory (UTF-16, one object per entry); a file
    // whose cards would take many times more holds values no address book has. What counts is
    // memory, not the number of cards: the values as read, and the list's block as it is, grown
    // by half whenever it is full and charged before it is made. A short card (a name and a
    // number) costs its fixed size many times over its text, and an export of a hundred thousand
    // of them stays well within the bound.
    const qint64 budget = (qint64(64) << 20) + 8 * file.size();
    const auto listBytes = [](qsizetype capacity) { return qint64(capacity) * qint64(sizeof(Contact)); };
    qint64 values = 0;
    Cards out;
    const Counts counts = readStream(
        file,
        [&](Contact&& c) {
            if (stop && *stop)
                throw VCardError(VCardError::Kind::stopped, out.cards.size());
            values += valueBytes(c);
            qsizetype capacity = out.cards.capacity();
            if (out.cards.size() == capacity)
                capacity += capacity / 2 + 16;
            if (values + listBytes(capacity) > budget)
                throw VCardError(VCardError::Kind::tooMuch, out.cards.size() + 1);
            out.cards.reserve(capacity);
            out.cards.append(std::move(c));
        },
        stop);
    out.damaged = counts.damaged;
    if (out.cards.isEmpty())
        throw VCardError(VCardError::Kind::noCard, counts.damaged);
    return out;
}

} // namespace VCard
