// Oracle's scalar functions that SQLite lacks or answers differently: text
// functions whose empty result is NULL, case mapping beyond ASCII, padding,
// month arithmetic, date truncation and rounding, GREATEST and LEAST, and
// numbers rounded on their decimal digits.
#include "internal.h"
#include "values.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace oci {

// Rounds or truncates v to scale decimal places on its shortest decimal digits rather than its
// binary value, half away from zero; a negative scale cuts left of the point. Example 1.005 at
// scale 2: digits "1005", exp 0, keep 3, and the cut digit 5 turns "100" into "101", read back as
// 1.01.
double decimalRound(double v, int scale, bool truncate) {
    // NaN, infinities and zero have no digits to cut and come back unchanged.
    if (!std::isfinite(v) || v == 0) return v;
    // The shortest decimal text that reads back as v: 1.005 is "1.005e+00".
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string s(buf, res.ptr);
    // The sign is set aside so both rounding and truncation work on the magnitude, which makes
    // them symmetric about zero.
    bool neg = s[0] == '-';
    if (neg) s.erase(0, 1);
    size_t e = s.find('e');
    int exp = std::atoi(s.c_str() + e + 1);
    std::string digits;
    for (size_t k = 0; k < e; ++k)
        if (s[k] != '.') digits += s[k];
    long keep = long(exp) + 1 + scale; // digits before the cut
    // v already has no more digits than the scale asks for, so it is returned exactly: 2.5 at
    // scale 3 would keep 4 of the 2 digits in "25".
    if (keep >= long(digits.size())) return v;
    // The first dropped digit decides rounding; a keep below zero means every digit lies past the
    // cut, so nothing rounds up.
    bool up = !truncate && keep >= 0 && digits[size_t(keep)] >= '5';
    digits.resize(size_t(std::max(keep, 0L)));
    int top = exp; // the power of ten of the first digit
    // Example 0.004 at scale 0: the text "4e-03" gives exp -3 and keep -2, so every digit falls
    // away and the result is zero.
    if (keep < 0) return 0.0;
    // A carry runs left through nines. Example 9.96 at scale 1: "99" becomes "00", the carry
    // passes the first digit, a 1 is put in front and top rises to 1, giving "1.00e1", that is 10.
    if (up) {
        long k = keep - 1;
        while (k >= 0 && digits[size_t(k)] == '9') digits[size_t(k--)] = '0';
        if (k < 0) {
            digits.insert(digits.begin(), '1');
            ++top;
        } else {
            ++digits[size_t(k)];
        }
    }
    // Only reached with keep 0 and no round-up, as 0.4 at scale 0; with 0.6 the carry has already
    // made "1".
    if (digits.empty()) return 0.0;
    // Rebuilt as scientific text and parsed back, so the result is the double nearest to the kept
    // decimal digits.
    std::string t = std::string(1, digits[0]) + "." + digits.substr(1) + "e" + std::to_string(top);
    double r = 0;
    std::from_chars(t.data(), t.data() + t.size(), r);
    return neg ? -r : r;
}

// Rounds a non-integer to 15 significant digits through text, hiding binary noise from sums and
// divisions: 0.1 + 0.2 comes back as 0.3. Integers and non-finite values pass through untouched.
double significant15(double v) {
    if (!std::isfinite(v) || v == std::trunc(v)) return v;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    double r = v;
    std::from_chars(buf, res.ptr, r);
    return r;
}

namespace {

// Gregorian leap rule; m must be 1 to 12, as it indexes the table directly.
int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

} // namespace

