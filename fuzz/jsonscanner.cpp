// Arbitrary bytes through the JSON scanner and the Telegram export walk built on it. Besides what
// the sanitizers catch, it checks that:
//   - a walk over the text in memory and one streamed through a small window see exactly the same
//     values and fail at the same place;
//   - text that Qt's own JSON parser accepts never makes the scanner fail, a UTF-8 byte-order mark
//     in front included, which both skip as the Telegram import does;
//   - every unescaped string is valid UTF-8;
//   - the Telegram walk gives the same outcome in memory and streamed.
#include "core/json/jsonscanner.h"
#include "engine/sources/telegramexport.h"
#include "fuzz/fuzzing.h"
#include "tests/common/piecewise.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>
#include <QTimeZone>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Fuzzing::check;

// Decoded and encoded again, the bytes come back unchanged. The decoder is told to keep a leading
// U+FEFF, which QString::fromUtf8 would drop from text that is valid all the same.
bool validUtf8(std::string_view s)
{
    const QByteArray bytes(s.data(), qsizetype(s.size()));
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString text = decode(bytes);
    return !decode.hasError() && text.toUtf8() == bytes;
}

// Walks any value, writing down what it sees; deeper than a few levels it skips.
void walk(JSONScanner& s, std::string& out, int depth)
{
    std::string scratch;
    const std::uint64_t before = s.offset();
    const std::optional<char> c = s.peek();
    check(s.offset() >= before, "offset went back");
    if (depth > 40) {
        s.skipValue();
        out += "~";
        return;
    }
    if (c == '{') {
        out += '{';
        s.object([&](JSONScanner& in, std::string_view key) {
            out.append(key).append(":");
            walk(in, out, depth + 1);
            out += ',';
        });
        out += '}';
    } else if (c == '[') {
        out += '[';
        s.array([&](JSONScanner& in) {
            walk(in, out, depth + 1);
            out += ',';
        });
        out += ']';
    } else if (c == '"') {
        const std::string_view v = s.stringView(scratch);
        if (!scratch.empty() && v.data() == scratch.data())
            check(validUtf8(v), "an unescaped string is not valid UTF-8");
        out.append("\"").append(v).append("\"");
    } else {
        const std::optional<std::string_view> v = s.scalarView(scratch);
        out.append(v ? *v : std::string_view("null"));
    }
}

std::string transcript(JSONScanner& s)
{
    std::string out;
    try {
        walk(s, out, 0);
        out += "|ok@" + std::to_string(s.offset());
    } catch (const JSONScanner::Failure&) {
        out += "|fail@" + std::to_string(s.offset());
    }
    return out;
}

std::string telegram(JSONScanner& s)
{
    static const QList<PhoneEntry> contacts = [] {
        PhoneEntry e;
        e.key = QStringLiteral("5321234567");
        e.number = e.key;
        e.name = QStringLiteral("a");
        e.uid = QStringLiteral("u1");
        return QList<PhoneEntry>{e};
    }();
    try {
        const TelegramExport::Parsed p = TelegramExport::parse(s, contacts, QTimeZone(0));
        std::vector<std::tuple<QString, int, qint64, Date, bool>> rows;
        for (const ChatYearRow& r : p.rows)
            rows.emplace_back(r.key, r.year, r.count, r.last, r.lastOut);
        std::sort(rows.begin(), rows.end());
        std::string out = "rows";
        for (const auto& [key, year, count, last, lastOut] : rows)
            out += " " + key.toStdString() + "/" + std::to_string(year) + "/" + std::to_string(count) + "/" +
                   std::to_string(last) + "/" + (lastOut ? "1" : "0");
        const ChatImportSummary& m = p.summary;
        out += " summary " + std::to_string(m.chats) + "/" + std::to_string(m.matched) + "/" +
               std::to_string(m.unmatched) + "/" + std::to_string(m.messages);
        check(m.matched + m.unmatched == m.chats, "matched and unmatched do not add up");
        return out;
    } catch (const TelegramError& e) {
        return "error " + std::to_string(int(e.kind));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::unique_ptr<char[]> copy = Fuzzing::exactCopy(data, size);
    const std::string_view text(copy.get(), size);
    const std::size_t chunk = 1 + size % 13;
    const std::size_t step = 1 + (size ? std::uint8_t(text[size / 2]) % 7 : 0);

    JSONScanner inMemory(text);
    inMemory.skipByteOrderMark();
    const std::string seen = transcript(inMemory);
    JSONScanner piecewise = piecewiseScanner(text, chunk, step);
    piecewise.skipByteOrderMark();
    check(transcript(piecewise) == seen, "streamed walk differs from the walk in memory");

    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text.data(), qsizetype(text.size())), &error);
    if (error.error == QJsonParseError::NoError && !doc.isNull())
        check(seen.find("|ok@") != std::string::npos, "valid JSON failed to scan");

    std::string decoded;
    if (JSONText::unescape(text, decoded))
        check(validUtf8(decoded), "unescape gave invalid UTF-8");

    JSONScanner exportInMemory(text);
    const std::string outcome = telegram(exportInMemory);
    JSONScanner exportPiecewise = piecewiseScanner(text, chunk, step);
    check(telegram(exportPiecewise) == outcome, "streamed import differs from the import in memory");
    return 0;
}
