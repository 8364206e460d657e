/*
 * Turns the bytes of a property list into a tree of PlistValue and gives typed reads of that tree.
 * The Plist functions check size and signature, then hand the bytes to a reader used once:
 * BinaryReader follows object indexes through an offset table, while XmlReader walks the elements
 * in order. Both recurse one level per container, keep a running value count, and leave through an
 * exception on bad input, so no partial tree gets out. Containers are filled first and then frozen
 * behind a pointer to const, which lets one decoded object stand in several places.
 */
#include "phonebackups/plist.h"

#include "core/io/foreignfile.h"
#include "core/lang.h"

#include <QDateTime>
#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

// ---- PlistValue ----

namespace {

// Lookups return references, so a miss needs an object that outlives the call. This one lets a
// chain such as v["a"].at(3)["b"] run through missing steps and end in null.
const PlistValue& nullValue()
{
    static const PlistValue v;
    return v;
}

const PlistArray& emptyArray()
{
    static const PlistArray a;
    return a;
}

const PlistDict& emptyDict()
{
    static const PlistDict d;
    return d;
}

} // namespace

// Pairs the tag with the stored alternative. The typed reads test only the tag before std::get, so
// a mismatched pair would throw there. The tag is also all that tells a date from a real (both
// double) and a uid from an integer (both qint64).
PlistValue PlistValue::make(Type type, Storage value)
{
    PlistValue p;
    p.type_ = type;
    p.value_ = std::move(value);
    return p;
}

PlistValue PlistValue::boolean(bool v)
{
    return make(Type::boolean, v);
}
PlistValue PlistValue::integer(qint64 v)
{
    return make(Type::integer, v);
}
PlistValue PlistValue::real(double v)
{
    return make(Type::real, v);
}
PlistValue PlistValue::date(Date v)
{
    return make(Type::date, v);
}
PlistValue PlistValue::data(QByteArray v)
{
    return make(Type::data, std::move(v));
}
PlistValue PlistValue::string(QString v)
{
    return make(Type::string, std::move(v));
}
PlistValue PlistValue::uid(quint64 v)
{
    // The bits are kept in the signed slot and cast back by toUid: the largest quint64 is stored
    // as -1 and comes back unchanged.
    return make(Type::uid, qint64(v));
}

PlistValue PlistValue::array(PlistArray v)
{
    // Copies of the value share this one list. As it is const from here on, a change through one
    // copy can't show up in another.
    return make(Type::array, std::make_shared<const PlistArray>(std::move(v)));
}

PlistValue PlistValue::dict(PlistDict v)
{
    return make(Type::dict, std::make_shared<const PlistDict>(std::move(v)));
}

std::optional<bool> PlistValue::toBool() const
{
    return type_ == Type::boolean ? std::optional<bool>(std::get<bool>(value_)) : std::nullopt;
}

std::optional<qint64> PlistValue::toInteger() const
{
    return type_ == Type::integer ? std::optional<qint64>(std::get<qint64>(value_)) : std::nullopt;
}

std::optional<double> PlistValue::toReal() const
{
    return type_ == Type::real ? std::optional<double>(std::get<double>(value_)) : std::nullopt;
}

// Parsing stores the number unchecked, so a value can have type date and still give nothing here.
std::optional<Date> PlistValue::toDate() const
{
    // A date no calendar holds (a NaN, 1e300) is no date.
    return type_ == Type::date ? Dates::checked(std::get<double>(value_)) : std::nullopt;
}

std::optional<QByteArray> PlistValue::toData() const
{
    return type_ == Type::data ? std::optional<QByteArray>(std::get<QByteArray>(value_)) : std::nullopt;
}

std::optional<QString> PlistValue::toString() const
{
    return type_ == Type::string ? std::optional<QString>(std::get<QString>(value_)) : std::nullopt;
}

std::optional<quint64> PlistValue::toUid() const
{
    return type_ == Type::uid ? std::optional<quint64>(quint64(std::get<qint64>(value_))) : std::nullopt;
}

// The reference points into the shared list and is good only while some PlistValue still holds
// that list.
const PlistArray& PlistValue::asArray() const
{
    return type_ == Type::array ? *std::get<std::shared_ptr<const PlistArray>>(value_) : emptyArray();
}

