#include "core/json/jsonscanner.h"
#include "tests/common/piecewise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The bytes in a heap block of exactly their size, so that AddressSanitizer catches any read
// past the end of the buffer.
struct ExactBytes {
    explicit ExactBytes(std::string_view s) : data(new char[s.size() ? s.size() : 1]), size(s.size())
    {
        std::copy(s.begin(), s.end(), data.get());
    }
    std::string_view view() const { return {data.get(), size}; }
    std::unique_ptr<char[]> data;
    std::size_t size;
};

// Walks any value and writes what the walk saw in a compact form: strings quoted, bare tokens as
// written, null as null.
std::string dump(JSONScanner& s)
{
    const std::optional<char> c = s.peek();
    std::string out;
    if (c == '{') {
        out += '{';
        s.object(
            [&](JSONScanner& in, std::string_view key) { out.append(key).append(":").append(dump(in)).append(","); });
        return out + '}';
    }
    if (c == '[') {
        out += '[';
        s.array([&](JSONScanner& in) { out.append(dump(in)).append(","); });
        return out + ']';
    }
    if (c == '"')
        return '"' + s.string().toStdString() + '"';
    const std::optional<QString> v = s.scalar();
    return v ? v->toStdString() : "null";
}

const char* const failed = "FAIL";

template <typename Read> std::string orFail(JSONScanner& s, Read&& read)
{
    try {
        return read(s);
    } catch (const JSONScanner::Failure&) {
        return failed;
    }
}

// Reads `text` from memory, then streamed in pieces of several sizes: every way gives the same.
template <typename Read> std::string readAllWays(std::string_view text, Read&& read)
{
    const ExactBytes bytes(text);
    JSONScanner s(bytes.view());
    const std::string inMemory = orFail(s, read);
    const std::pair<std::size_t, std::size_t> pieces[] = {{1, 1}, {2, 1}, {4, 3}, {17, 17}, {64, 5}};
    for (const auto& [chunk, step] : pieces) {
        JSONScanner t = piecewiseScanner(text, chunk, step);
        EXPECT_EQ(orFail(t, read), inMemory) << "streamed " << chunk << "/" << step << ": " << text;
        if (inMemory != failed) {
            EXPECT_EQ(t.offset(), s.offset()) << "streamed " << chunk << "/" << step << ": " << text;
        }
    }
    return inMemory;
}

std::string dumpOrFail(std::string_view text)
{
    return readAllWays(text, [](JSONScanner& s) { return dump(s); });
}

struct Case {
    const char* name;
    std::string input;
    std::string expected; // the dump, or FAIL
};

} // namespace