// Truncates d in place to the start of the unit the format names, or with round moves to the next
// unit's start once d is at least half way through it. Returns 0, 1899 for a format it does not
// know, or 1841 when the result passes year 9999; fraction and zone are always cleared.
int truncDate(DateTime& d, const std::string& fmtIn, bool round) {
    std::string f = upperAscii(fmtIn);
    d.fraction = 0;
    d.zone = kNoZone;
    auto startOfDay = [&] { d.hour = d.minute = d.second = 0; };
    // Taken before any field changes: the week branch measures how far into the week the original
    // time lay.
    int64_t secs = secondsOf(d);
    if (f == "SYYYY" || f == "YYYY" || f == "YEAR" || f == "SYEAR" || f == "YYY" || f == "YY" || f == "Y" ||
        f == "RRRR" || f == "RR") {
        // Rounding to a year turns at 1 July.
        bool next = round && d.month >= 7;
        d = DateTime{d.year + (next ? 1 : 0), 1, 1};
    } else if (f == "Q") {
        int first = (d.month - 1) / 3 * 3 + 1;
        // Rounds on from the quarter's middle month's 16th. Example May 16: first is 4, the month
        // is first + 1 and the day is 16, so the result is 1 July; May 15 gives 1 April.
        bool next = round && (d.month > first + 1 || (d.month == first + 1 && d.day >= 16));
        d = DateTime{d.year, first, 1};
        // October opens the last quarter, so rounding it on starts the next year.
        if (next) d = d.month == 10 ? DateTime{d.year + 1, 1, 1} : DateTime{d.year, d.month + 3, 1};
    } else if (f == "MONTH" || f == "MON" || f == "MM" || f == "RM") {
        bool next = round && d.day >= 16;
        d = DateTime{d.year, d.month, 1};
        if (next) d = d.month == 12 ? DateTime{d.year + 1, 1, 1} : DateTime{d.year, d.month + 1, 1};
    } else if (f == "DDD" || f == "DD" || f == "J") {
        bool next = round && d.hour >= 12;
        startOfDay();
        if (next) d = fromSeconds(secondsOf(d) + 86400);
    } else if (f == "DAY" || f == "DY" || f == "D" || f == "IW") {
        // The week's first day: Sunday, or Monday for the ISO week.
        int64_t day = dayNumber(d);
        int y = d.year, m = d.month;
        if (m < 3) {
            m += 12;
            --y;
        }
        // Zeller's congruence, with January and February counted as months 13 and 14 of the year
        // before, yields 0 for Saturday. Example 1 January 2024: 1 + 36 + 23 + 5 + 5 + 100 = 170,
        // and 170 % 7 is 2, a Monday; the next line turns that into weekday 1.
        int zeller = (d.day + 13 * (m + 1) / 5 + y % 100 + y % 100 / 4 + y / 400 + 5 * (y / 100)) % 7;
        int weekday = (zeller + 6) % 7; // 0 = Sunday
        // back counts days since the week's first day: for a Monday it is 1 for DAY and 0 for IW.
        int back = f == "IW" ? (weekday + 6) % 7 : weekday;
        int64_t start = day - back;
        // Half a week is 302400 seconds, so a Wednesday at noon rounds on to the next Sunday. The
        // code takes dayNumber times 86400 to be on the scale of secondsOf and fromSeconds.
        if (round && secs - start * 86400 >= int64_t(7) * 86400 / 2) start += 7;
        d = fromSeconds(start * 86400);
    } else if (f == "HH" || f == "HH12" || f == "HH24") {
        bool next = round && d.minute >= 30;
        d.minute = d.second = 0;
        if (next) d = fromSeconds(secondsOf(d) + 3600);
    } else if (f == "MI") {
        bool next = round && d.second >= 30;
        d.second = 0;
        if (next) d = fromSeconds(secondsOf(d) + 60);
    } else {
        return 1899;
    }
    // Rounding a late date in 9999 up by year, quarter or month lands in 10000 and is refused
    // here.
    if (d.year > 9999) return 1841;
    return 0;
}

namespace {

// Errors reach SQLite as text "ORA-code|-1|detail"; fnScalar builds the same form with its own
// middle field.
void raise(sqlite3_context* ctx, int code, const std::string& detail = std::string()) {
    std::string m = "ORA-" + std::to_string(code) + "|-1|" + detail;
    sqlite3_result_error(ctx, m.c_str(), -1);
}

bool isNumeric(sqlite3_value* v) {
    int t = sqlite3_value_type(v);
    return t == SQLITE_INTEGER || t == SQLITE_FLOAT;
}

// A value as text; false for NULL and the empty text.
bool textOf(sqlite3_value* v, std::string& out) {
    // Integers become decimal text, doubles go through numberText, and text or blobs are copied by
    // byte length, so embedded zero bytes survive.
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return false;
    case SQLITE_INTEGER: out = std::to_string(sqlite3_value_int64(v)); return true;
    case SQLITE_FLOAT: out = numberText(sqlite3_value_double(v)); return true;
    default:
        out.assign(reinterpret_cast<const char*>(sqlite3_value_text(v)), size_t(sqlite3_value_bytes(v)));
        return !out.empty();
    }
}