const PlistDict& PlistValue::asDict() const
{
    return type_ == Type::dict ? *std::get<std::shared_ptr<const PlistDict>>(value_) : emptyDict();
}

qsizetype PlistValue::size() const
{
    if (type_ == Type::array)
        return asArray().size();
    if (type_ == Type::dict)
        return asDict().size();
    return 0;
}

const PlistValue& PlistValue::operator[](const QString& key) const
{
    const PlistDict& d = asDict();
    const auto it = d.constFind(key);
    return it == d.constEnd() ? nullValue() : it.value();
}

const PlistValue& PlistValue::at(qsizetype index) const
{
    const PlistArray& a = asArray();
    // Both bounds are tested first because QList::at requires a valid index.
    return index >= 0 && index < a.size() ? a.at(index) : nullValue();
}

bool PlistValue::contains(const QString& key) const
{
    // Tells a missing key from an entry that holds null, which the binary form can store;
    // operator[] gives null for both.
    return asDict().contains(key);
}

bool operator==(const PlistValue& a, const PlistValue& b)
{
    // Needed before comparing storage: integer 5 and uid 5 hold the same qint64 but are not equal.
    if (a.type_ != b.type_)
        return false;
    // Containers are compared by content, since comparing the variants would compare pointers. The
    // default case covers the plain types; a real holding NaN is unequal even to itself.
    switch (a.type_) {
    case PlistValue::Type::array: return a.asArray() == b.asArray();
    case PlistValue::Type::dict: return a.asDict() == b.asDict();
    default: return a.value_ == b.value_;
    }
}

// ---- PlistError ----

QString PlistError::description() const
{
    return L("Özellik listesi okunamadı: ", "Couldn't read the property list: ") + detail;
}

namespace {

// Being noreturn, it can end a branch of a function that must return a value, as in decode. A Kind
// without a case here would be thrown with an empty detail.
[[noreturn]] void fail(PlistError::Kind kind)
{
    using K = PlistError::Kind;
    QString text;
    switch (kind) {
    case K::tooLarge: text = L("dosya çok büyük.", "the file is too large."); break;
    case K::format: text = L("tanınan bir biçimde değil.", "it isn't in a known format."); break;
    case K::damaged: text = L("dosya kesik ya da bozuk.", "the file is truncated or damaged."); break;
    case K::invalidValue: text = L("geçersiz bir değer içeriyor.", "it holds an invalid value."); break;
    case K::unsupported:
        text = L("desteklenmeyen bir değer türü içeriyor.", "it holds an unsupported kind of value.");
        break;
    case K::tooDeep: text = L("iç içe geçme çok derin.", "it is nested too deeply."); break;
    case K::cycle: text = L("kendi kendini içeriyor.", "it contains itself."); break;
    case K::tooManyValues: text = L("çok fazla değer içeriyor.", "it holds too many values."); break;
    }
    throw PlistError(kind, text);
}

// ---- binary form ----

// Reads "bplist00". Objects are decoded once each and shared wherever they are referenced; the
// value count still grows by the full size of a shared object at every reference, so a list whose
// references expand exponentially stops at maxValues instead of handing a huge tree to its reader.
class BinaryReader {
  public:
    // Keeps a pointer and no copy, so the bytes must outlive the reader.
    explicit BinaryReader(QByteArrayView bytes)
        : p_(reinterpret_cast<const uchar*>(bytes.data())), n_(quint64(bytes.size()))
    {
    }

    PlistValue read()
    {
        // At least one byte of object data is required, so 8 + 1 + 32 = 41 bytes is the minimum.
        // The check also keeps the subtractions of the trailer size from wrapping.
        constexpr quint64 header = 8, trailer = 32;
        if (n_ < header + 1 + trailer)
            fail(PlistError::Kind::damaged);
        const uchar* t = p_ + n_ - trailer;
        offsetSize_ = t[6];
        refSize_ = t[7];
        count_ = be(t + 8, 8);
        const quint64 top = be(t + 16, 8);
        tableOffset_ = be(t + 24, 8);
        const quint64 tableEnd = n_ - trailer;
        // Widths up to 8 fit the quint64 that be() builds, and a width of 0 would divide by zero
        // below.
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8)
            fail(PlistError::Kind::damaged);
        if (tableOffset_ < header + 1 || tableOffset_ > tableEnd)
            fail(PlistError::Kind::damaged);
        // Dividing avoids the overflow that count_ * offsetSize_ could have. With 10 table bytes
        // and 2-byte offsets, at most 5 objects pass. offsetOf relies on this and does not check
        // its table reads again.
        if (count_ < 1 || count_ > (tableEnd - tableOffset_) / offsetSize_ || top >= count_)
            fail(PlistError::Kind::damaged);
        // Sized only after count_ is bounded by the file's length, so a forged count can't ask for
        // huge memory.
        onPath_.assign(size_t(count_), false);
        return object(top, 0).value;
    }

