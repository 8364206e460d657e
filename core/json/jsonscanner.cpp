#include "core/json/jsonscanner.h"

#include "core/lang.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

enum ByteClass : std::uint8_t { other = 0, space = 1, tokenEnd = 2 };

// Whitespace is exactly TAB, LF, CR and space; a bare token also ends at ",", "]" and "}", and
// stops at a quote, which it may not hold.
constexpr std::array<std::uint8_t, 256> byteClasses = [] {
    std::array<std::uint8_t, 256> t{};
    for (unsigned char c : {'\t', '\n', '\r', ' '})
        t[c] = space | tokenEnd;
    for (unsigned char c : {',', ']', '}', '"'})
        t[c] = tokenEnd;
    return t;
}();

inline bool endsToken(char c)
{
    return byteClasses[static_cast<unsigned char>(c)] & tokenEnd;
}

// Length of the well-formed UTF-8 sequence at p (at most `avail` bytes), 0 when ill-formed.
std::size_t utf8Length(const unsigned char* p, std::size_t avail)
{
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    auto cont = [&](std::size_t k, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return k < avail && p[k] >= lo && p[k] <= hi;
    };
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = c == 0xED ? 0x9F : 0xBF; // no encoded surrogates
        return cont(1, lo, hi) && cont(2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
        return cont(1, lo, hi) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The four hex digits of a \u escape starting at s[k]; -1 when they are missing or not hex.
long hex4(std::string_view s, std::size_t k)
{
    if (k > s.size() || s.size() - k < 4)
        return -1;
    long v = 0;
    for (std::size_t j = k; j < k + 4; ++j) {
        const char c = s[j];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return -1;
        v = v * 16 + d;
    }
    return v;
}

} // namespace

QString JSONScanner::Failure::description() const
{
    return L("JSON metni bozuk ya da yarım kalmış", "the JSON text is malformed or cut short");
}

JSONScanner::JSONScanner(Source source, std::size_t chunk)
    : source_(std::move(source)), chunk_(std::max<std::size_t>(chunk, 1)), ended_(false)
{
}

void JSONScanner::fail()
{
    throw Failure();
}

bool JSONScanner::more(std::size_t& keep)
{
    if (ended_)
        return false;
    const std::size_t tail = b.size() - keep;
    if (window_.size() < tail + chunk_) {
        // Only a value being kept whole (a long string or token) makes the window grow.
        std::vector<char> bigger(std::max(tail + chunk_, window_.size() * 2));
        std::copy(b.data() + keep, b.data() + b.size(), bigger.data());
        window_.swap(bigger);
    } else if (tail > 0 && keep > 0) {
        std::memmove(window_.data(), b.data() + keep, tail);
    }
    base_ += keep;
    i -= keep;
    keep = 0;
    b = std::string_view(window_.data(), tail);
    const std::size_t got = source_(window_.data() + tail, window_.size() - tail);
    if (got == 0) {
        ended_ = true;
        return false;
    }
    b = std::string_view(window_.data(), tail + std::min(got, window_.size() - tail));
    return true;
}

// Skips whitespace and, with `separators`, also "," and ":" (which inside a skipped container
// carry no more meaning than whitespace).
template <bool separators> void JSONScanner::skipBlank()
{
    auto blank = [](char c) { return isSpace(c) || (separators && (c == ',' || c == ':')); };
    for (;;) {
        const char* data = b.data();
        const std::size_t n = b.size();
        if (i < n && !blank(data[i]))
            return; // the usual case: nothing to skip
#if defined(__SSE2__)
        // Indentation comes in runs: sixteen bytes at a time.
        while (i + 16 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            __m128i hit = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
            if constexpr (separators)
                hit = _mm_or_si128(
                    hit, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')), _mm_cmpeq_epi8(v, _mm_set1_epi8(':'))));
            const unsigned other = ~unsigned(_mm_movemask_epi8(hit)) & 0xFFFFu;
            if (other != 0) {
                i += unsigned(__builtin_ctz(other));
                return;
            }
            i += 16;
        }
#endif
        while (i < n && blank(data[i]))
            ++i;
        std::size_t keep = i;
        if (i < n || !more(keep))
            return;
    }
}

template void JSONScanner::skipBlank<false>();
template void JSONScanner::skipBlank<true>();

std::size_t JSONScanner::toStringEnd(bool& escaped, bool keep)
{
    std::size_t start = i;
    std::size_t j = i;
    for (;;) {
        const char* data = b.data();
        const std::size_t n = b.size();
#if defined(__SSE2__)
        // Sixteen bytes at a time: only a quote or a backslash needs a closer look.
        while (j + 16 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + j));
            const unsigned mask = unsigned(_mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')))));
            if (mask == 0) {
                j += 16;
                continue;
            }
            j += unsigned(__builtin_ctz(mask));
            if (data[j] == '"') {
                if (keep)
                    checkKept(start, j);
                i = j;
                return start;
            }
            escaped = true;
            j += 2; // the backslash and the byte it escapes, which never ends the string
        }
#endif
        while (j < n) {
            const char c = data[j];
            if (c == '"') {
                if (keep)
                    checkKept(start, j);
                i = j;
                return start;
            }
            if (c == '\\') {
                escaped = true;
                j += 2;
                continue;
            }
            ++j;
        }
        // The text in hand ends inside the string (perhaps inside an escape): read on.
        if (keep)
            checkKept(start, std::min(j, n));
        i = std::min(j, n);
        std::size_t pin = keep ? start : i;
        const std::size_t before = pin;
        if (!more(pin))
            fail();
        j -= before - pin;
        start -= before - pin;
    }
}

std::string_view JSONScanner::slowStringView(std::string& scratch)
{
    bool escaped = false;
    const std::size_t start = toStringEnd(escaped, true);
    const std::string_view content = b.substr(start, i - start);
    ++i;
    if (!escaped)
        return content;
    if (!JSONText::unescape(content, scratch))
        scratch.clear();
    return scratch;
}

bool JSONScanner::skipByteOrderMark()
{
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    // A stream may hand over fewer bytes than the mark has at a time.
    while (b.size() - i < mark.size() && (i == b.size() || b[i] == mark[0])) {
        std::size_t keep = i;
        if (!more(keep))
            break;
    }
    if (b.substr(i, mark.size()) != mark)
        return false;
    i += mark.size();
    return true;
}

QString JSONScanner::string()
{
    std::string scratch;
    const std::string_view s = stringView(scratch);
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::size_t JSONScanner::toTokenEnd(bool keep)
{
    std::size_t start = i;
    for (;;) {
        while (i < b.size() && !endsToken(b[i]))
            ++i;
        if (keep)
            checkKept(start, i);
        if (i < b.size()) {
            if (b[i] == '"')
                fail();
            return start;
        }
        std::size_t pin = keep ? start : i;
        const std::size_t before = pin;
        if (!more(pin))
            return start - (before - pin);
        start -= before - pin;
    }
}

#if defined(__SSE2__)
namespace {

// The bytes of one 64-byte block that a skip cares about, one bit per byte.
struct Block {
    std::uint64_t quote, backslash, open, close, colon, gap; // gap: whitespace or ","
};

inline std::uint64_t bits(__m128i a, __m128i b, __m128i c, __m128i d)
{
    return std::uint64_t(unsigned(_mm_movemask_epi8(a))) | std::uint64_t(unsigned(_mm_movemask_epi8(b))) << 16 |
           std::uint64_t(unsigned(_mm_movemask_epi8(c))) << 32 | std::uint64_t(unsigned(_mm_movemask_epi8(d))) << 48;
}

inline Block classify(const char* p)
{
    __m128i v[4];
    for (int k = 0; k < 4; ++k)
        v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    auto eq = [&](char c) {
        const __m128i x = _mm_set1_epi8(c);
        return bits(_mm_cmpeq_epi8(v[0], x), _mm_cmpeq_epi8(v[1], x), _mm_cmpeq_epi8(v[2], x), _mm_cmpeq_epi8(v[3], x));
    };
    // "{" and "[" differ only in the 0x20 bit, as do "}" and "]".
    auto eqFolded = [&](char c) {
        const __m128i x = _mm_set1_epi8(c);
        const __m128i f = _mm_set1_epi8(0x20);
        return bits(_mm_cmpeq_epi8(_mm_or_si128(v[0], f), x), _mm_cmpeq_epi8(_mm_or_si128(v[1], f), x),
                    _mm_cmpeq_epi8(_mm_or_si128(v[2], f), x), _mm_cmpeq_epi8(_mm_or_si128(v[3], f), x));
    };
    auto gap = [](__m128i x) {
        return _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\n'))),
                         _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\r')))),
            _mm_cmpeq_epi8(x, _mm_set1_epi8(',')));
    };
    return Block{eq('"'),       eq('\\'), eqFolded('{'),
                 eqFolded('}'), eq(':'),  bits(gap(v[0]), gap(v[1]), gap(v[2]), gap(v[3]))};
}

// Each byte after an unpaired backslash; `carry` says the block starts with one, and is set when
// it ends with one.
inline std::uint64_t escapedBytes(std::uint64_t backslash, bool& carry)
{
    std::uint64_t escaped = 0;
    if (carry) {
        escaped = 1;
        backslash &= ~std::uint64_t(1);
    }
    carry = false;
    while (backslash != 0) {
        const unsigned at = unsigned(__builtin_ctzll(backslash));
        backslash &= backslash - 1;
        if (at == 63) {
            carry = true;
            break;
        }
        escaped |= std::uint64_t(1) << (at + 1);
        backslash &= ~(std::uint64_t(1) << (at + 1)); // an escaped backslash escapes nothing
    }
    return escaped;
}

// The number of set bits (without relying on a popcount instruction the target may lack).
inline std::ptrdiff_t bitCount(std::uint64_t x)
{
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return std::ptrdiff_t((x * 0x0101010101010101ull) >> 56);
}

// Bit k set when an odd number of the bits 0..k are set: with the quotes, the bytes inside a
// string (its opening quote included, its closing quote not).
inline std::uint64_t prefixXor(std::uint64_t x)
{
    for (unsigned shift = 1; shift < 64; shift *= 2)
        x ^= x << shift;
    return x;
}

} // namespace

bool JSONScanner::skipBlocks(std::ptrdiff_t& depth)
{
    if (offset() < noBlocksUntil_)
        return false;
    const char* data = b.data();
    const std::size_t n = b.size();
    std::size_t at = i;
    std::size_t cleanAt = i; // the last block edge outside any string, token or escape
    std::ptrdiff_t cleanDepth = depth;
    std::uint64_t inString = 0; // all ones when the block before ended inside a string
    bool escape = false;
    std::uint64_t afterTokenCarry = 0;
    while (at + 64 <= n) {
        const Block k = classify(data + at);
        const std::uint64_t escaped = escapedBytes(k.backslash, escape);
        const std::uint64_t quotes = k.quote & ~escaped;
        const std::uint64_t strings = prefixXor(quotes) ^ inString;
        const std::uint64_t outside = ~strings;
        // Outside strings a backslash is a byte of a bare token, and the quote after it a quote
        // that runs into one.
        const std::uint64_t token = ~(k.gap | k.colon | quotes | k.open | k.close);
        const std::uint64_t strayQuotes = k.quote & escaped & outside;
        // A bare token runs on through opening brackets and colons, and fails at a quote: only the
        // byte loop reads such text as the skip must, so it takes over from here.
        const std::uint64_t afterToken = (token << 1) | afterTokenCarry;
        if ((afterToken & ((quotes & strings) | strayQuotes | ((k.open | k.colon) & outside))) != 0) {
            noBlocksUntil_ = base_ + at + 64;
            break;
        }
        const std::uint64_t opens = k.open & outside;
        const std::uint64_t closes = k.close & outside;
        if (bitCount(closes) >= depth) {
            for (std::uint64_t brackets = opens | closes; brackets != 0; brackets &= brackets - 1) {
                const unsigned pos = unsigned(__builtin_ctzll(brackets));
                if ((opens >> pos) & 1u) {
                    ++depth;
                } else if (--depth == 0) {
                    i = at + pos + 1;
                    return true;
                }
            }
        } else {
            depth += bitCount(opens) - bitCount(closes);
        }
        inString = std::uint64_t(0) - (strings >> 63);
        afterTokenCarry = token >> 63;
        at += 64;
        if (inString == 0 && !escape && afterTokenCarry == 0) {
            cleanAt = at;
            cleanDepth = depth;
        }
    }
    i = cleanAt;
    depth = cleanDepth;
    return false;
}
#else
bool JSONScanner::skipBlocks(std::ptrdiff_t&)
{
    return false;
}
#endif

void JSONScanner::slowSkipValue()
{
    // Brackets are only counted, not matched: staying in step is all a skip needs.
    std::ptrdiff_t depth = 0;
    skipBlank<false>();
    for (;;) {
        if (i >= b.size())
            fail();
        switch (b[i]) {
        case '"': {
            ++i;
            bool escaped = false;
            toStringEnd(escaped, false);
            ++i;
            break;
        }
        case ',':
        case ':': ++i; break;
        case '[':
        case '{':
            ++i;
            ++depth;
            break;
        case ']':
        case '}':
            ++i;
            --depth;
            break;
        default: toTokenEnd(false);
        }
        if (depth < 1)
            return;
        if (skipBlocks(depth))
            return;
        skipBlank<true>();
    }
}

std::optional<std::string_view> JSONScanner::scalarView(std::string& scratch)
{
    const std::optional<char> c = peek();
    if (!c)
        fail();
    if (*c == '{' || *c == '[') {
        skipValue();
        return std::nullopt;
    }
    if (*c == '"')
        return stringView(scratch);
    const std::size_t start = toTokenEnd(true);
    if (i == start)
        fail();
    const std::string_view token = b.substr(start, i - start);
    if (token == "null")
        return std::nullopt;
    return token;
}

std::optional<QString> JSONScanner::scalar()
{
    std::string scratch;
    const std::optional<std::string_view> s = scalarView(scratch);
    if (!s)
        return std::nullopt;
    return QString::fromUtf8(s->data(), qsizetype(s->size()));
}

namespace JSONText {

bool unescape(std::string_view s, std::string& out)
{
    out.clear();
    out.reserve(s.size());
    std::size_t k = 0;
    const std::size_t n = s.size();
    while (k < n) {
        const auto c = static_cast<unsigned char>(s[k]);
        if (c != '\\') {
            if (c < 0x20)
                return false;
            const std::size_t len = utf8Length(reinterpret_cast<const unsigned char*>(s.data()) + k, n - k);
            if (len == 0)
                return false;
            out.append(s.data() + k, len);
            k += len;
            continue;
        }
        if (k + 1 >= n)
            return false;
        const char e = s[k + 1];
        k += 2;
        switch (e) {
        case '"':
        case '\\':
        case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            const long unit = hex4(s, k);
            if (unit < 0)
                return false;
            k += 4;
            char32_t cp = char32_t(unit);
            if (unit >= 0xDC00 && unit <= 0xDFFF)
                return false; // a low surrogate without its high half
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                // A high surrogate must be followed at once by the escape of a low one.
                if (k + 1 >= n || s[k] != '\\' || s[k + 1] != 'u')
                    return false;
                const long low = hex4(s, k + 2);
                if (low < 0xDC00 || low > 0xDFFF)
                    return false;
                k += 6;
                cp = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
            }
            appendUtf8(out, cp);
            break;
        }
        default: return false;
        }
    }
    return true;
}

} // namespace JSONText