TEST(JSONScanner, Walks)
{
    const Case cases[] = {
        {"empty object", "{}", "{}"},
        {"empty array", " [ ] ", "[]"},
        {"members of every kind", R"({"a":1,"b":[true,null,"x"],"c":{"d":-2.5e3}})",
         R"({a:1,b:[true,null,"x",],c:{d:-2.5e3,},})"},
        {"whitespace everywhere", "\t{ \"a\" :\n[ 1 ,\r\n 2 ] }", "{a:[1,2,],}"},
        {"nesting", R"([[[[{"a":[[{}]]}]]]])", "[[[[{a:[[{},],],},],],],]"},
        {"null is absent, quoted null is text", R"({"a":null,"b":"null"})", R"({a:null,b:"null",})"},
        {"bare tokens are not validated", "[tru,12abc,-]", "[tru,12abc,-,]"},
        {"a bare token runs through a colon", "[1:2]", "[1:2,]"},
        {"escaped key", R"({"\u0061b":1})", "{ab:1,}"},
        {"bytes after the value are not looked at", "{} \"", "{}"},
        {"trailing comma in an object", R"({"a":1,})", failed},
        {"member without a quoted key", "{a:1}", failed},
        {"missing colon", R"({"a" 1})", failed},
        {"missing comma between members", R"({"a":1 "b":2})", failed},
        {"missing comma between elements", "[1 2]", failed},
        {"missing closing bracket", "[1,2", failed},
        {"empty element", "[1,,2]", failed},
        {"value missing", R"({"a":})", failed},
        {"nothing at all", "", failed},
        {"only whitespace", " \n\t", failed},
        {"unterminated string", R"(["abc)", failed},
        {"escaped closing quote", R"(["abc\"])", failed},
        {"a quote is never part of a bare token", R"([1"2"])", failed},
        {"nor the quote after a string that swallowed one", R"({"m":[{},["\"],{"a":1}]})", failed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dumpOrFail(c.input), c.expected) << c.name;
}

TEST(JSONScanner, Strings)
{
    const std::string fifteen(15, 'a');
    const Case cases[] = {
        {"plain", R"("abc")", "abc"},
        {"raw UTF-8", "\"çğış 😀\"", "çğış 😀"},
        {"invalid UTF-8 without escapes is replaced", "\"a\xff\"", "a\xEF\xBF\xBD"},
        {"simple escapes", R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {"unicode escape", R"("\u00e7\u00C7")", "çÇ"},
        {"surrogate pair", R"("\ud83d\ude00!")", "😀!"},
        {"NUL escape", R"("a\u0000b")", std::string("a\0b", 3)},
        {"backslash before the closing quote", R"("abc\\")", "abc\\"},
        {"not a JSON escape", R"("a\xb")", ""},
        {"short hex", R"("\u00e")", ""},
        {"bad hex digit", R"("\u00g7")", ""},
        {"lone high surrogate at the end", R"("\ud83d")", ""},
        {"high surrogate followed by text", R"("\ud83dx")", ""},
        {"high surrogate followed by another escape", R"("\ud83d\u0041")", ""},
        {"two high surrogates", R"("\ud83d\ud83d")", ""},
        {"lone low surrogate", R"("\ude00")", ""},
        {"raw control character beside an escape", "\"a\n\\n\"", ""},
        {"raw control character alone is kept", "\"a\nb\"", "a\nb"},
        {"invalid UTF-8 beside an escape", "\"\\n\xc3\"", ""},
        {"encoded surrogate beside an escape", "\"\\n\xed\xa0\x80\"", ""},
        {"escape across the 16-byte block edge", '"' + fifteen + "\\\"" + fifteen + '"', fifteen + '"' + fifteen},
        {"quote right after a block", '"' + std::string(16, 'b') + '"', std::string(16, 'b')},
        {"unterminated", R"("abc)", failed},
        {"escape eats the last quote", R"("abc\")", failed},
        {"cut inside an escape", R"("abc\)", failed},
        {"not a string", "12", failed},
    };
    for (const Case& c : cases) {
        const std::string got = readAllWays(c.input, [&](JSONScanner& s) {
            std::string out = s.string().toStdString();
            EXPECT_EQ(s.offset(), c.input.size()) << c.name;
            return out;
        });
        EXPECT_EQ(got, c.expected) << c.name;

        // The view form agrees with the decoded form.
        const std::string viewed = readAllWays(c.input, [](JSONScanner& s) {
            std::string scratch;
            const std::string_view view = s.stringView(scratch);
            return QString::fromUtf8(view.data(), qsizetype(view.size())).toStdString();
        });
        EXPECT_EQ(viewed, c.expected) << c.name;
    }
}

// Every length of content and every position of an escaped quote, around the 16-byte blocks.
TEST(JSONScanner, StringEndAtEveryOffset)
{
    for (std::size_t len = 0; len < 40; ++len) {
        for (std::size_t at = 0; at <= len; ++at) {
            std::string content(len, 'x');
            std::string expected = content;
            if (at < len) {
                content.replace(at, 1, "\\\"");
                expected[at] = '"';
            }
            const std::string text = '"' + content + "\",";
            const ExactBytes bytes(text);
            JSONScanner s(bytes.view());
            EXPECT_EQ(s.string().toStdString(), expected) << len << " " << at;
            EXPECT_EQ(s.i, text.size() - 1);

            const ExactBytes cut(std::string_view(text).substr(0, text.size() - 2));
            JSONScanner t(cut.view());
            EXPECT_THROW(t.skipValue(), JSONScanner::Failure) << len << " " << at;
        }
    }
}

TEST(JSONScanner, Scalars)
{
    struct ScalarCase {
        const char* input;
        std::optional<std::string> value;
        std::size_t end; // i afterwards
    };
    const ScalarCase cases[] = {
        {" 12 ,", "12", 3},
        {"-1.5e3}", "-1.5e3", 6},
        {"true]", "true", 4},
        {"null", std::nullopt, 4},
        {"\"null\"", "null", 6},
        {"12abc", "12abc", 5},
        {"{\"a\":[1,{\"b\":\"}\"}]},", std::nullopt, 19},
        {"[1,[2]] ", std::nullopt, 7},
    };
    for (const ScalarCase& c : cases) {
        const std::string got = readAllWays(c.input, [](JSONScanner& s) {
            const std::optional<QString> v = s.scalar();
            return (v ? v->toStdString() : "(absent)") + " @" + std::to_string(s.offset());
        });
        EXPECT_EQ(got, c.value.value_or("(absent)") + " @" + std::to_string(c.end)) << c.input;
    }
    for (const char* bad : {"", "  ", ",", "]", "}", "\"abc", "{\"a\":1"})
        EXPECT_EQ(readAllWays(bad, [](JSONScanner& s) { return s.scalar().value_or(QString()).toStdString(); }), failed)
            << bad;
}

TEST(JSONScanner, SkipValue)
{
    const std::pair<const char*, std::size_t> cases[] = {
        {"\"a,b\" ,", 5},   {"123,", 3}, {"  true}", 6}, {"{\"a\":[1,{\"b\":\"]}\"}]} x", 20},
        {"[\"\\\"]\"]", 7}, {"[1}", 3}, // bracket kinds are only counted
        {",", 1},                       // a lone separator is consumed as if it were a value
        {"]", 1},
    };
    auto skip = [](JSONScanner& s) {
        s.skipValue();
        return std::to_string(s.offset());
    };
    for (const auto& [input, end] : cases)
        EXPECT_EQ(readAllWays(input, skip), std::to_string(end)) << input;
    for (const char* bad : {"", " ", "[", "{\"a\":\"b", "[[]", "\"abc\\\"", "[12\"]", "[{},[\"\\\"],{\"a\":1}]"})
        EXPECT_EQ(readAllWays(bad, skip), failed) << bad;
}

TEST(JSONScanner, PeekAndExpect)
{
    JSONScanner s("  x y");
    EXPECT_EQ(s.peek(), 'x');
    EXPECT_EQ(s.i, 2u);
    s.expect('x');
    EXPECT_EQ(s.i, 3u);
    EXPECT_THROW(s.expect('z'), JSONScanner::Failure);
    EXPECT_EQ(s.i, 4u); // left on the byte that differed
    s.expect('y');
    EXPECT_EQ(s.peek(), std::nullopt);
    EXPECT_THROW(s.expect('y'), JSONScanner::Failure);
}

TEST(JSONScanner, Bodies)
{
    // An untouched member is skipped whatever it holds; the walk goes on with the next one.
    {
        JSONScanner s(R"({"skip":{"x":[1,"]",{}]},"s2":"t","s3":5,"take":"v"} tail)");
        std::vector<std::string> keys;
        std::optional<QString> taken;
        s.object([&](JSONScanner& in, std::string_view key) {
            keys.emplace_back(key);
            if (key == "take")
                taken = in.scalar();
        });
        EXPECT_EQ(keys, (std::vector<std::string>{"skip", "s2", "s3", "take"}));
        EXPECT_EQ(taken, QStringLiteral("v"));
        EXPECT_EQ(s.b.substr(s.i), " tail");
    }
    // A body that only peeks past whitespace leaves the value half read: the walk then fails.
    {
        JSONScanner s(R"({"a": 1})");
        EXPECT_THROW(s.object([](JSONScanner& in, std::string_view) { in.peek(); }), JSONScanner::Failure);
        JSONScanner t(R"({"a":1})");
        EXPECT_NO_THROW(t.object([](JSONScanner& in, std::string_view) { in.peek(); }));
    }
    // A value of the wrong kind is skipped and the body never runs.
    {
        int calls = 0;
        JSONScanner s(R"([{"a":1}] ,)");
        s.object([&](JSONScanner&, std::string_view) { ++calls; });
        EXPECT_EQ(s.i, 9u);
        JSONScanner t(R"({"a":[1]})");
        t.array([&](JSONScanner&) { ++calls; });
        EXPECT_EQ(calls, 0);
        JSONScanner u("");
        EXPECT_THROW(u.array([&](JSONScanner&) { ++calls; }), JSONScanner::Failure);
    }
    // A body's own exception passes through unchanged.
    {
        JSONScanner s("[1]");
        EXPECT_THROW(s.array([](JSONScanner&) { throw 42; }), int);
    }
}

// With a limit, a kept string, key or bare token one byte longer fails, with the offset the limit
// gives, whichever way the text is read; skipped values have no limit.
TEST(JSONScanner, KeptValuesAreLimited)
{
    const std::string twenty(20, 'a');
    const std::string longer = twenty + "a";
    const std::pair<std::string, std::string> cases[] = {
        {'"' + twenty + '"', twenty + " @22"},
        {'"' + longer + '"', "FAIL @21"},
        {'"' + longer, "FAIL @21"},                             // cut short past the limit: the limit decides first
        {'"' + std::string(18, 'a') + "\\u00e7\"", "FAIL @21"}, // counted as written
        {twenty + ",", twenty + " @20"},
        {longer + ",", "FAIL @20"},
        {longer, "FAIL @20"},
        {"{\"" + longer + "\":1}", "FAIL @22"},
        {"{\"a\":\"" + std::string(500, 'b') + "\",\"c\":" + std::string(500, '1') + "}", "(absent) @1013"},
    };
    for (const auto& [input, expected] : cases) {
        const std::string got = readAllWays(input, [](JSONScanner& s) -> std::string {
            s.limitKept(20);
            try {
                if (s.peek() == '{') {
                    s.object([](JSONScanner&, std::string_view) {});
                    return "(absent) @" + std::to_string(s.offset());
                }
                const std::optional<QString> v = s.scalar();
                return v->toStdString() + " @" + std::to_string(s.offset());
            } catch (const JSONScanner::Failure&) {
                return "FAIL @" + std::to_string(s.offset());
            }
        });
        EXPECT_EQ(got, expected) << input;
    }

    // A stream stops reading soon after a kept value passes the limit, whatever its length.
    std::size_t served = 0;
    JSONScanner stream(
        [&](char* to, std::size_t max) {
            const std::size_t n = std::min<std::size_t>(max, 4096);
            std::fill_n(to, n, 'x');
            if (served == 0)
                to[0] = '"';
            served += n;
            return n;
        },
        4096);
    stream.limitKept(64 * 1024);
    std::string scratch;
    EXPECT_THROW(stream.stringView(scratch), JSONScanner::Failure);
    EXPECT_LT(served, std::size_t(256 * 1024));
}

TEST(JSONScanner, ByteOrderMark)
{
    const std::pair<std::string, std::string> cases[] = {
        {"\xEF\xBB\xBF{}", "mark @3"}, {"{}", "none @0"}, {"\xEF\xBB", "none @0"},
        {"\xEF\xBB\xBE", "none @0"},   {"", "none @0"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(readAllWays(input,
                              [](JSONScanner& s) {
                                  const bool skipped = s.skipByteOrderMark();
                                  return std::string(skipped ? "mark" : "none") + " @" + std::to_string(s.offset());
                              }),
                  expected);
}

// A document cut at any byte fails whichever way it is read, and never reads past the cut.
TEST(JSONScanner, TruncationAtEveryByte)
{
    const std::string docs[] = {
        R"({"a":1,"b":[true,null,"x\"y"],"c":{"d":"\u00e7\ud83d\ude00"},"e":[],"f":{}})",
        " [ { \"k\" : [ [ 12 , \"ab\\\\\" ] ] } , -3 ] ",
        R"({"list":[{"id":1,"text":["a",{"type":"bold","text":"b"}],"n":null}]})",
    };
    for (const std::string& doc : docs) {
        ASSERT_NE(dumpOrFail(doc), failed) << doc;
        std::size_t last = doc.find_last_of("]}");
        for (std::size_t cut = 0; cut <= last; ++cut) {
            const ExactBytes bytes(std::string_view(doc).substr(0, cut));
            EXPECT_EQ(dumpOrFail(bytes.view()), failed) << doc << " cut at " << cut;
            EXPECT_EQ(readAllWays(bytes.view(),
                                  [](JSONScanner& s) {
                                      s.skipValue();
                                      return std::string();
                                  }),
                      failed)
                << doc << " cut at " << cut;
        }
    }
}

