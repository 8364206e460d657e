#pragma once

#include "core/errors.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A forward-only reader of JSON text. It builds no document: the caller walks objects and arrays
// with callbacks and takes the few values it wants; everything else is skipped without being
// decoded. It checks only as much syntax as it needs to stay in step (structure characters, string
// quoting, separators); numbers and literals are not validated and nothing after the outermost
// value is looked at.
//
// The text is either a byte buffer in memory or a stream read piece by piece through a small
// window, so that a file of any size is walked in little memory and is never mapped (a mapped file
// that another program shortens brings the reader down).
//
// Every operation but the constructors and peek() may throw JSONScanner::Failure, after which the
// scanner is not used further; peek() and every other operation of a streamed scanner also pass on
// what its source throws. Exceptions thrown by a body pass through object() and array() unchanged.
struct JSONScanner {
    // Malformed or truncated input.
    class Failure : public KorvaloError {
      public:
        QString description() const override;
    };

    // Copies up to `max` further bytes of the text to `to` and returns their number; 0 at the end.
    using Source = std::function<std::size_t(char* to, std::size_t max)>;

    // The text in memory: not copied, it must stay valid while the scanner is used.
    explicit JSONScanner(std::string_view bytes) : b(bytes) {}
    // The text streamed from `source`, about `chunk` bytes at a time.
    explicit JSONScanner(Source source, std::size_t chunk = std::size_t(1) << 18);

    JSONScanner(const JSONScanner&) = delete;
    JSONScanner& operator=(const JSONScanner&) = delete;
    JSONScanner(JSONScanner&&) = default;
    JSONScanner& operator=(JSONScanner&&) = default;

    // Skips whitespace and returns the next byte without consuming it; absent at the end.
    std::optional<char> peek();
    // Skips whitespace and consumes `c`; fails at the end or on another byte (left unconsumed).
    void expect(char c);
    // One quoted string, decoded. Content without a backslash is taken as UTF-8 with invalid
    // sequences replaced; content with one is decoded as a JSON string and becomes empty when its
    // escapes (or anything else in it) are not valid JSON.
    QString string();
    // Consumes exactly one value of any kind without decoding it.
    void skipValue();
    // A value as text: a string's content, a bare token exactly as written (numbers, true, false);
    // absent for null and for an object or array, which is skipped.
    std::optional<QString> scalar();

    // Walks an object: body(JSONScanner&, std::string_view key) once per member, the key in UTF-8.
    // A member whose value the body leaves untouched is skipped; a body that reads part of the
    // value (even just the whitespace before it) must read all of it. A value that is not an object
    // is skipped and the body is never called.
    template <typename Body> void object(Body&& body);
    // Walks an array: body(JSONScanner&) once per element, with the same rules as object().
    template <typename Body> void array(Body&& body);

    // Allocation-free forms of string() and scalar() for hot loops, valid until the next operation
    // on the scanner. The result holds the raw bytes when the content has no escape (which
    // QString::fromUtf8 turns into exactly what string() gives) and the decoded text, always valid
    // UTF-8, when it had to be unescaped into `scratch`.
    std::string_view stringView(std::string& scratch);
    std::optional<std::string_view> scalarView(std::string& scratch);

    // Bytes consumed since the start of the text.
    std::uint64_t offset() const { return base_ + i; }

    // Skips a UTF-8 byte-order mark (EF BB BF) at the start of the text; true when there was one.
    bool skipByteOrderMark();

    // Makes every string or bare token that the scanner hands out whole (a key, a value read with
    // string(), scalar() or their views) longer than `bytes` (at least 16) a failure, found with
    // `i` that many bytes into the value, before a stream's window grows past it. Skipped values
    // are not limited: they are never held whole.
    void limitKept(std::size_t bytes) { keptLimit_ = std::max<std::size_t>(bytes, 16); }

    std::string_view b; // the text in memory, or the window of a stream that is in hand
    std::size_t i = 0;  // index in `b` of the next byte to look at