  private:
    struct Decoded {
        PlistValue value;
        qint64 values = 0; // size of the expanded tree under this object
        int height = 0;    // levels of nesting below it
    };

    // Big-endian: the bytes 01 02 give 258. It checks no bounds; the caller must have done so.
    static quint64 be(const uchar* p, quint64 width)
    {
        quint64 v = 0;
        for (quint64 i = 0; i < width; ++i)
            v = (v << 8) | p[i];
        return v;
    }

    // Object data lies between the header and the offset table.
    void need(quint64 pos, quint64 len) const
    {
        // Subtracts rather than adding pos and len, which could wrap. With the table at 100, pos
        // 98 and len 3 fail because only 2 bytes are left.
        if (pos > tableOffset_ || len > tableOffset_ - pos)
            fail(PlistError::Kind::damaged);
    }

    quint64 offsetOf(quint64 index) const
    {
        // index must be below count_, which read() checks for the top object and ref() for the
        // others.
        const quint64 off = be(p_ + tableOffset_ + index * offsetSize_, offsetSize_);
        if (off < 8 || off >= tableOffset_)
            fail(PlistError::Kind::damaged);
        return off;
    }

    // The element count of a marker: its low nibble, or a following integer object when that is 0xF.
    quint64 length(uchar low, quint64& pos) const
    {
        if (low != 0xF)
            return low;
        need(pos, 1);
        const uchar marker = p_[pos++];
        if ((marker >> 4) != 0x1 || (marker & 0xF) > 3)
            fail(PlistError::Kind::damaged);
        // The nibble is a power of two: after a low nibble of 0xF, the bytes 11 01 00 mean a
        // 2-byte count of 256. pos is moved past them, so the caller finds the contents there.
        const quint64 width = quint64(1) << (marker & 0xF);
        need(pos, width);
        const quint64 v = be(p_ + pos, width);
        pos += width;
        return v;
    }

    void count(qint64 more)
    {
        // Can't overflow: the total and the size of a finished object are both at most maxValues
        // before the addition.
        values_ += more;
        if (values_ > Plist::maxValues)
            fail(PlistError::Kind::tooManyValues);
    }

    // Doesn't check pos; the container cases of decode first make sure that all their references
    // lie before the table.
    quint64 ref(quint64 pos) const
    {
        const quint64 index = be(p_ + pos, refSize_);
        if (index >= count_)
            fail(PlistError::Kind::damaged);
        return index;
    }

    Decoded object(quint64 index, int depth)
    {
        if (depth > Plist::maxDepth)
            fail(PlistError::Kind::tooDeep);
        // Finished objects are answered here without decoding. One of height 10 met again at depth
        // 250 fails, as only 6 levels remain.
        if (const auto it = done_.constFind(index); it != done_.constEnd()) {
            // Shared objects nest as deep wherever they appear.
            if (it->height > Plist::maxDepth - depth)
                fail(PlistError::Kind::tooDeep);
            count(it->values);
            return *it;
        }
        // The mark is set while an object's children are being read, and done_ gets it only
        // afterwards. Meeting a marked object here therefore means that it contains itself.
        if (onPath_[size_t(index)])
            fail(PlistError::Kind::cycle);
        // Taken before the object counts itself: an array of three distinct integers gives 4, and
        // each later reference to it adds 4 again.
        const qint64 before = values_;
        count(1);
        onPath_[size_t(index)] = true;
        int height = 0;
        PlistValue v = decode(offsetOf(index), depth, height);
        onPath_[size_t(index)] = false;
        Decoded d{std::move(v), values_ - before, height};
        done_.insert(index, d);
        return d;
    }