// Oracle has no empty text: a function's empty result is NULL.
void resultText(sqlite3_context* ctx, const std::string& s) {
    // SQLITE_TRANSIENT makes SQLite copy s, which dies with the caller's frame.
    if (s.empty())
        sqlite3_result_null(ctx);
    else
        sqlite3_result_text(ctx, s.data(), int(s.size()), SQLITE_TRANSIENT);
}

void resultNumber(sqlite3_context* ctx, double v) {
    // 9e15 lies below 2^53, so each such whole double converts to int64 exactly; larger or
    // fractional values stay REAL.
    if (v == std::trunc(v) && std::fabs(v) < 9e15)
        sqlite3_result_int64(ctx, int64_t(v));
    else
        sqlite3_result_double(ctx, v);
}

// A number argument; 1722 for text that is none.
int numberArg(sqlite3_value* v, double& out) {
    // Callers check for NULL first; any non-number value is read through its text form and
    // readNumber's code is passed on unchanged.
    if (isNumeric(v)) {
        out = sqlite3_value_double(v);
        return 0;
    }
    std::string s;
    textOf(v, s);
    Number n;
    if (int code = readNumber(s, n)) return code;
    out = n.value();
    return 0;
}

// A DATE argument (the stored form of a date or timestamp); 1861 for other text, 932 for a number.
int dateArg(sqlite3_value* v, DateTime& d) {
    if (isNumeric(v)) return 932;
    std::string s;
    textOf(v, s);
    return parseStoredStamp(s, d) ? 0 : 1861;
}

// UTF-8 to code points and back; a byte that starts no UTF-8 sequence stands for itself.
std::u32string decode(const std::string& s) {
    std::u32string r;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // A lead byte 110xxxxx, 1110xxxx or 11110xxx opens a 2, 3 or 4 byte sequence, and the mask
        // 0x3F >> n keeps its payload bits. Example C3 A9: n is 1, the payload 3, then (3 << 6) |
        // 0x29 gives 0xE9. A cut-off sequence or a bad continuation byte makes the lead byte a
        // code point of its own.
        size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 0;
        char32_t cp = n ? char32_t(c & (0x3F >> n)) : char32_t(c);
        bool ok = i + n < s.size();
        for (size_t k = 1; ok && k <= n; ++k) {
            unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (t & 0x3F);
        }
        if (!ok) {
            cp = c;
            n = 0;
        }
        r += cp;
        i += n + 1;
    }
    return r;
}

// Writes 1 to 4 bytes by code point size; a lone byte that decode kept as a code point of 0x80 or
// more comes back as a two-byte sequence.
std::string encode(const std::u32string& s) {
    std::string r;
    for (char32_t c : s) {
        if (c < 0x80) {
            r += char(c);
        } else if (c < 0x800) {
            r += char(0xC0 | (c >> 6));
            r += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            r += char(0xE0 | (c >> 12));
            r += char(0x80 | ((c >> 6) & 0x3F));
            r += char(0x80 | (c & 0x3F));
        } else {
            r += char(0xF0 | (c >> 18));
            r += char(0x80 | ((c >> 12) & 0x3F));
            r += char(0x80 | ((c >> 6) & 0x3F));
            r += char(0x80 | (c & 0x3F));
        }
    }
    return r;
}

// Simple case mapping of Latin (with Latin-1 and Extended-A), Greek, Cyrillic and
// full-width Latin letters; kana, kanji and everything else map to themselves.
char32_t upperOf(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c < 0x80) return c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;
    // In these runs a capital and its small letter are neighbours, the capital on the even code
    // point: 0x101 maps to 0x100, and 0x100 stays.
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c & 1) ? c - 1 : c;
    // Here the pairing is shifted by one, the capital on the odd point: 0x13A maps to 0x139.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
    if (c == 0x131) return 'I';
    // Tested before the run below, whose offset would send 0x3C2 to 0x3A2.
    if (c == 0x3C2) return 0x3A3;
    if (c >= 0x3B1 && c <= 0x3C9) return c - 0x20;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;
    return c;
}

