#include "codecs/Utf8Validator.h"

#include "codecs/Utf8Bytes.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vell::utf8 {

namespace {

// Each byte as the start of a character: the bytes the character takes (0
// when none begins so), and the range its second byte must fall in. The
// ranges shut out the overlong forms (E0 and F0), the encoded surrogates
// (ED) and what lies above U+10FFFF (F4); C0, C1 and F5-FF begin nothing.
struct Lead {
    unsigned char width;
    unsigned char low;
    unsigned char high;
};

constexpr std::array<Lead, 256> makeLeads()
{
    std::array<Lead, 256> t{};
    for (int b = 0; b < 256; ++b) {
        if (b < 0x80)
            t[b] = {1, 0, 0};
        else if (b < 0xC2)
            t[b] = {0, 0, 0};
        else if (b < 0xE0)
            t[b] = {2, 0x80, 0xBF};
        else if (b < 0xF0)
            t[b] = {3, static_cast<unsigned char>(b == 0xE0 ? 0xA0 : 0x80),
                    static_cast<unsigned char>(b == 0xED ? 0x9F : 0xBF)};
        else if (b < 0xF5)
            t[b] = {4, static_cast<unsigned char>(b == 0xF0 ? 0x90 : 0x80),
                    static_cast<unsigned char>(b == 0xF4 ? 0x8F : 0xBF)};
        else
            t[b] = {0, 0, 0};
    }
    return t;
}

constexpr std::array<Lead, 256> leads = makeLeads();

// The character at `p`, of which `available` bytes are there: the bytes it
// takes, 0 when they are the valid start of a longer one, -1 when they
// begin none.
int character(const unsigned char *p, qsizetype available)
{
    const Lead lead = leads[p[0]];
    if (lead.width == 0)
        return -1;
    for (int k = 1; k < lead.width; ++k) {
        if (k >= available)
            return 0;
        const unsigned char c = p[k];
        if (k == 1 ? (c < lead.low || c > lead.high) : !utf8::isContinuation(c))
            return -1;
    }
    return lead.width;
}

// Checks sixteen bytes at a time from `at`, a character's start, as long as
// every character that begins in the window ends inside the bytes. Returns
// where the bytes left unchecked begin, at a character's start, or -1.
//
// Within a window the bytes are told apart by their masks: each lead byte
// asks for 1-3 continuation bytes after it, and the bytes from 0x80 must be
// exactly the continuation bytes asked for plus the leads. The few leads
// whose second byte has a narrower range are looked at one by one.
qsizetype checkWindows(const unsigned char *p, qsizetype n, qsizetype at, bool &beyondAscii)
{
#if defined(__SSE2__)
    // Signed bytes: 0x80-0xBF are below -64, the leads from 0xC2 above -63.
    const __m128i continuationEnd = _mm_set1_epi8(-64);
    const __m128i belowTwoByteLeads = _mm_set1_epi8(-63);   // 0xC1
    const __m128i belowThreeByteLeads = _mm_set1_epi8(-33); // 0xDF
    const __m128i belowFourByteLeads = _mm_set1_epi8(-17);  // 0xEF
    const __m128i lastLead = _mm_set1_epi8(-12);            // 0xF4
    const __m128i e0 = _mm_set1_epi8(char(0xE0)), ed = _mm_set1_epi8(char(0xED));
    const __m128i f0 = _mm_set1_epi8(char(0xF0)), f4 = _mm_set1_epi8(char(0xF4));
    auto load = [p](qsizetype i) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)); };
    auto mask = [](__m128i v) { return unsigned(_mm_movemask_epi8(v)); };

    // Bit k: byte k of the window must be a continuation byte of a
    // character that began before it.
    unsigned awaited = 0;
    unsigned errors = 0;
    unsigned seen = 0;
    qsizetype i = at;
    // The 3 bytes to spare keep the rest of a character begun in the window,
    // and the second byte of a lead at its end, inside the bytes.
    while (n - i >= 16 + 3 && errors == 0) {
        if (awaited == 0 && n - i >= 64 + 3 &&
            mask(_mm_or_si128(_mm_or_si128(load(i), load(i + 16)), _mm_or_si128(load(i + 32), load(i + 48)))) == 0) {
            i += 64;
            continue;
        }
        const __m128i v = load(i);
        const unsigned high = mask(v);
        const unsigned continuation = mask(_mm_cmplt_epi8(v, continuationEnd));
        const unsigned lead2 = mask(_mm_cmpgt_epi8(v, belowTwoByteLeads)) & high; // two bytes or more
        const unsigned lead3 = mask(_mm_cmpgt_epi8(v, belowThreeByteLeads)) & high;
        const unsigned lead4 = mask(_mm_cmpgt_epi8(v, belowFourByteLeads)) & high;
        const unsigned beyond = mask(_mm_cmpgt_epi8(v, lastLead)) & high;
        const unsigned asked = awaited | lead2 << 1 | lead3 << 2 | lead4 << 3;
        errors |= beyond | (high ^ (continuation | lead2)) | ((asked & 0xFFFF) ^ continuation);
        const unsigned narrow = mask(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, e0), _mm_cmpeq_epi8(v, ed)),
                                                  _mm_or_si128(_mm_cmpeq_epi8(v, f0), _mm_cmpeq_epi8(v, f4))));
        for (unsigned m = narrow; m != 0; m &= m - 1) {
            const qsizetype k = i + __builtin_ctz(m);
            const Lead lead = leads[p[k]];
            errors |= unsigned(p[k + 1] < lead.low || p[k + 1] > lead.high);
        }
        seen |= high;
        awaited = asked >> 16;
        i += 16;
    }
    if (seen != 0)
        beyondAscii = true;
    // The rest of a character begun in the last window.
    for (; awaited != 0; awaited >>= 1, ++i)
        errors |= unsigned(!utf8::isContinuation(p[i]));
    return errors != 0 ? -1 : i;
#else
    (void)p;
    (void)n;
    (void)beyondAscii;
    return at;
#endif
}

} // namespace

bool Validator::feed(QByteArrayView bytes)
{
    if (!valid_)
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    if (pendingSize_ > 0) {
        // The character the last piece cut off, completed from this one.
        unsigned char joined[4];
        const int held = pendingSize_;
        const qsizetype taken = std::min<qsizetype>(n, 4 - held);
        std::memcpy(joined, pending_, size_t(held));
        std::memcpy(joined + held, p, size_t(taken));
        const int width = character(joined, held + taken);
        if (width < 0)
            return valid_ = false;
        if (width == 0) {
            std::memcpy(pending_, joined, size_t(held + taken));
            pendingSize_ = int(held + taken);
            return true;
        }
        pendingSize_ = 0;
        i = width - held;
    }
    i = checkWindows(p, n, i, beyondAscii_);
    if (i < 0)
        return valid_ = false;
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        beyondAscii_ = true;
        const int width = character(p + i, n - i);
        if (width < 0)
            return valid_ = false;
        if (width == 0) {
            pendingSize_ = int(n - i);
            std::memcpy(pending_, p + i, size_t(pendingSize_));
            break;
        }
        i += width;
    }
    return true;
}

bool isValid(QByteArrayView bytes)
{
    Validator v;
    v.feed(bytes);
    return v.complete();
}

} // namespace vell::utf8