namespace {

// A random value of JSON-like text: strings with escapes and runs of backslashes, nested
// containers, bare tokens, whitespace, and now and then a piece that only a skip survives (a bare
// token running into a bracket or colon, a stray separator) or that fails it (a bare token running
// into a quote).
void randomValue(std::mt19937& rng, std::string& out, int depth)
{
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    static const char* const noise[] = {"a\"b\"", "1:", "x[", "t{", "\\", ":", ",", "q\"", "]", "\"\\"};
    static const char* const blanks[] = {"", " ", "\n   ", "\t", "\r\n"};
    out += blanks[pick(5)];
    if (pick(20) == 0) {
        out += noise[pick(10)];
        return;
    }
    const int kind = depth > 6 ? pick(2) : pick(4);
    if (kind == 0) {
        out += '"';
        for (int n = pick(40); n > 0; --n) {
            const int c = pick(10);
            out += c == 0 ? "\\\"" : c == 1 ? std::string(size_t(pick(4)), '\\') : c == 2 ? "ç" : c == 3 ? "]}" : "x";
        }
        if (out.back() == '\\' && (out.size() - out.find_last_not_of('\\') - 1) % 2 == 1)
            out += '\\';
        out += '"';
    } else if (kind == 1) {
        static const char* const tokens[] = {"12", "-3.5e7", "true", "null", "tru"};
        out += tokens[pick(5)];
    } else {
        const bool isObject = kind == 2;
        out += isObject ? '{' : '[';
        for (int n = pick(6); n > 0; --n) {
            if (isObject)
                out += "\"k\":";
            randomValue(rng, out, depth + 1);
            if (n > 1)
                out += ',';
        }
        out += blanks[pick(5)];
        out += isObject ? '}' : ']';
    }
}

} // namespace

// Skipping reads long stretches sixty-four bytes at a time and falls back to the byte loop near
// the end of the text and wherever a bare token runs into a quote (which fails), bracket or colon. Whatever the
// text, it ends where the byte loop alone ends (a text streamed in single bytes never has a full
// block in hand) or fails alike.
TEST(JSONScanner, BlockSkipAgreesWithTheByteLoop)
{
    std::mt19937 rng(20240501);
    auto skip = [](JSONScanner& s) {
        s.skipValue();
        return std::to_string(s.offset());
    };
    int succeeded = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text = "[";
        for (int n = int(rng() % 8) + 1; n > 0; --n) {
            randomValue(rng, text, 1);
            text += ',';
        }
        text += "0] tail";
        if (rng() % 4 == 0)
            text.resize(rng() % text.size());
        const std::string got = readAllWays(text, skip);
        succeeded += got != failed;
    }
    EXPECT_GT(succeeded, 1300); // most texts are whole and end where they should
}