// Mirrors upperOf run by run; a code point in no run comes back unchanged.
char32_t lowerOf(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c < 0x80) return c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if (c == 0x178) return 0xFF;
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c & 1) ? c : c + 1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    if (c == 0x130) return 'i';
    // 0x3A2 is skipped, so nothing lowers into 0x3C2.
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;
    return c;
}

// Letters and digits continue a word for INITCAP; spaces and punctuation end it.
bool wordChar(char32_t c) {
    // isalnum only sees values below 0x80, which stay within its defined range.
    if (c < 0x80) return std::isalnum(int(c)) != 0;
    if (c == 0xD7 || c == 0xF7 || (c >= 0x80 && c <= 0xBF)) return false;
    // These ranges end a word; any other code point outside ASCII, whatever its script, continues
    // one.
    if ((c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x3003) || (c >= 0x3008 && c <= 0x3011) ||
        (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) ||
        (c >= 0xFF5B && c <= 0xFF65))
        return false;
    return true;
}

// mode 0 is upper, 1 lower, 2 INITCAP, where start depends on the mapped character: "o'neil 2nd"
// gives "O'Neil 2nd", as the apostrophe and the space restart a word, while 2 maps to itself and,
// being a word character, leaves n and d lowercase.
void caseMap(sqlite3_context* ctx, sqlite3_value** argv, int mode) {
    std::string s;
    if (!textOf(argv[0], s)) {
        sqlite3_result_null(ctx);
        return;
    }
    std::u32string u = decode(s);
    bool start = true;
    for (char32_t& c : u) {
        if (mode == 0) {
            c = upperOf(c);
        } else if (mode == 1) {
            c = lowerOf(c);
        } else {
            c = start ? upperOf(c) : lowerOf(c);
            start = !wordChar(c);
        }
    }
    resultText(ctx, encode(u));
}

void fnUpper(sqlite3_context* ctx, int, sqlite3_value** argv) {
    caseMap(ctx, argv, 0);
}
void fnLower(sqlite3_context* ctx, int, sqlite3_value** argv) {
    caseMap(ctx, argv, 1);
}
void fnInitcap(sqlite3_context* ctx, int, sqlite3_value** argv) {
    caseMap(ctx, argv, 2);
}

// TRIM, LTRIM and RTRIM of a set of characters (blank by default).
void trimSides(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool left, bool right) {
    std::string s, set = " ";
    // A NULL or empty set gives NULL, the same as a NULL text.
    if (!textOf(argv[0], s) || (argc > 1 && !textOf(argv[1], set))) {
        sqlite3_result_null(ctx);
        return;
    }
    std::u32string u = decode(s), chars = decode(set);
    size_t a = 0, b = u.size();
    while (left && a < b && chars.find(u[a]) != std::u32string::npos) ++a;
    while (right && b > a && chars.find(u[b - 1]) != std::u32string::npos) --b;
    resultText(ctx, encode(u.substr(a, b - a)));
}
void fnTrim(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    trimSides(ctx, argc, argv, true, true);
}
// TRIM(LEADING|TRAILING|BOTH c FROM s) as ora_trim('L'|'T'|'B', c, s): c is
// one character (30001 otherwise); a NULL c or s gives NULL.
void fnTrimFrom(sqlite3_context* ctx, int, sqlite3_value** argv) {
    std::string side, set, s;
    // side gets no NULL check: a NULL or empty side, or any value but "L" or "T", trims both ends.
    textOf(argv[0], side);
    if (!textOf(argv[1], set) || !textOf(argv[2], s)) {
        sqlite3_result_null(ctx);
        return;
    }
    if (decode(set).size() != 1) {
        raise(ctx, 30001);
        return;
    }
    // trimSides takes the text first and the set second, so the arguments are swapped.
    sqlite3_value* args[] = {argv[2], argv[1]};
    trimSides(ctx, 2, args, side != "T", side != "L");
}
void fnLtrim(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    trimSides(ctx, argc, argv, true, false);
}
void fnRtrim(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    trimSides(ctx, argc, argv, false, true);
}

