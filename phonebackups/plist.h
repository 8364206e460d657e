#pragma once

#include "core/dates.h"
#include "core/errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

// Property lists, XML and binary ("bplist00"), as phone backups and keyed archives store them.
// A backup folder can come from anyone, so the reader is bounded: nesting depth, the total number
// of values (shared references in a binary list count once per place they appear), and every
// offset, size and count are checked; a bad list fails with PlistError, never a crash or a hang.

class PlistValue;
using PlistArray = QList<PlistValue>;
using PlistDict = QMap<QString, PlistValue>;

// One value of a property list: a plain value, cheap to copy (containers, texts and data are shared).
class PlistValue {
  public:
    enum class Type { null, boolean, integer, real, date, data, string, uid, array, dict };

    PlistValue() = default; // null
    static PlistValue boolean(bool v);
    static PlistValue integer(qint64 v);
    static PlistValue real(double v);
    static PlistValue date(Date v);
    static PlistValue data(QByteArray v);
    static PlistValue string(QString v);
    // A keyed archive's reference into its "$objects" array.
    static PlistValue uid(quint64 v);
    static PlistValue array(PlistArray v);
    static PlistValue dict(PlistDict v);

    Type type() const { return type_; }
    bool isNull() const { return type_ == Type::null; }
    bool isArray() const { return type_ == Type::array; }
    bool isDict() const { return type_ == Type::dict; }

    // Typed reads: absent when the value is of another type (no conversions between types).
    std::optional<bool> toBool() const;
    std::optional<qint64> toInteger() const;
    std::optional<double> toReal() const;
    // Also absent for a date that no calendar holds (Dates::usable).
    std::optional<Date> toDate() const;
    std::optional<QByteArray> toData() const;
    std::optional<QString> toString() const;
    std::optional<quint64> toUid() const;

    // The elements of an array, the entries of a dictionary; empty for any other type.
    const PlistArray& asArray() const;
    const PlistDict& asDict() const;
    // Number of elements or entries; 0 for other types.
    qsizetype size() const;
    // A dictionary's entry; a null value when absent or when this is not a dictionary.
    const PlistValue& operator[](const QString& key) const;
    const PlistValue& operator[](const char* key) const { return (*this)[QString::fromUtf8(key)]; }
    // An array's element; a null value when out of range or when this is not an array.
    const PlistValue& at(qsizetype index) const;
    bool contains(const QString& key) const;

    // Deep equality; reals and dates compare by value.
    friend bool operator==(const PlistValue& a, const PlistValue& b);

  private:
    using Storage = std::variant<std::monostate, bool, qint64, double, QByteArray, QString,
                                 std::shared_ptr<const PlistArray>, std::shared_ptr<const PlistDict>>;
    static PlistValue make(Type type, Storage value);
    Type type_ = Type::null;
    Storage value_;
};

// A property list that cannot be read. `kind` says why (tests and callers can tell a hostile
// structure from a plain syntax error); the description is in the interface language.
class PlistError : public KorvaloError {
  public:
    enum class Kind {
        tooLarge,      // the file is above Plist::maxFileSize
        format,        // neither form, or an XML syntax error
        damaged,       // binary structure: offset, size or count out of range, truncated
        invalidValue,  // a value that does not read as its type (integer, date, base64, key)
        unsupported,   // a value type the reader does not take (sets, URLs, other bplist versions)
        tooDeep,       // nesting deeper than Plist::maxDepth
        cycle,         // a binary list that contains itself
        tooManyValues, // more than Plist::maxValues values once shared references are counted
    };
    PlistError(Kind k, QString reason) : kind(k), detail(std::move(reason)) {}
    QString description() const override;

    Kind kind;
    QString detail; // already in the interface language
};

namespace Plist {

inline constexpr qint64 maxFileSize = 64 * 1024 * 1024;
inline constexpr int maxDepth = 256;
inline constexpr qint64 maxValues = 1 << 20;

// Reads either form, chosen by the "bplist" signature. Throws PlistError.
PlistValue parse(QByteArrayView bytes);
// Throws PlistError.
PlistValue parseBinary(QByteArrayView bytes);
// Throws PlistError.
PlistValue parseXml(QByteArrayView bytes);
// Reads a regular file of at most maxFileSize bytes, opened as a ForeignFile (never through a link,
// never blocking on a pipe or device), and parses it. Throws SystemError when the file cannot be
// opened or read (osError carries errno; WrongFileKind when it is not a regular file) and
// PlistError when it is too large or not a valid property list.
PlistValue readFile(const QString& path);

} // namespace Plist