  private:
    [[noreturn]] static void fail();
    static bool isSpace(char c)
    {
        constexpr std::uint64_t spaces = (1ull << ' ') | (1ull << '\n') | (1ull << '\t') | (1ull << '\r');
        const auto u = static_cast<unsigned char>(c);
        return u <= ' ' && ((spaces >> u) & 1u);
    }
    // Brings more of a stream into the window, dropping the bytes before `keep` (at most `i`);
    // false at the end of the text. `keep` and `i` are moved to the new places of their bytes.
    bool more(std::size_t& keep);
    void skipWhitespace()
    {
        if (i < b.size() && !isSpace(b[i]))
            return; // the usual case: nothing to skip
        skipBlank<false>();
    }
    // Skips whitespace and, with `separators`, also "," and ":".
    template <bool separators> void skipBlank();
    // The index of the closing quote when a string whose content starts at `i` ends within the
    // next sixteen bytes without a backslash (most keys and short values); else none.
    std::optional<std::size_t> quickStringEnd() const;
    // Moves `i` onto the closing quote of a string whose content starts at `i`; sets `escaped`
    // when the content holds a backslash. With `keep`, the content stays in the window and its
    // start is returned. Fails when the text ends first.
    std::size_t toStringEnd(bool& escaped, bool keep);
    std::string_view slowStringView(std::string& scratch);
    void slowSkipValue();
    // Skips on inside containers, sixty-four bytes at a time, while `depth` (at least 1) levels are
    // open at `i`, which stands outside any string or token: true when the outermost one closes
    // (`i` then past its bracket); false, with `i` and `depth` where the byte loop can go on, at
    // the end of the window or at a bare token running into a quote (a failure), bracket or colon.
    bool skipBlocks(std::ptrdiff_t& depth);
    // Moves `i` past a bare token and returns where it started (in the window when `keep`). A
    // quote never belongs to a token: one running into a quote fails (a string that swallowed a
    // quote would otherwise put the text out of step unnoticed).
    std::size_t toTokenEnd(bool keep);
    // Fails when the value kept from `start` already runs past the limit of limitKept(), with `i`
    // at the limit (the same place whatever the window holds).
    void checkKept(std::size_t start, std::size_t end)
    {
        if (end - start > keptLimit_) {
            i = start + keptLimit_;
            fail();
        }
    }
    // The separator after a member or element: true for ",", false for `close`, else a failure.
    bool separator(char close)
    {
        skipWhitespace();
        if (i < b.size()) {
            const char c = b[i];
            if (c == ',' || c == close) {
                ++i;
                return c == ',';
            }
        }
        fail();
    }

    Source source_;
    std::vector<char> window_;
    std::size_t chunk_ = 0;
    std::uint64_t base_ = 0;           // offset of b[0] in the text
    bool ended_ = true;                // nothing more to read
    std::uint64_t noBlocksUntil_ = 0;  // offset before which skipBlocks leaves the work to the byte loop
    std::size_t keptLimit_ = SIZE_MAX; // see limitKept()
};

namespace JSONText {
// Decodes the content of a JSON string that holds escapes into UTF-8. False, with `out`
// unspecified, when the content is not a valid JSON string: an unknown or cut escape, bad hex
// digits, a lone surrogate, a raw control character or invalid UTF-8.
bool unescape(std::string_view content, std::string& out);
} // namespace JSONText

inline std::optional<char> JSONScanner::peek()
{
    skipWhitespace();
    if (i >= b.size())
        return std::nullopt;
    return b[i];
}

inline void JSONScanner::expect(char c)
{
    skipWhitespace();
    if (i >= b.size() || b[i] != c)
        fail();
    ++i;
}

inline std::optional<std::size_t> JSONScanner::quickStringEnd() const
{
#if defined(__SSE2__)
    if (i + 16 <= b.size()) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.data() + i));
        const unsigned mask = unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')))));
        if (mask != 0) {
            const std::size_t end = i + unsigned(__builtin_ctz(mask));
            if (b[end] == '"')
                return end;
        }
    }
#endif
    return std::nullopt;
}

inline std::string_view JSONScanner::stringView(std::string& scratch)
{
    expect('"');
    if (const std::optional<std::size_t> end = quickStringEnd()) {
        const std::string_view content = b.substr(i, *end - i);
        i = *end + 1;
        return content;
    }
    return slowStringView(scratch);
}

inline void JSONScanner::skipValue()
{
    // Most skipped values are short strings.
    skipWhitespace();
    if (i < b.size() && b[i] == '"') {
        ++i;
        if (const std::optional<std::size_t> end = quickStringEnd()) {
            i = *end + 1;
            return;
        }
        bool escaped = false;
        toStringEnd(escaped, false);
        ++i;
        return;
    }
    slowSkipValue();
}

template <typename Body> void JSONScanner::object(Body&& body)
{
    if (peek() != '{') {
        skipValue();
        return;
    }
    ++i;
    if (peek() == '}') {
        ++i;
        return;
    }
    // The key is copied out of the text, so that the body may read on (and a stream may move its
    // window) while it holds the key; short keys stay on the stack.
    char shortKey[32];
    std::string longKey, scratch;
    do {
        const std::string_view text = stringView(scratch);
        std::string_view key;
        if (text.size() <= sizeof shortKey) {
            std::memcpy(shortKey, text.data(), text.size());
            key = std::string_view(shortKey, text.size());
        } else {
            longKey.assign(text);
            key = longKey;
        }
        skipWhitespace();
        if (i >= b.size() || b[i] != ':')
            fail();
        ++i;
        const std::uint64_t mark = offset();
        body(*this, key);
        if (offset() == mark)
            skipValue();
    } while (separator('}'));
}

template <typename Body> void JSONScanner::array(Body&& body)
{
    if (peek() != '[') {
        skipValue();
        return;
    }
    ++i;
    if (peek() == ']') {
        ++i;
        return;
    }
    do {
        skipWhitespace();
        const std::uint64_t mark = offset();
        body(*this);
        if (offset() == mark)
            skipValue();
    } while (separator(']'));
}