// TRANSLATE(s, from, to): each character of s found in from becomes the
// character at its first place there in to, or goes when to is shorter; a
// NULL argument gives NULL.
void fnTranslate(sqlite3_context* ctx, int, sqlite3_value** argv) {
    std::string s, from, to;
    if (!textOf(argv[0], s) || !textOf(argv[1], from) || !textOf(argv[2], to)) {
        sqlite3_result_null(ctx);
        return;
    }
    // find returns the first place, so a character repeated in from keeps its first mapping.
    // Example TRANSLATE('a-b', '-ab', '_') gives "_": '-' at place 0 becomes '_', while a and b
    // lie past the end of to and go.
    const std::u32string f = decode(from), t = decode(to);
    std::u32string r;
    for (char32_t c : decode(s)) {
        const size_t k = f.find(c);
        if (k == std::u32string::npos)
            r += c;
        else if (k < t.size())
            r += t[k];
    }
    resultText(ctx, encode(r));
}

// REPLACE(s, x[, y]): a NULL or absent y removes x; a NULL x leaves s.
void fnReplace(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    std::string s, x, y;
    if (!textOf(argv[0], s)) {
        sqlite3_result_null(ctx);
        return;
    }
    // An empty x counts as absent as well, which keeps the search below from matching at the same
    // position forever.
    if (!textOf(argv[1], x)) {
        resultText(ctx, s);
        return;
    }
    if (argc > 2) textOf(argv[2], y);
    std::string r;
    size_t p = 0;
    // Matches are replaced left to right without overlap: REPLACE('aaa', 'aa', 'b') gives "ba".
    for (size_t f; (f = s.find(x, p)) != std::string::npos; p = f + x.size()) r += s.substr(p, f - p) + y;
    r += s.substr(p);
    resultText(ctx, r);
}

// LPAD and RPAD to n characters, cutting a longer text to its first n.
void pad(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool left) {
    std::string s, with = " ";
    double n = 0;
    // An empty pad text also gives NULL, so p below is never empty and the modulo in the fill loop
    // never divides by zero.
    if (!textOf(argv[0], s) || sqlite3_value_type(argv[1]) == SQLITE_NULL ||
        (argc > 2 && !textOf(argv[2], with))) {
        sqlite3_result_null(ctx);
        return;
    }
    if (int code = numberArg(argv[1], n)) {
        raise(ctx, code);
        return;
    }
    // A fractional length is cut toward zero when converted, so 2.9 pads to 2 and 0.5 gives NULL
    // here.
    if (n < 1 || n > 32767) {
        sqlite3_result_null(ctx);
        return;
    }
    size_t want = size_t(n);
    std::u32string u = decode(s), p = decode(with);
    if (u.size() >= want) {
        resultText(ctx, encode(u.substr(0, want)));
        return;
    }
    std::u32string fill;
    while (fill.size() < want - u.size()) fill += p[fill.size() % p.size()];
    resultText(ctx, encode(left ? fill + u : u + fill));
}
void fnLpad(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    pad(ctx, argc, argv, true);
}
void fnRpad(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    pad(ctx, argc, argv, false);
}

void resultDate(sqlite3_context* ctx, const DateTime& d) {
    if (d.year < 1 || d.year > 9999) {
        raise(ctx, 1841);
        return;
    }
    DateTime t = d;
    t.fraction = 0;
    resultText(ctx, formatStoredDate(t));
}

// ADD_MONTHS: the last day of a month, or a day past the new month's end, gives its last day.
void fnAddMonths(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    DateTime d;
    double n = 0;
    int code = dateArg(argv[0], d);
    if (!code) code = numberArg(argv[1], n);
    if (code) {
        raise(ctx, code);
        return;
    }
    // Months are counted from year 0 so one range check covers the year: 12 to 119999 is years 1
    // to 9999. The month count is cut toward zero, so -1.5 moves back one month.
    int64_t months = int64_t(d.year) * 12 + (d.month - 1) + int64_t(std::trunc(n));
    if (months < 12 || months >= int64_t(10000) * 12) {
        raise(ctx, 1841);
        return;
    }
    int y = int(months / 12), m = int(months % 12) + 1;
    // Example 31 January 2023 plus 1: day 31 is January's last, so the result is 28 February; 28
    // February 2023 plus 1 is a month end too and gives 31 March. The time of day is kept.
    bool last = d.day == daysInMonth(d.year, d.month);
    d.day = last || d.day > daysInMonth(y, m) ? daysInMonth(y, m) : d.day;
    d.year = y;
    d.month = m;
    resultDate(ctx, d);
}

