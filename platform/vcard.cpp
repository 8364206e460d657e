#include "platform/vcard.h"

#include "core/io/filestream.h"
#include "core/lang.h"
#include "platform/contactformatter.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>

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

bool isContinuationByte(char b)
{
    return (uchar(b) & 0xC0) == 0x80;
}

// Backslash, comma, semicolon and line breaks escaped, as a vCard 3.0 text value.
void appendEscaped(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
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

QByteArray escaped(const QString& text)
{
    QByteArray out;
    appendEscaped(out, text);
    return out;
}

// A parameter value, quoted when it holds a character with a meaning in the line; inside quotes,
// a quote, a caret and a line break are written with RFC 6868's caret escapes.
QByteArray paramValue(const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    bool quote = false;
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
            line(group + extraName + ':' + escaped(extraValue));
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
    for (qsizetype i = 0; i < c.emailAddresses.size(); ++i) {
        const auto& e = c.emailAddresses[i];
        entry("EMAIL", e.label, LabelKind::place, ";type=INTERNET", i == 0, {}, escaped(e.value));
    }
    for (qsizetype i = 0; i < c.phoneNumbers.size(); ++i) {
        const auto& e = c.phoneNumbers[i];
        const bool pager = e.label == QLatin1String("_$!<Pager>!$_");
        QByteArray voice = pager ? QByteArray() : QByteArray(";type=VOICE");
        if (e.label == QLatin1String("iPhone"))
            voice.prepend(";type=CELL");
        entry("TEL", e.label, LabelKind::phone, voice, i == 0, {}, escaped(e.value));
    }
    for (qsizetype i = 0; i < c.postalAddresses.size(); ++i) {
        const auto& e = c.postalAddresses[i];
        const PostalAddress& a = e.value;
        QList<std::pair<const char*, QString>> extras;
        if (!a.subLocality.isEmpty())
            extras.append({"X-APPLE-SUBLOCALITY", a.subLocality});
        if (!a.subAdministrativeArea.isEmpty())
            extras.append({"X-APPLE-SUBADMINISTRATIVEAREA", a.subAdministrativeArea});
        if (!a.isoCountryCode.isEmpty())
            extras.append({"X-ABADR", a.isoCountryCode});
        entry("ADR", e.label, LabelKind::place, {}, i == 0, {},
              QByteArray(";;" + escaped(a.street) + ';' + escaped(a.city) + ';' + escaped(a.state) + ';' +
                         escaped(a.postalCode) + ';' + escaped(a.country)),
              extras);
    }
    if (!c.note.isEmpty())
        line("NOTE:" + escaped(c.note));
    for (qsizetype i = 0; i < c.urlAddresses.size(); ++i) {
        const auto& e = c.urlAddresses[i];
        entry("URL", e.label, LabelKind::place, {}, i == 0, {}, escaped(e.value));
    }
    if (c.birthday)
        line("BDAY" + omittedYear(*c.birthday) + ':' + dateText(*c.birthday));
    for (qsizetype i = 0; i < c.dates.size(); ++i) {
        const auto& e = c.dates[i];
        entry("X-ABDATE", e.label, LabelKind::none, {}, i == 0, omittedYear(e.value), dateText(e.value));
    }
    for (qsizetype i = 0; i < c.contactRelations.size(); ++i) {
        const auto& e = c.contactRelations[i];
        entry("X-ABRELATEDNAMES", e.label, LabelKind::none, {}, i == 0, {}, escaped(e.value));
    }
    for (const auto& e : c.socialProfiles) {
        const SocialProfile& p = e.value;
        QByteArray params;
        if (!p.service.isEmpty())
            params += ";type=" + paramValue(p.service);
        if (!p.username.isEmpty())
            params += ";x-user=" + paramValue(p.username);
        if (!p.userIdentifier.isEmpty())
            params += ";x-userid=" + paramValue(p.userIdentifier);
        entry("X-SOCIALPROFILE", e.label, LabelKind::none, {}, false, params, escaped(p.urlString));
    }
    for (qsizetype i = 0; i < c.instantMessageAddresses.size(); ++i) {
        const auto& e = c.instantMessageAddresses[i];
        const InstantMessageAddress& a = e.value;
        QByteArray scheme = kAppleScheme;
        for (const Service& s : kServices)
            if (a.service.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0)
                scheme = s.scheme;
        const QByteArray params = a.service.isEmpty() ? QByteArray() : ";X-SERVICE-TYPE=" + paramValue(a.service);
        entry("IMPP", e.label, LabelKind::place, {}, i == 0, params, QByteArray(scheme + ':' + escaped(a.username)));
    }
    if (!c.imageData.isEmpty())
        line("PHOTO;ENCODING=b;TYPE=" + imageType(c.imageData) + ':' + c.imageData.toBase64());
    if (!c.identifier.isEmpty())
        line("X-ABUID:" + escaped(c.identifier));
    line("END:VCARD");
}

// ---- reading -----------------------------------------------------------------------------------

struct Param {
    QByteArray name; // upper-case
    QStringList values;
};

// One logical line (unfolded), split into its parts.
struct Line {
    QByteArray group; // lower-case, empty without a group
    QByteArray name;  // upper-case
    QList<Param> params;
    QByteArray text; // the whole logical line
    qsizetype valueStart = 0;

    QByteArrayView rawValue() const { return QByteArrayView(text).sliced(valueStart); }

    const QStringList* param(const char* upperName) const
    {
        for (const Param& p : params)
            if (p.name == upperName)
                return &p.values;
        return nullptr;
    }
    QString first(const char* upperName) const
    {
        const QStringList* values = param(upperName);
        return values && !values->isEmpty() ? values->first() : QString();
    }
    // Every TYPE value, split at commas (vCard 4.0 quotes lists) and upper-cased.
    QSet<QString> types() const
    {
        QSet<QString> out;
        for (const Param& p : params)
            if (p.name == "TYPE")
                for (const QString& v : p.values)
                    for (const QString& piece : v.split(QLatin1Char(',')))
                        out.insert(piece.trimmed().toUpper());
        return out;
    }
    bool encodedAs(const char* upperValue) const
    {
        const QStringList* values = param("ENCODING");
        return values && values->contains(QLatin1String(upperValue), Qt::CaseInsensitive);
    }
    bool quotedPrintable() const { return encodedAs("QUOTED-PRINTABLE"); }
    bool base64() const { return encodedAs("B") || encodedAs("BASE64"); }
};

QString bytesToText(QByteArrayView bytes)
{
    return bytes.isValidUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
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

// Splits at the separator where it stands outside double quotes.
QList<QByteArrayView> splitOutsideQuotes(QByteArrayView text, char separator)
{
    QList<QByteArrayView> parts;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == separator && !quoted) {
            parts.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    parts.append(text.sliced(start));
    return parts;
}

bool isBareEncoding(QByteArrayView token)
{
    for (const char* e : {"QUOTED-PRINTABLE", "BASE64", "B", "8BIT", "7BIT"})
        if (token.compare(QByteArrayView(e), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The parts of a logical line; none when it has no ":".
std::optional<Line> splitLine(QByteArray text)
{
    Line line;
    bool quoted = false;
    qsizetype colon = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon < 0)
        return std::nullopt;
    const QList<QByteArrayView> head = splitOutsideQuotes(QByteArrayView(text).first(colon), ';');
    QByteArrayView name = head.first().trimmed();
    if (const qsizetype dot = name.indexOf('.'); dot >= 0) {
        line.group = name.first(dot).toByteArray().toLower();
        name = name.sliced(dot + 1);
    }
    line.name = name.toByteArray().toUpper();
    for (qsizetype i = 1; i < head.size(); ++i) {
        const QByteArrayView p = head[i].trimmed();
        Param param;
        const qsizetype eq = p.indexOf('=');
        if (eq < 0) {
            // vCard 2.1 writes bare values: TEL;HOME;VOICE, PHOTO;JPEG;ENCODING=BASE64.
            param.name = isBareEncoding(p) ? "ENCODING" : "TYPE";
            param.values.append(bytesToText(p));
        } else {
            param.name = p.first(eq).trimmed().toByteArray().toUpper();
            for (const QByteArrayView v : splitOutsideQuotes(p.sliced(eq + 1), ','))
                param.values.append(unquoted(v));
        }
        line.params.append(std::move(param));
    }
    line.valueStart = colon + 1;
    line.text = std::move(text);
    return line;
}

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

class Parser {
  public:
    explicit Parser(std::function<void(Contact&&)> card) : card_(std::move(card)) {}

    qsizetype count() const { return count_; }

    void line(QByteArray text)
    {
        if (text.isEmpty())
            return;
        std::optional<Line> l = splitLine(std::move(text));
        if (!l)
            return;
        if (l->name == "BEGIN" && isVCard(*l)) {
            if (depth_++ == 0)
                lines_.clear();
            return;
        }
        if (l->name == "END" && isVCard(*l)) {
            if (depth_ > 0 && --depth_ == 0) {
                ++count_;
                card_(build());
                lines_.clear();
            }
            return;
        }
        // Properties of a card inside a card (a vCard 2.1 AGENT) are not the outer card's.
        if (depth_ == 1)
            lines_.append(std::move(*l));
    }

  private:
    std::function<void(Contact&&)> card_;
    qsizetype count_ = 0;
    int depth_ = 0;
    QList<Line> lines_;
    // Character-set decoders by name, made once per parse; none for a name no decoder knows.
    std::map<QString, std::unique_ptr<QStringDecoder>> decoders_;

    static bool isVCard(const Line& l) { return l.rawValue().trimmed().compare("VCARD", Qt::CaseInsensitive) == 0; }

    // The value as text: quoted-printable and base64 undone, the character set applied (UTF-8
    // when the bytes are UTF-8, else the named set, else Turkish Windows), line breaks made line
    // feeds. Backslash escapes are left for the caller.
    QString decoded(const Line& l)
    {
        QByteArray bytes;
        if (l.quotedPrintable())
            bytes = quotedPrintableDecoded(l.rawValue());
        else if (l.base64())
            bytes = base64Decoded(l.rawValue());
        else
            bytes = l.rawValue().toByteArray();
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

    QString text(const Line& l) { return unescaped(decoded(l)); }

    QString label(const Line& l, LabelKind kind, const QHash<QByteArray, QString>& groupLabels) const
    {
        if (!l.group.isEmpty()) {
            const QString own = groupLabels.value(l.group);
            if (!own.isEmpty())
                return own;
        }
        const QSet<QString> types = l.types();
        const auto has = [&](const char* t) { return types.contains(QLatin1String(t)); };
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
        QHash<QByteArray, QString>* into = l.name == "X-ABLABEL"                       ? &labels
                                           : l.name == "X-ABADR"                       ? &isoCodes
                                           : l.name == "X-APPLE-SUBLOCALITY"           ? &subLocalities
                                           : l.name == "X-APPLE-SUBADMINISTRATIVEAREA" ? &subAreas
                                                                                       : nullptr;
        if (into && !into->contains(l.group))
            into->insert(l.group, text(l));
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
        const QByteArray& n = l.name;
        if (n == "N" && !haveN) {
            haveN = true;
            const QStringList parts = components(decoded(l));
            QString* fields[] = {&c.familyName, &c.givenName, &c.middleName, &c.namePrefix, &c.nameSuffix};
            for (qsizetype i = 0; i < 5 && i < parts.size(); ++i)
                *fields[i] = parts[i];
        } else if (n == "FN" && !haveFN) {
            haveFN = true;
            formatted = text(l);
        } else if (n == "NICKNAME" && !haveNick) {
            haveNick = true;
            c.nickname = text(l);
        } else if (n == "ORG" && !haveOrg) {
            haveOrg = true;
            const QStringList parts = components(decoded(l));
            c.organizationName = parts.value(0);
            c.departmentName = parts.value(1);
        } else if (n == "TITLE" && !haveTitle) {
            haveTitle = true;
            c.jobTitle = text(l);
        } else if (n == "NOTE" && !haveNote) {
            haveNote = true;
            c.note = text(l);
        } else if (n == "TEL") {
            QString value = text(l);
            if (l.first("VALUE").compare(QLatin1String("uri"), Qt::CaseInsensitive) == 0 &&
                value.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                value.remove(0, 4);
            if (!value.isEmpty())
                c.phoneNumbers.append({label(l, LabelKind::phone, labels), value, {}});
        } else if (n == "EMAIL") {
            addText(c.emailAddresses, l);
        } else if (n == "ADR") {
            const QStringList p = components(decoded(l));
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
                a.isoCountryCode = isoCodes.value(l.group);
                a.subLocality = subLocalities.value(l.group);
                a.subAdministrativeArea = subAreas.value(l.group);
            }
            if (a != PostalAddress())
                c.postalAddresses.append({label(l, LabelKind::place, labels), a, {}});
        } else if (n == "URL") {
            addText(c.urlAddresses, l);
        } else if (n == "X-SOCIALPROFILE") {
            SocialProfile p;
            p.urlString = text(l);
            p.username = l.first("X-USER");
            p.userIdentifier = l.first("X-USERID");
            for (const Param& param : l.params)
                if (param.name == "TYPE" && p.service.isEmpty())
                    for (const QString& v : param.values)
                        if (p.service.isEmpty() && v.compare(QLatin1String("pref"), Qt::CaseInsensitive) != 0)
                            p.service = v;
            if (p != SocialProfile())
                c.socialProfiles.append({label(l, LabelKind::none, labels), p, {}});
        } else if (n == "IMPP") {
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
        } else if (n == "BDAY") {
            if (!c.birthday)
                c.birthday = parseDate(l, text(l));
        } else if (n == "X-ABDATE" || n == "ANNIVERSARY") {
            if (const auto d = parseDate(l, text(l)))
                c.dates.append(
                    {n == "ANNIVERSARY" ? QStringLiteral("_$!<Anniversary>!$_") : label(l, LabelKind::place, labels),
                     *d,
                     {}});
        } else if (n == "X-ABRELATEDNAMES") {
            addText(c.contactRelations, l);
        } else if (n == "RELATED") {
            // Only a name: a URI (urn:uuid:…, a web address) points at another card.
            const QString value = text(l);
            const bool isText = l.first("VALUE").compare(QLatin1String("text"), Qt::CaseInsensitive) == 0;
            if (!value.isEmpty() && (isText || !value.contains(QLatin1Char(':'))))
                c.contactRelations.append({label(l, LabelKind::relation, labels), value, {}});
        } else if (n == "PHOTO" && c.imageData.isEmpty()) {
            const QByteArrayView raw = l.rawValue().trimmed();
            if (l.base64()) {
                c.imageData = base64Decoded(raw);
            } else if (raw.startsWith("data:")) {
                // A data URI (vCard 4.0): the bytes follow the first comma, in base64 when the
                // media type says so. A photo behind a web address is never fetched.
                const qsizetype comma = raw.indexOf(',');
                if (comma > 0 && raw.first(comma).contains(";base64"))
                    c.imageData = base64Decoded(raw.sliced(comma + 1));
            }
        } else if (n == "X-ABUID" && !haveUID) {
            const QString id = text(l);
            if (Contact::isValidIdentifier(id)) {
                haveUID = true;
                c.identifier = id;
            }
        } else {
            for (const Service& s : kServiceProperties) {
                if (n == s.scheme) {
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

Encoding encodingOf(const QByteArray& text)
{
    const std::optional<Line> l = splitLine(text);
    return l ? Encoding{l->quotedPrintable(), l->base64()} : Encoding{};
}

} // namespace

QString VCardError::description() const
{
    return L("Dosyada okunabilir bir kartvizit yok.", "The file holds no readable vCard.");
}

namespace VCard {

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

QList<Contact> parse(QByteArrayView data)
{
    QList<Contact> cards;
    Reader reader([&](Contact&& c) { cards.append(std::move(c)); });
    reader.feed(data);
    reader.finish();
    if (cards.isEmpty())
        throw VCardError();
    return cards;
}

// Physical lines (ended by CRLF, LF or CR, possibly split between pieces) unfolded into logical
// lines for the parser.
struct Reader::State {
    Parser parser;
    QByteArray partial;     // the start of a line whose end is in a later piece
    bool pendingCR = false; // a piece ended with CR: a LF opening the next one belongs to it
    QByteArray logical;     // the logical line being unfolded
    bool active = false;
    std::optional<Encoding> encoding; // of `logical`, worked out when first needed

    explicit State(std::function<void(Contact&&)> card) : parser(std::move(card)) {}

    const Encoding& encodingNow()
    {
        if (!encoding)
            encoding = encodingOf(logical);
        return *encoding;
    }

    void physical(QByteArrayView line)
    {
        if (active) {
            if (logical.endsWith('=') && encodingNow().quotedPrintable) {
                // A soft line break of quoted-printable text.
                logical.chop(1);
                logical.append(line);
                return;
            }
            if (!line.isEmpty() && (line.front() == ' ' || line.front() == '\t')) {
                logical.append(line.sliced(1));
                return;
            }
            if (!line.isEmpty() && !line.contains(':') && encodingNow().base64) {
                logical.append(line);
                return;
            }
            parser.line(std::move(logical));
        }
        logical = line.toByteArray();
        encoding.reset();
        active = true;
    }
};

Reader::Reader(std::function<void(Contact&&)> card) : state_(std::make_unique<State>(std::move(card))) {}

Reader::~Reader() = default;

void Reader::feed(QByteArrayView data)
{
    State& s = *state_;
    qsizetype pos = 0;
    const qsizetype n = data.size();
    if (s.pendingCR && n > 0) {
        s.pendingCR = false;
        if (data[0] == '\n')
            pos = 1;
    }
    const char* bytes = data.data();
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        if (end == n) {
            s.partial.append(data.sliced(pos));
            return;
        }
        const QByteArrayView line(bytes + pos, end - pos);
        if (s.partial.isEmpty()) {
            s.physical(line);
        } else {
            s.partial.append(line);
            s.physical(s.partial);
            s.partial.truncate(0);
        }
        if (bytes[end] == '\r' && end + 1 == n)
            s.pendingCR = true;
        pos = end + ((end + 1 < n && bytes[end] == '\r' && bytes[end + 1] == '\n') ? 2 : 1);
    }
}

void Reader::finish()
{
    State& s = *state_;
    if (!s.partial.isEmpty()) {
        s.physical(s.partial);
        s.partial.truncate(0);
    }
    if (s.active)
        s.parser.line(std::move(s.logical));
    s.active = false;
    s.pendingCR = false;
}

qsizetype Reader::count() const
{
    return state_->parser.count();
}

qsizetype readFile(const QString& path, const std::function<void(Contact&&)>& card)
{
    FileStream file(path);
    Reader reader(card);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (std::size_t n; (n = file.read(buffer.data(), std::size_t(buffer.size()))) > 0;)
        reader.feed(QByteArrayView(buffer.constData(), qsizetype(n)));
    reader.finish();
    return reader.count();
}

} // namespace VCard