    // Reads a child of a container and raises the container's height to hold it.
    PlistValue child(quint64 pos, int depth, int& height)
    {
        Decoded d = object(ref(pos), depth + 1);
        // A plain value has height 0, an array of plain values 1, and an array holding that array
        // 2.
        height = std::max(height, d.height + 1);
        return std::move(d.value);
    }

    PlistValue decode(quint64 off, int depth, int& height)
    {
        // The high nibble selects the kind, the low one a size or variant. offsetOf has already
        // made sure that this byte lies before the table.
        const uchar marker = p_[off];
        const uchar low = marker & 0xF;
        quint64 pos = off + 1;
        switch (marker >> 4) {
        case 0x0:
            if (marker == 0x00)
                return {};
            if (marker == 0x08 || marker == 0x09)
                return PlistValue::boolean(marker == 0x09);
            fail(PlistError::Kind::unsupported);
        case 0x1: {
            if (low > 4)
                fail(PlistError::Kind::damaged);
            const quint64 width = quint64(1) << low;
            need(pos, width);
            // Widths below 8 are unsigned: a single FF is 255. Eight FF bytes, by contrast, read
            // as -1.
            if (width < 8)
                return PlistValue::integer(qint64(be(p_ + pos, width)));
            if (width == 8)
                return PlistValue::integer(qint64(be(p_ + pos, 8)));
            // 128-bit: only values that fit 64 signed bits are taken.
            const quint64 high = be(p_ + pos, 8), lowPart = be(p_ + pos + 8, 8);
            const bool negative = qint64(lowPart) < 0;
            // The upper half must only repeat the sign of the lower. 2^63 has an upper half of 0
            // but a lower half that reads as negative, so it is refused.
            if (high != (negative ? ~quint64(0) : 0))
                fail(PlistError::Kind::invalidValue);
            return PlistValue::integer(qint64(lowPart));
        }
        case 0x2: {
            if (low != 2 && low != 3)
                fail(PlistError::Kind::damaged);
            const quint64 width = quint64(1) << low;
            need(pos, width);
            const quint64 bits = be(p_ + pos, width);
            if (width == 4) {
                float f;
                // Narrowed before the copy, so that the four bytes are the right ones whatever the
                // machine's byte order.
                const quint32 b32 = quint32(bits);
                std::memcpy(&f, &b32, 4);
                return PlistValue::real(double(f));
            }
            double d;
            std::memcpy(&d, &bits, 8);
            return PlistValue::real(d);
        }
        case 0x3: {
            if (marker != 0x33)
                fail(PlistError::Kind::damaged);
            need(pos, 8);
            const quint64 bits = be(p_ + pos, 8);
            double d;
            std::memcpy(&d, &bits, 8);
            return PlistValue::date(d);
        }
        case 0x4: {
            const quint64 len = length(low, pos);
            // Comes before the cast and the copy, so len is known to fit in the file.
            need(pos, len);
            return PlistValue::data(QByteArray(reinterpret_cast<const char*>(p_ + pos), qsizetype(len)));
        }
        case 0x5: {
            const quint64 len = length(low, pos);
            need(pos, len);
            return PlistValue::string(QString::fromLatin1(reinterpret_cast<const char*>(p_ + pos), qsizetype(len)));
        }
        case 0x6: {
            const quint64 units = length(low, pos);
            // Counts UTF-16 units, not bytes: 7 remaining bytes hold at most 3. Dividing avoids an
            // overflow in units * 2.
            if (units > (tableOffset_ - std::min(pos, tableOffset_)) / 2)
                fail(PlistError::Kind::damaged);
            QString s(qsizetype(units), Qt::Uninitialized);
            for (quint64 i = 0; i < units; ++i)
                s[qsizetype(i)] = QChar(char16_t(be(p_ + pos + 2 * i, 2)));
            return PlistValue::string(s);
        }
        case 0x8: {
            if (low > 7)
                fail(PlistError::Kind::unsupported);
            // Here the nibble is the byte count less one, unlike integers: 0 means 1 byte and 7
            // means 8.
            need(pos, quint64(low) + 1);
            return PlistValue::uid(be(p_ + pos, quint64(low) + 1));
        }
        case 0xA: {
            const quint64 n = length(low, pos);
            // Also bounds the reserve below by the file's length.
            if (n > (tableOffset_ - std::min(pos, tableOffset_)) / refSize_)
                fail(PlistError::Kind::damaged);
            PlistArray items;
            items.reserve(qsizetype(n));
            for (quint64 i = 0; i < n; ++i)
                items.append(child(pos + i * refSize_, depth, height));
            return PlistValue::array(std::move(items));
        }
        case 0xD: {
            const quint64 n = length(low, pos);
            // All keys come first, then all values. With n = 2 and 1-byte references, the keys are
            // at pos and pos + 1, their values at pos + 2 and pos + 3.
            if (n > (tableOffset_ - std::min(pos, tableOffset_)) / refSize_ / 2)
                fail(PlistError::Kind::damaged);
            PlistDict entries;
            for (quint64 i = 0; i < n; ++i) {
                // Keys are objects too, so they count towards maxValues and may be shared.
                const auto key = child(pos + i * refSize_, depth, height).toString();
                if (!key)
                    fail(PlistError::Kind::invalidValue);
                // A repeated key replaces the earlier entry.
                entries.insert(*key, child(pos + (n + i) * refSize_, depth, height));
            }
            return PlistValue::dict(std::move(entries));
        }
        default: fail(PlistError::Kind::unsupported);
        }
    }