void fnLastDay(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    DateTime d;
    if (int code = dateArg(argv[0], d)) {
        raise(ctx, code);
        return;
    }
    d.day = daysInMonth(d.year, d.month);
    resultDate(ctx, d);
}

// MONTHS_BETWEEN: whole months when the days agree or both are month ends, else
// the rest in 31-day months.
void fnMonthsBetween(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    DateTime a, b;
    int code = dateArg(argv[0], a);
    if (!code) code = dateArg(argv[1], b);
    if (code) {
        raise(ctx, code);
        return;
    }
    // Example a 15 March 2024, b 10 February 2024 at the same time: months 1, rest 5/31, result
    // 1.16129032258065 after significant15.
    int64_t months = (int64_t(a.year) - b.year) * 12 + (a.month - b.month);
    bool lastA = a.day == daysInMonth(a.year, a.month), lastB = b.day == daysInMonth(b.year, b.month);
    if (a.day == b.day || (lastA && lastB)) {
        sqlite3_result_int64(ctx, months);
        return;
    }
    // Times count only when the days differ; on equal days the branch above has already answered
    // whole months.
    double secsA = a.hour * 3600 + a.minute * 60 + a.second, secsB = b.hour * 3600 + b.minute * 60 + b.second;
    double rest = ((a.day - b.day) + (secsA - secsB) / 86400.0) / 31.0;
    sqlite3_result_double(ctx, significant15(double(months) + rest));
}

// GREATEST and LEAST: the first argument's type decides how all compare; any NULL gives NULL.
void extreme(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool greatest) {
    // Empty text counts as NULL too, and the check runs before any conversion, so a NULL anywhere
    // wins over a conversion error.
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL ||
            (sqlite3_value_type(argv[i]) == SQLITE_TEXT && sqlite3_value_bytes(argv[i]) == 0)) {
            sqlite3_result_null(ctx);
            return;
        }
    // Later arguments are read with numberArg, and text that is no number raises its code; the
    // strict comparison keeps the earliest of equal values.
    if (isNumeric(argv[0])) {
        int best = 0;
        double bv = sqlite3_value_double(argv[0]);
        for (int i = 1; i < argc; ++i) {
            double v = 0;
            if (int code = numberArg(argv[i], v)) {
                raise(ctx, code);
                return;
            }
            if (greatest ? v > bv : v < bv) {
                bv = v;
                best = i;
            }
        }
        // A winning number comes back in its own form, a winning text as the number it read as.
        if (isNumeric(argv[best]))
            sqlite3_result_value(ctx, argv[best]);
        else
            resultNumber(ctx, bv);
        return;
    }
    // Text compares byte by byte on the textOf forms, so GREATEST('10', '9') gives '9'.
    std::string best, v;
    textOf(argv[0], best);
    for (int i = 1; i < argc; ++i) {
        textOf(argv[i], v);
        if (greatest ? v > best : v < best) best = v;
    }
    resultText(ctx, best);
}
void fnGreatest(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc < 1) {
        raise(ctx, 938);
        return;
    }
    extreme(ctx, argc, argv, true);
}
void fnLeast(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc < 1) {
        raise(ctx, 938);
        return;
    }
    extreme(ctx, argc, argv, false);
}

// ROUND of a number to n places (n may be negative), half away from zero; of a date to a unit.
void fnRound(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL ||
        (argc > 1 && sqlite3_value_type(argv[1]) == SQLITE_NULL)) {
        sqlite3_result_null(ctx);
        return;
    }
    // Anything that is not TEXT, numbers and blobs alike, rounds as a number.
    if (isNumeric(argv[0]) || sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        double places = 0;
        // Any failure to read places is reported as 1722, whatever code numberArg gave.
        if (argc > 1 && numberArg(argv[1], places)) {
            raise(ctx, 1722);
            return;
        }
        // A negative places value still goes through decimalRound, so ROUND(1234, -2) gives 1200.
        if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && places >= 0) {
            sqlite3_result_value(ctx, argv[0]);
            return;
        }
        resultNumber(ctx, decimalRound(sqlite3_value_double(argv[0]), int(std::trunc(places)), false));
        return;
    }
    std::string s, fmt = "DD";
    textOf(argv[0], s);
    DateTime d;
    if (!parseStoredStamp(s, d)) {
        // Text that reads as a number rounds as one.
        Number n;
        double places = 0;
        if (!parseNumber(s, n) || (argc > 1 && numberArg(argv[1], places))) {
            raise(ctx, 1722);
            return;
        }
        resultNumber(ctx, decimalRound(n.value(), int(std::trunc(places)), false));
        return;
    }
    // An empty format text also replaces DD, as textOf fills out before reporting it empty, and
    // truncDate then answers 1899.
    if (argc > 1) textOf(argv[1], fmt);
    if (int code = truncDate(d, fmt, true)) {
        raise(ctx, code);
        return;
    }
    resultDate(ctx, d);
}

// SUM and AVG: exact over integers, over other numbers exact on their
// decimals while 38 digits hold the sum (then a compensated binary sum), the
// result at 15 significant digits; as aggregates and over windows.
// Zero-filled by SQLite: every member starts at zero.
struct Sum {
    // The number of non-NULL values in the frame: the step adds one, the inverse removes one.
    int64_t count;
    bool inexact;  // a value that is no integer was added
    bool overflow; // the integers' sum left 64 bits
    // Exact sum of integer values, including doubles that are whole and below 9e15.
    int64_t i;
    double d, carry; // compensated (Neumaier) sum of the non-integers
    // Their exact sum while lost is false, as bytes: SQLite aligns the
    // context to 8 bytes, a Decimal needs 16.
    unsigned char exactBytes[sizeof(Decimal)];
    bool lost; // the exact sum needed more than 38 digits
    bool failed;
    Decimal exact() const {
        Decimal r;
        std::memcpy(static_cast<void*>(&r), exactBytes, sizeof r);
        return r;
    }
    // Neumaier's step keeps in carry what the rounded d + x lost: with d 1e16 and x 1, t stays
    // 1e16 and carry gains 1. The value also joins the exact decimal sum; once addExact fails,
    // lost stays set for good.
    void add(double x) {
        double t = d + x;
        carry += std::fabs(d) >= std::fabs(x) ? (d - t) + x : (x - t) + d;
        d = t;
        Number n;
        n.integer = false;
        n.d = x;
        Decimal sum = exact();
        lost = lost || !addExact(sum, decimalOf(n));
        std::memcpy(exactBytes, static_cast<const void*>(&sum), sizeof sum);
    }
};

// sign is 1 for a step and -1 for the inverse that drops a row leaving a window frame. A failed
// allocation or a NULL value leaves the state untouched.
void sumStep(sqlite3_context* ctx, int, sqlite3_value** argv, int sign) {
    Sum* a = static_cast<Sum*>(sqlite3_aggregate_context(ctx, sizeof(Sum)));
    if (!a || sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
    double v = 0;
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
        int64_t x = sqlite3_value_int64(argv[0]), r;
        if (!(sign > 0 ? __builtin_add_overflow(a->i, x, &r) : __builtin_sub_overflow(a->i, x, &r)))
            a->i = r;
        else
            a->overflow = true;
    } else if (numberArg(argv[0], v) == 0) {
        // Whole doubles join the integer sum, so 2.0 + 3 stays an exact integer result.
        if (v == std::trunc(v) && std::fabs(v) < 9e15) {
            int64_t r;
            if (!(sign > 0 ? __builtin_add_overflow(a->i, int64_t(v), &r)
                           : __builtin_sub_overflow(a->i, int64_t(v), &r)))
                a->i = r;
            else
                a->overflow = true;
        } else {
            a->inexact = true;
            a->add(double(sign) * v);
        }
    } else {
        // Text that is no number is reported at the end, not at its row, and still counts toward
        // count.
        a->failed = true;
    }
    a->count += sign;
}