    const uchar* p_;
    quint64 n_;
    quint64 offsetSize_ = 0, refSize_ = 0, count_ = 0, tableOffset_ = 0;
    qint64 values_ = 0;
    // One flag per object index, true while that object is being decoded.
    std::vector<bool> onPath_;
    QHash<quint64, Decoded> done_;
};

// ---- XML form ----

class XmlReader {
  public:
    // fromRawData makes no copy, so the caller's bytes must outlive the reader.
    explicit XmlReader(QByteArrayView bytes) : bytes_(QByteArray::fromRawData(bytes.data(), bytes.size())), r_(bytes_)
    {
    }

    PlistValue read()
    {
        if (!r_.readNextStartElement() || r_.name() != QLatin1String("plist"))
            failXml();
        if (!r_.readNextStartElement())
            failXml();
        PlistValue v = value(1);
        if (r_.readNextStartElement()) // a second value
            fail(PlistError::Kind::format);
        // Reads on to the end of the document, so that broken or truncated markup after the value
        // is still an error.
        while (!r_.atEnd() && !r_.hasError())
            r_.readNext();
        if (r_.hasError())
            failXml();
        return v;
    }

  private:
    // readNextStartElement returns false both at an end tag and on a syntax error; this reports
    // the reader's own message when there is one.
    [[noreturn]] void failXml()
    {
        if (r_.hasError())
            throw PlistError(PlistError::Kind::format, L("XML hatası: ", "XML error: ") + r_.errorString());
        fail(PlistError::Kind::format);
    }

    QString text()
    {
        // Moves past the end tag, and raises an error if an element is nested inside the text.
        const QString s = r_.readElementText();
        if (r_.hasError())
            failXml();
        return s;
    }