// keep is set for xValue, which must allocate as the window goes on; xFinal passes 0, and SQLite
// then gives null when no row reached the step, which answers NULL. A bad text beats an integer
// overflow, and both beat an empty set.
void sumFinal(sqlite3_context* ctx, bool average, bool keep) {
    Sum* a = static_cast<Sum*>(sqlite3_aggregate_context(ctx, keep ? int(sizeof(Sum)) : 0));
    if (a && a->failed) {
        raise(ctx, 1722);
        return;
    }
    if (a && a->overflow) {
        raise(ctx, 1426);
        return;
    }
    if (!a || a->count == 0) {
        sqlite3_result_null(ctx);
        return;
    }
    if (!average && !a->inexact) {
        sqlite3_result_int64(ctx, a->i);
        return;
    }
    Number integers, kept;
    integers.i = a->i;
    Decimal exact = a->exact();
    // The integer part joins the exact decimal sum; AVG divides it by the count in decimal, SUM
    // passes it through keepDecimal.
    if (!a->lost && addExact(exact, decimalOf(integers))) {
        Number count;
        count.i = a->count;
        int code = average ? decimalArith(exact, '/', decimalOf(count), kept) : keepDecimal(exact, kept);
        if (code) {
            raise(ctx, code);
            return;
        }
        kept.result(ctx);
        return;
    }
    // When the exact sum could not hold the digits, the binary sums are combined and the total or
    // its average rounded to 15 significant digits.
    double total = double(a->i) + (a->d + a->carry);
    resultNumber(ctx, significant15(average ? total / double(a->count) : total));
}

void fnSumStep(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    sumStep(ctx, argc, argv, 1);
}
void fnSumInverse(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    sumStep(ctx, argc, argv, -1);
}
void fnSumFinal(sqlite3_context* ctx) {
    sumFinal(ctx, false, false);
}
void fnSumValue(sqlite3_context* ctx) {
    sumFinal(ctx, false, true);
}
void fnAvgFinal(sqlite3_context* ctx) {
    sumFinal(ctx, true, false);
}
void fnAvgValue(sqlite3_context* ctx) {
    sumFinal(ctx, true, true);
}

// A scalar subquery's value, given how many rows (at most 2) it has.
void fnScalar(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // argv[0] is the row count; more than one raises 1427, with argv[2] or -1 as the message's
    // middle field.
    if (sqlite3_value_int64(argv[0]) > 1) {
        char m[48];
        std::snprintf(m, sizeof m, "ORA-1427|%d|", argc > 2 ? sqlite3_value_int(argv[2]) : -1);
        sqlite3_result_error(ctx, m, -1);
        return;
    }
    sqlite3_result_value(ctx, argv[1]);
}

} // namespace

// ora_sum and ora_avg share step and inverse and differ only in how the state is read, so both run
// as aggregates and over sliding frames. Names registered twice are told apart by argument count,
// -1 accepting any; the deterministic flag lets SQLite evaluate a call with constant arguments
// once.
void registerScalarFunctions(Session& s) {
    sqlite3_create_window_function(s.conn, "ora_sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &s, fnSumStep,
                                   fnSumFinal, fnSumValue, fnSumInverse, nullptr);
    sqlite3_create_window_function(s.conn, "ora_avg", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &s, fnSumStep,
                                   fnAvgFinal, fnAvgValue, fnSumInverse, nullptr);
    struct F {
        const char* name;
        int args;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
    };
    static const F fns[] = {
        {"ora_upper", 1, fnUpper},
        {"ora_lower", 1, fnLower},
        {"ora_initcap", 1, fnInitcap},
        {"ora_trim", 1, fnTrim},
        {"ora_trim", 3, fnTrimFrom},
        {"ora_translate", 3, fnTranslate},
        {"ora_ltrim", 1, fnLtrim},
        {"ora_ltrim", 2, fnLtrim},
        {"ora_rtrim", 1, fnRtrim},
        {"ora_rtrim", 2, fnRtrim},
        {"ora_replace", 2, fnReplace},
        {"ora_replace", 3, fnReplace},
        {"ora_lpad", 2, fnLpad},
        {"ora_lpad", 3, fnLpad},
        {"ora_rpad", 2, fnRpad},
        {"ora_rpad", 3, fnRpad},
        {"ora_add_months", 2, fnAddMonths},
        {"ora_last_day", 1, fnLastDay},
        {"ora_months_between", 2, fnMonthsBetween},
        {"ora_greatest", -1, fnGreatest},
        {"ora_least", -1, fnLeast},
        {"ora_round", 1, fnRound},
        {"ora_round", 2, fnRound},
        {"ora_scalar", 2, fnScalar},
        {"ora_scalar", 3, fnScalar},
    };
    for (const F& f : fns)
        sqlite3_create_function_v2(s.conn, f.name, f.args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &s, f.fn,
                                   nullptr, nullptr, nullptr);
}

} // namespace oci