    // The reader stands on the value's start element; returns after its end element.
    PlistValue value(int depth)
    {
        if (depth > Plist::maxDepth)
            fail(PlistError::Kind::tooDeep);
        // Dictionary keys are read by text() and don't count here.
        if (++values_ > Plist::maxValues)
            fail(PlistError::Kind::tooManyValues);
        const QStringView name = r_.name();
        if (name == QLatin1String("dict")) {
            PlistDict entries;
            // Each value() call stops after its own end tag, so the next step finds the next key
            // or the dictionary's end.
            while (r_.readNextStartElement()) {
                if (r_.name() != QLatin1String("key"))
                    fail(PlistError::Kind::invalidValue);
                const QString key = text();
                if (!r_.readNextStartElement())
                    fail(PlistError::Kind::invalidValue); // a key without a value
                entries.insert(key, value(depth + 1));
            }
            if (r_.hasError())
                failXml();
            // A keyed archive written as XML spells its references so.
            if (entries.size() == 1) {
                // A lone CF$UID entry of 5 becomes uid 5; with -1 or a string as its value it
                // stays a dictionary.
                const auto uid = entries.constBegin().value().toInteger();
                if (entries.constBegin().key() == QLatin1String("CF$UID") && uid && *uid >= 0)
                    return PlistValue::uid(quint64(*uid));
            }
            return PlistValue::dict(std::move(entries));
        }
        if (name == QLatin1String("array")) {
            PlistArray items;
            while (r_.readNextStartElement())
                items.append(value(depth + 1));
            if (r_.hasError())
                failXml();
            return PlistValue::array(std::move(items));
        }
        if (name == QLatin1String("string"))
            return PlistValue::string(text());
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            // Settled before text() moves the reader on, because name is a view into the reader's
            // current token.
            const bool v = name == QLatin1String("true");
            if (!text().trimmed().isEmpty())
                fail(PlistError::Kind::invalidValue);
            return PlistValue::boolean(v);
        }
        if (name == QLatin1String("integer"))
            return PlistValue::integer(integer(text().trimmed()));
        if (name == QLatin1String("real")) {
            bool ok = false;
            const double d = text().trimmed().toDouble(&ok);
            if (!ok)
                fail(PlistError::Kind::invalidValue);
            return PlistValue::real(d);
        }
        if (name == QLatin1String("date")) {
            const QDateTime dt = QDateTime::fromString(text().trimmed(), Qt::ISODate);
            if (!dt.isValid())
                fail(PlistError::Kind::invalidValue);
            return PlistValue::date(Dates::fromDateTime(dt));
        }
        if (name == QLatin1String("data")) {
            QByteArray b64 = text().toLatin1();
            // Line breaks and indentation are usual in this element, and the strict decoding below
            // would reject them. Characters outside Latin-1 have become "?" by now, which it
            // rejects as well.
            b64.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
            auto decoded = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                fail(PlistError::Kind::invalidValue);
            return PlistValue::data(std::move(*decoded));
        }
        fail(PlistError::Kind::unsupported);
    }

    static qint64 integer(const QString& s)
    {
        bool ok = false;
        qint64 v = 0;
        QStringView digits(s);
        const bool negative = digits.startsWith(QLatin1Char('-'));
        if (negative || digits.startsWith(QLatin1Char('+')))
            digits = digits.mid(1);
        // The prefix is handled by hand so that a sign may stand before it: "-0x10" gives -16.
        if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
            const quint64 u = digits.mid(2).toULongLong(&ok, 16);
            // The negative side reaches one further: 0x8000000000000000 is accepted only with a
            // minus, as the smallest qint64.
            const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                           : quint64(std::numeric_limits<qint64>::max());
            // A second sign after the prefix, as in "0x-5", is refused.
            ok = ok && u <= limit && !digits.mid(2).startsWith(QLatin1Char('-'));
            // Negated while unsigned, since negating 2^63 as a signed number would overflow.
            v = negative ? qint64(0 - u) : qint64(u);
        } else {
            v = s.toLongLong(&ok, 10);
        }
        if (!ok)
            fail(PlistError::Kind::invalidValue);
        return v;
    }

    QByteArray bytes_;
    QXmlStreamReader r_;
    qint64 values_ = 0;
};

} // namespace

namespace Plist {

PlistValue parse(QByteArrayView bytes)
{
    // Tests the signature without its version, so that another binary version is reported as
    // unsupported rather than as bad XML.
    if (bytes.startsWith(QByteArrayView("bplist")))
        return parseBinary(bytes);
    return parseXml(bytes);
}

PlistValue parseBinary(QByteArrayView bytes)
{
    if (bytes.size() > maxFileSize)
        fail(PlistError::Kind::tooLarge);
    if (!bytes.startsWith(QByteArrayView("bplist")))
        fail(PlistError::Kind::format);
    if (!bytes.startsWith(QByteArrayView("bplist00")))
        fail(PlistError::Kind::unsupported);
    return BinaryReader(bytes).read();
}

PlistValue parseXml(QByteArrayView bytes)
{
    if (bytes.size() > maxFileSize)
        fail(PlistError::Kind::tooLarge);
    return XmlReader(bytes).read();
}

PlistValue readFile(const QString& path)
{
    ForeignFile file(path);
    // Checked before reading, so an oversized file is never loaded; the parser then checks the
    // bytes actually read.
    if (file.size() > maxFileSize)
        fail(PlistError::Kind::tooLarge);
    // The temporary byte array lives until parse returns, and the readers copy texts and data out
    // of it, so the result doesn't depend on it.
    return parse(file.readAll());
}

} // namespace Plist
