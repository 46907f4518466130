/*
 * Converts values between SQLite's storage and Oracle-style column types: number text and binary
 * floating values, dates and timestamps in a stored text form, format-model reading and writing of
 * dates and numbers, intervals, row ids and declared types. convertForColumn is the write path: it
 * fills a ColumnValue from the SQLite argument, convertValue picks a conversion by the DeclType
 * that parseDeclType builds from the column's declaration, and the result goes back through the
 * SQLite context. Date reading takes a missing year and month from nowLocal, which setClock can
 * fix for the whole process. Errors are returned as int codes, 0 meaning success. Caches under a
 * lock or in thread-local storage keep the last format model, model check and declarations, since
 * every converted row repeats them.
 */
#include "values.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <set>
#include <string_view>

namespace oci {

// The model convertValue compares the session's date format with; when they match, a text of the
// stored shape is read without the format model, and formatStoredDate writes that same shape.
const char* const kDefaultDateFormat = "YYYY-MM-DD HH24:MI:SS";

namespace {

// The shortest digits that read back as v (finite, not 0), without an
// exponent: "0.5" is ".5", 1.5e20 is "150000000000000000000". Written into
// out when it fits; its length either way.
size_t plainNumberText(double v, char* out, size_t room) {
    // Forty bytes hold any double in scientific form: at most 17 significant digits, a sign, the
    // point and a three-digit exponent.
    char buf[40];
    // Shortest round-trip digits in scientific form, such as "1.5e+20" for 1.5e20 and "5e-02" for
    // 0.05; the digits and exponent are then laid out again without the exponent.
    const char* end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific).ptr;
    // [-]d[.ddd]e(+|-)xx
    const char* p = buf;
    const bool negative = *p == '-';
    if (negative) ++p;
    // Mantissa digits with the point dropped; trailing zeros are trimmed next, keeping at least
    // one digit.
    char digits[24];
    size_t count = 0;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.') digits[count++] = *p;
    while (count > 1 && digits[count - 1] == '0') --count;
    int exponent = 0;
    // The exponent's sign follows the 'e'; the loop after it skips both and accumulates the
    // decimal digits.
    const bool below = p + 1 < end && p[1] == '-';
    for (p += 2; p < end; ++p) exponent = exponent * 10 + (*p - '0');
    if (below) exponent = -exponent;
    // For "5e-02" the exponent is -2 and point is -1, so one zero goes between the point and the
    // digits, giving ".05"; for "1.5e+20" point is 21, so "15" is followed by nineteen zeros.
    const int point = exponent + 1; // digits before the decimal point
    size_t n = 0;
    // Counts every character but stores only those within room, so a call with room 0 measures the
    // text and a second call writes it, as numberText does.
    auto put = [&](char c) {
        if (n < room) out[n] = c;
        ++n;
    };
    if (negative) put('-');
    // No "0" is written before the point when the magnitude is below one.
    if (point <= 0) {
        put('.');
        for (int k = point; k < 0; ++k) put('0');
        for (size_t k = 0; k < count; ++k) put(digits[k]);
    } else {
        // Runs to the larger of the digit count and point: zeros fill integer places past the
        // digits, and the point is written only when digits remain after it, so 1.25 (point 1,
        // three digits) gives "1.25" and 1500 gives "1500".
        for (int k = 0; k < point || size_t(k) < count; ++k) {
            if (k == point) put('.');
            put(size_t(k) < count ? digits[k] : '0');
        }
    }
    return n;
}

} // namespace

// Writes at most kShortNumberText characters and returns their count, or 0 when the value is not
// finite or its text would not fit; zero is written as "0".
size_t shortNumberText(double v, char* out) {
    if (v == 0) {
        out[0] = '0';
        return 1;
    }
    if (!std::isfinite(v)) return 0;
    // Whole values under 1e15 print through int64_t, so 42.0 gives "42"; anything else goes
    // through the plain digit layout.
    if (std::fabs(v) < 1e15 && v == std::trunc(v))
        return size_t(std::to_chars(out, out + kShortNumberText, int64_t(v)).ptr - out);
    // When plainNumberText reports more than the room, out holds only a prefix, so the 0 return
    // tells the caller to ignore it.
    const size_t n = plainNumberText(v, out, kShortNumberText);
    return n <= kShortNumberText ? n : 0;
}

// Any double as text: the short form when it fits, "NaN" for not-a-number, "~" and "-~" for the
// infinities, else the full plain digits, which run past three hundred characters for the largest
// and tiniest magnitudes.
std::string numberText(double v) {
    char quick[kShortNumberText];
    if (size_t n = shortNumberText(v, quick)) return std::string(quick, n);
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "~" : "-~";
    // The first call only measures, with room 0; the second fills a string of exactly that length.
    std::string out(plainNumberText(v, nullptr, 0), '\0');
    plainNumberText(v, out.data(), out.size());
    return out;
}

// Text for the binary floating types: blanks around it are allowed; inside, an optional sign,
// digits with an optional fraction (at least one digit in all) and an optional exponent with at
// least one digit. Blank or malformed text returns 1722 and leaves out unchanged; an overflow
// returns 1426.
int readBinaryNumber(const std::string& in, double& out) {
    size_t a = in.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return 1722;
    size_t b = in.find_last_not_of(" \t\r\n") + 1;
    const char* s = in.c_str();
    size_t i = a;
    if (s[i] == '+' || s[i] == '-') ++i;
    size_t digits = 0;
    for (; i < b && std::isdigit(static_cast<unsigned char>(s[i])); ++i) ++digits;
    if (i < b && s[i] == '.')
        for (++i; i < b && std::isdigit(static_cast<unsigned char>(s[i])); ++i) ++digits;
    if (digits == 0) return 1722;
    if (i < b && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < b && (s[i] == '+' || s[i] == '-')) ++i;
        size_t from = i;
        while (i < b && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        if (i == from) return 1722;
    }
    // Anything between the number and the trailing blanks, as in "1.5x" or "1 2", fails here.
    if (i != b) return 1722;
    // The whole text is a number: strtod reads it, rounding to the nearest
    // double (to 0 below the smallest).
    out = std::strtod(s + a, nullptr);
    // An overflow such as "1e999" reads as infinity and returns 1426, with out already written.
    return std::isinf(out) ? 1426 : 0;
}

double floatValue(float f) {
    char buf[32];
    const char* end = std::to_chars(buf, buf + sizeof buf, f).ptr;
    double d = 0;
    std::from_chars(buf, end, d);
    return d;
}

// An integer result when the number holds one exactly, else a double.
void Number::result(sqlite3_context* ctx) const {
    if (integer)
        sqlite3_result_int64(ctx, i);
    else
        sqlite3_result_double(ctx, d);
}

// Reads NUMBER text with blanks trimmed, by the grammar of readBinaryNumber, and keeps it as an
// integer when it can. Returns 0, 1722 for blank or malformed text, or 1426 for more than 15
// significant digits, a value that is not finite, or a magnitude of 1E126 or more; with 1426 out
// may already be written.
int readNumber(const std::string& in, Number& out) {
    size_t a = in.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return 1722;
    size_t b = in.find_last_not_of(" \t\r\n");
    // The text without its blanks; what follows it in `in` is a blank or the
    // terminator, so the C library's readers stop at its end.
    const std::string_view s(in.data() + a, b - a + 1);
    size_t i = 0;
    const bool neg = s[0] == '-';
    if (s[0] == '+' || s[0] == '-') ++i;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    size_t intStart = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    size_t intDigits = i - intStart;
    size_t fracStart = i, fracDigits = 0;
    bool point = false;
    if (i < s.size() && s[i] == '.') {
        point = true;
        ++i;
        fracStart = i;
        while (i < s.size() && isDigit(s[i])) ++i;
        fracDigits = i - fracStart;
    }
    if (intDigits + fracDigits == 0) return 1722;
    bool exp = false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        exp = true;
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t e = i;
        while (i < s.size() && isDigit(s[i])) ++i;
        if (i == e) return 1722;
    }
    if (i != s.size()) return 1722;
    // The digits as an integer, when there are few enough to hold exactly.
    const size_t allDigits = intDigits + fracDigits;
    uint64_t m = 0;
    // Up to 18 digits make m exact in uint64_t and below 10^18, so it also fits int64_t; longer
    // texts leave m at 0 and use strtoll or strtod instead.
    if (allDigits <= 18) {
        for (size_t k = intStart; k < intStart + intDigits; ++k) m = m * 10 + uint64_t(s[k] - '0');
        for (size_t k = fracStart; k < fracStart + fracDigits; ++k) m = m * 10 + uint64_t(s[k] - '0');
    }
    // Plain integer text: up to 18 digits come from m directly, so "-000123" gives -123; 19 digits
    // go to strtoll, and an overflow there (errno set) falls through to the double reading below.
    if (!point && !exp && intDigits <= 19) {
        if (intDigits <= 18) {
            out.integer = true;
            out.i = neg ? -int64_t(m) : int64_t(m);
            return 0;
        }
        errno = 0;
        long long v = std::strtoll(s.data(), nullptr, 10);
        if (errno == 0) {
            out.integer = true;
            out.i = v;
            return 0;
        }
    }
    // The significant digits, without leading and trailing zeros.
    auto digitAt = [&](size_t k) { return k < intDigits ? s[intStart + k] : s[fracStart + k - intDigits]; };
    size_t first = 0, last = allDigits;
    while (first < allDigits && digitAt(first) == '0') ++first;
    while (last > first && digitAt(last - 1) == '0') --last;
    size_t significant = last - first;
    out.integer = false;
    // Fast path: "12.50" gives m 1250 and fracDigits 2, so 1250 / 1e2 is exactly 12.5; a text with
    // an exponent, or more than 2^53 as digits, goes to strtod.
    if (!exp && allDigits <= 18 && m <= (uint64_t(1) << 53) && fracDigits <= 22) {
        // Both the digits and the power of ten are doubles exactly, so their
        // quotient is the nearest double to the text, as strtod reads it.
        static const double tens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        out.d = double(m) / tens[fracDigits];
        if (neg) out.d = -out.d;
    } else {
        out.d = std::strtod(s.data(), nullptr);
    }
    // A whole value below 9e15 becomes an integer, so "3.0" and "1e3" read as 3 and 1000.
    if (out.d == std::trunc(out.d) && std::fabs(out.d) < 9e15) {
        out.integer = true;
        out.i = int64_t(out.d);
    }
    // Checked after out is filled: "1234567890.123456" has sixteen significant digits and gives
    // 1426; leading and trailing zeros do not count.
    if (significant > 15 || !std::isfinite(out.d)) return 1426;
    // Oracle keeps magnitudes below 1E126; below 1E-130 a value is 0.
    if (std::fabs(out.d) >= 1e126) return 1426;
    // A magnitude this small becomes an exact integer zero rather than an error.
    if (std::fabs(out.d) < 1e-130) {
        out.integer = true;
        out.i = 0;
        out.d = 0;
    }
    return 0;
}

namespace {
// Guards gClockFixed and gClock, which setClock writes and nowLocal reads from any thread.
std::mutex gClockMutex;
// While true, nowLocal returns gClock instead of the system's local time.
bool gClockFixed = false;
// The fixed time, read only while gClockFixed is set.
DateTime gClock;
} // namespace

// "system" returns to the real clock; any other text must be in the stored date form, optionally
// with its time, and then becomes what every later nowLocal returns. Text that does not read
// returns false and leaves the clock as it was.
bool setClock(const std::string& text) {
    std::lock_guard<std::mutex> g(gClockMutex);
    if (text == "system") {
        gClockFixed = false;
        return true;
    }
    DateTime d;
    if (!parseStoredDate(text, d)) return false;
    gClock = d;
    gClockFixed = true;
    return true;
}

DateTime nowLocal() {
    {
        std::lock_guard<std::mutex> g(gClockMutex);
        // The fixed clock comes before the per-thread cache below, so setClock takes effect at
        // once, even within the same second.
        if (gClockFixed) return gClock;
    }
    // The broken-down time is worked out once a second: a write of many
    // rows reads the clock for each value it converts.
    thread_local std::time_t last = -1;
    // Kept per thread, so no lock is needed; its fraction and zone stay those of a default
    // DateTime.
    thread_local DateTime d;
    std::time_t t = std::time(nullptr);
    // Same second as the last reading: the broken-down time kept is still the one to return.
    if (t == last) return d;
    std::tm tm{};
    // localtime_r, the reentrant form, because several threads may convert at once.
    localtime_r(&t, &tm);
    d = DateTime{};
    d.year = tm.tm_year + 1900;
    d.month = tm.tm_mon + 1;
    d.day = tm.tm_mday;
    d.hour = tm.tm_hour;
    d.minute = tm.tm_min;
    d.second = tm.tm_sec;
    last = t;
    return d;
}

// The local zone's current offset from UTC in minutes, east positive: tm_gmtoff is in seconds, so
// 19800 gives 330.
int localOffsetMinutes() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return int(tm.tm_gmtoff / 60);
}

// Minutes as "+hh:mm": 330 gives "+05:30", -90 gives "-01:30" and 0 gives "+00:00".
std::string zoneText(int m) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", m < 0 ? '-' : '+', std::abs(m) / 60, std::abs(m) % 60);
    return buf;
}

// The stored form "YYYY-MM-DD HH:MM:SS", nineteen characters whenever each field fits its width.
std::string formatStoredDate(const DateTime& d) {
    auto fits = [](int v, int limit) { return v >= 0 && v < limit; };
    // A negative field or one too wide, such as year 12000, goes through snprintf, which writes
    // the sign and the extra digits, so the text is no longer of the stored shape.
    if (!fits(d.year, 10000) || !fits(d.month, 100) || !fits(d.day, 100) || !fits(d.hour, 100) ||
        !fits(d.minute, 100) || !fits(d.second, 100)) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour,
                      d.minute, d.second);
        return buf;
    }
    // Written digit by digit: every date a write stores passes here.
    char buf[19];
    // Writes v's low digits right to left into width places, zero-filled; this is why the fields
    // were range-checked first.
    auto put = [&](int at, int v, int width) {
        for (int k = width - 1; k >= 0; --k, v /= 10) buf[at + k] = char('0' + v % 10);
    };
    put(0, d.year, 4);
    buf[4] = '-';
    put(5, d.month, 2);
    buf[7] = '-';
    put(8, d.day, 2);
    buf[10] = ' ';
    put(11, d.hour, 2);
    buf[13] = ':';
    put(14, d.minute, 2);
    buf[16] = ':';
    put(17, d.second, 2);
    return std::string(buf, sizeof buf);
}

// Returns the error of the first field out of range in this order, so month 13 with day 40 reports
// the month. The day is checked against 31 first and against its own month only after the time
// fields, so day 30 in month 2 reports 1839 only when the time is valid.
int dateRangeError(const DateTime& d) {
    if (d.year < 1 || d.year > 9999) return 1841;
    if (d.month < 1 || d.month > 12) return 1843;
    if (d.day < 1 || d.day > 31) return 1847;
    if (d.hour < 0 || d.hour > 23) return 1850;
    if (d.minute < 0 || d.minute > 59) return 1851;
    if (d.second < 0 || d.second > 59) return 1852;
    if (d.day > daysOfMonth(d.year, d.month)) return 1839;
    if (d.fraction < 0 || d.fraction > 999999999) return 1880;
    // kNoZone means no zone is attached and skips the check; a set zone must lie from -720 to 840
    // minutes, -12:00 to +14:00.
    if (d.zone != kNoZone && (d.zone < -12 * 60 || d.zone > 14 * 60)) return 1874;
    return 0;
}

// Days in month m of year y, 0 for a month outside 1 to 12. Gregorian leap years: 2000 and 2400
// are leap, 1900 and 2100 are not.
int daysOfMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12) return 0;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

namespace {

// Digits only: at least one and at most most of them; false for anything else.
bool digitsAt(const char* s, size_t size, size_t& at, size_t most, int& out) {
    // On return at is past the digits read and out holds their value, 0 when none were read; at
    // most `most` digits are taken, so "12345" with most 4 reads 1234 and leaves at on the '5'.
    size_t from = at;
    int v = 0;
    while (at < size && at - from < most && s[at] >= '0' && s[at] <= '9') v = v * 10 + (s[at++] - '0');
    out = v;
    return at > from;
}

// The date part of the stored form: 0, -1 when the text has another shape, or
// the error of its first field out of range (in the order a format model
// reads them, the days of the month last).
int readStoredDate(const char* s, size_t size, DateTime& d) {
    d = DateTime{};
    // "YYYY-MM-DD[ HH:MM:SS]" as written; with fewer digits a field reads too
    // (text given in SQL), never with a sign or a blank inside.
    size_t p = 0;
    // One field of up to most digits and, when after is not zero, that separator right behind it,
    // which is skipped.
    auto field = [&](size_t most, int& out, char after) {
        if (!digitsAt(s, size, p, most, out)) return false;
        if (!after) return true;
        if (p >= size || s[p] != after) return false;
        ++p;
        return true;
    };
    // The date part ends after the day; text continuing after it must be a blank and the three
    // time fields.
    if (!field(4, d.year, '-') || !field(2, d.month, '-') || !field(2, d.day, 0)) return -1;
    if (p < size) {
        if (s[p] != ' ') return -1;
        ++p;
        if (!field(2, d.hour, ':') || !field(2, d.minute, ':') || !field(2, d.second, 0)) return -1;
    }
    // Trailing characters give -1, another shape; a text that reads but holds a bad value gives
    // dateRangeError's code, so a month of 13 gives 1843 rather than -1.
    if (p != size) return -1;
    return dateRangeError(d);
}

} // namespace

bool parseStoredDate(const std::string& s, DateTime& d) {
    return parseStoredDate(s.data(), s.size(), d);
}

// True only for text of the stored form whose fields are all in range; d is overwritten either
// way.
bool parseStoredDate(const char* s, size_t size, DateTime& d) {
    return readStoredDate(s, size, d) == 0;
}

// Timestamp text in the stored form: date and time, optionally a fraction of up to nine digits,
// then blanks and "Z" or "+hh:mm". Returns 0, -1 for another shape, or a positive error; stamp,
// when given, is set when a fraction was present.
int readStoredStamp(const char* s, size_t size, DateTime& d, bool* stamp) {
    if (stamp) *stamp = false;
    // The date and time, then a fraction, then " +hh:mm" or "Z".
    size_t end = size > 19 && s[10] == ' ' ? 19 : size;
    int code = readStoredDate(s, end, d);
    if (code || end == size) return code;
    size_t p = end;
    // The fraction's digits are left-aligned in nanoseconds: ".5" becomes 500000000, ".000001"
    // becomes 1000, and a tenth digit gives 1880.
    if (s[p] == '.') {
        if (stamp) *stamp = true;
        ++p;
        int frac = 0, n = 0;
        while (p < size && s[p] >= '0' && s[p] <= '9') {
            if (++n > 9) return 1880;
            frac = frac * 10 + (s[p++] - '0');
        }
        for (int k = n; k < 9; ++k) frac *= 10;
        d.fraction = frac;
    }
    while (p < size && s[p] == ' ') ++p;
    if (p == size) return 0;
    // "Z" must be the last character and means zone 0.
    if (s[p] == 'Z' && p + 1 == size) {
        d.zone = 0;
        return 0;
    }
    // A numeric zone is exactly six characters, sign, two digits, colon, two digits, so "+5:30"
    // and "+05:3" are another shape.
    if ((s[p] != '+' && s[p] != '-') || size - p != 6 || s[p + 3] != ':') return -1;
    int h = 0, m = 0;
    size_t at = p + 1;
    if (!digitsAt(s, size, at, 2, h) || at != p + 3) return -1;
    at = p + 4;
    if (!digitsAt(s, size, at, 2, m) || at != size) return -1;
    // Minutes over 59 give 1875 before the range is checked; "-12:30" is -750 minutes, out of
    // range, and gives 1874.
    if (m > 59) return 1875;
    d.zone = (s[p] == '-' ? -1 : 1) * (h * 60 + m);
    if (d.zone < -12 * 60 || d.zone > 14 * 60) return 1874;
    return 0;
}

bool parseStoredStamp(const std::string& s, DateTime& d, bool* stamp) {
    return readStoredStamp(s.data(), s.size(), d, stamp) == 0;
}

// The stored form plus a fraction of digits places, clamped to 6 to 9, so at least six fraction
// digits are written: fraction 5000000 with digits 3 gives ".005000".
std::string formatStoredStamp(const DateTime& d, int digits) {
    std::string out = formatStoredDate(d);
    char frac[16];
    std::snprintf(frac, sizeof frac, "%09d", d.fraction);
    out += '.';
    out.append(frac, size_t(std::clamp(digits, 6, 9)));
    return out;
}

// Seconds on dayNumber's day count; the fraction and the zone are not counted.
int64_t secondsOf(const DateTime& d) {
    return dayNumber(d) * 86400 + d.hour * 3600 + d.minute * 60 + d.second;
}

// The same instant shown in another zone: the clock time moves by the zones' difference, so 10:00
// at +01:00 moved to zone 0 becomes 09:00, and fromSeconds carries any crossing of midnight or a
// month end. d needs a real zone, as convertValue gives it first.
DateTime inZone(const DateTime& d, int zone) {
    DateTime r = fromSeconds(secondsOf(d) + int64_t(zone - d.zone) * 60);
    r.fraction = d.fraction;
    r.zone = zone;
    return r;
}

namespace {

// Full names, upper case, for MON and MONTH writing and reading.
const char* kMonths[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                         "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
// Starts with Sunday to match weekday's numbering.
const char* kDays[] = {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"};

// Zeller's congruence: January and February count as months 13 and 14 of the year before; h is 0
// for Saturday, and the last step shifts it so 0 is Sunday, the index into kDays.
int weekday(const DateTime& d) {
    int y = d.year, m = d.month;
    if (m < 3) {
        m += 12;
        --y;
    }
    int k = y % 100, j = y / 100;
    int h = (d.day + 13 * (m + 1) / 5 + k + k / 4 + j / 4 + 5 * j) % 7; // 0 = Saturday
    return (h + 6) % 7;
}

// The next element of a format model at fmt[i]; empty for punctuation.
const char* element(const std::string& f, size_t i) {
    // The elements a model knows. byFirst keeps them in this order under each first letter, so a
    // longer one is tried before a shorter one it begins with: YYYY before YYY, YY and Y, MONTH
    // before MON, HH24 and HH12 before HH, FF1 to FF9 before FF.
    static const char* elems[] = {"YYYY", "RRRR", "MONTH", "HH24", "HH12", "FF1", "FF2", "FF3", "FF4",
                                  "FF5",  "TZH",  "TZM",   "TZR",  "FF6",  "FF7", "FF8", "FF9", "YYY",
                                  "MON",  "DAY",  "YY",    "RR",   "MM",   "DD",  "DY",  "HH",  "MI",
                                  "SS",   "FF",   "AM",    "PM",   "Y",    "X"};
    // The elements by first letter, each list in the order above.
    static const auto byFirst = [] {
        // Built once, on first use; C++ runs a local static's initializer once even with
        // concurrent callers.
        std::array<std::vector<const char*>, 26> t;
        for (const char* e : elems) t[size_t(e[0] - 'A')].push_back(e);
        return t;
    }();
    // Matching ignores ASCII case, so "mon" and "Mon" read as MON; cased later uses the model's
    // own letters.
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    if (i >= f.size()) return "";
    char first = upper(f[i]);
    if (first < 'A' || first > 'Z') return "";
    // The first listed element whose letters all follow in f wins; a partial one such as "MO" at
    // the end of f matches nothing and returns empty.
    for (const char* e : byFirst[size_t(first - 'A')]) {
        size_t k = 1;
        while (e[k] && i + k < f.size() && upper(f[i + k]) == e[k]) ++k;
        if (!e[k]) return e;
    }
    return "";
}

// Zero-padded to at least two digits: 7 gives "07", 123 stays "123".
std::string two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// The model's letters choose the case of a name: a lowercase first letter gives all lower, an
// upper then a lower letter gives capitalized, and anything else, such as "MON", keeps the
// uppercase name.
std::string cased(const std::string& name, const std::string& model) {
    // "Mon" -> "Jan", "MON" -> "JAN", "mon" -> "jan"
    if (model.size() >= 2 && std::islower((unsigned char)model[0])) {
        std::string r = name;
        for (char& c : r) c = char(std::tolower((unsigned char)c));
        return r;
    }
    if (model.size() >= 2 && std::isupper((unsigned char)model[0]) && std::islower((unsigned char)model[1])) {
        std::string r = name;
        for (size_t k = 1; k < r.size(); ++k) r[k] = char(std::tolower((unsigned char)r[k]));
        return r;
    }
    return name;
}

} // namespace

namespace {
// Day names for japanese output, indexed by weekday from Sunday; kJaDy holds the one-character
// forms DY writes.
const char* kJaDays[] = {"日曜日", "月曜日", "火曜日", "水曜日", "木曜日", "金曜日", "土曜日"};
const char* kJaDy[] = {"日", "月", "火", "水", "木", "金", "土"};
} // namespace

namespace {

// A format made only of numeric elements and literals, compiled once.
struct FastFormat {
    // The model the ops were compiled from; compileFast sets it even when compiling fails, so a
    // model the fast path cannot write is not compiled again on each call.
    std::string source;
    // False when the model is malformed or holds an element compileFast does not handle, such as a
    // name, a meridian, a zone, YYY or Y; formatDate then takes its general path.
    bool usable = false;
    // For FFn the literal holds the digit n; for plain FF it is empty, meaning six digits.
    std::vector<std::pair<int, std::string>> ops; // (element code, literal); code 0 = literal
};

// kLit is 0, the literal code the ops comment names.
enum { kLit, kYYYY, kYY, kMM, kDD, kHH24, kHH12, kMI, kSS, kFF, kX };

// Splits f into quoted literals, single punctuation characters and numeric elements; an unclosed
// quote, a letter or digit that starts no element, or any other element returns false with usable
// left false.
bool compileFast(const std::string& f, FastFormat& out) {
    out.source = f;
    out.ops.clear();
    out.usable = false;
    size_t i = 0;
    while (i < f.size()) {
        if (f[i] == '"') {
            size_t e = f.find('"', i + 1);
            if (e == std::string::npos) return false;
            out.ops.push_back({kLit, f.substr(i + 1, e - i - 1)});
            i = e + 1;
            continue;
        }
        std::string e = element(f, i);
        if (e.empty()) {
            if (std::isalnum(static_cast<unsigned char>(f[i]))) return false;
            out.ops.push_back({kLit, std::string(1, f[i])});
            ++i;
            continue;
        }
        int code;
        if (e == "YYYY" || e == "RRRR")
            code = kYYYY;
        else if (e == "YY" || e == "RR")
            code = kYY;
        else if (e == "MM")
            code = kMM;
        else if (e == "DD")
            code = kDD;
        else if (e == "HH24")
            code = kHH24;
        else if (e == "HH" || e == "HH12")
            code = kHH12;
        else if (e == "MI")
            code = kMI;
        else if (e == "SS")
            code = kSS;
        else if (e.compare(0, 2, "FF") == 0)
            code = kFF;
        else if (e == "X")
            code = kX;
        else
            return false;
        out.ops.push_back({code, e.size() == 3 && code == kFF ? std::string(1, e[2]) : std::string()});
        i += e.size();
    }
    out.usable = true;
    return true;
}

// Appends the magnitude of v zero-padded to width, at most eleven characters: 7 with width 2 gives
// "07"; a negative v loses its sign.
void digits(std::string& out, int v, int width) {
    char b[12];
    int n = 12;
    unsigned u = unsigned(v < 0 ? -v : v);
    do {
        b[--n] = char('0' + u % 10);
        u /= 10;
    } while (u && n > 1);
    while (12 - n < width && n > 1) b[--n] = '0';
    out.append(b + n, size_t(12 - n));
}

} // namespace

// Writes d through format model f into out and returns 0, or 1821 for an unclosed quote or a
// letter or digit that starts no element. Models of numeric elements and literals only take the
// compiled fast path; the rest are read element by element, with japanese choosing Japanese month,
// day and meridian words.
int formatDate(const DateTime& d, const std::string& f, std::string& out, bool japanese) {
    out.clear();
    // One compiled format for the process, under a lock: a thread_local one
    // (a destructor per thread) would keep the library loaded after its last
    // FreeLibrary, so a later load would get this one's state.
    static std::mutex fastLock;
    static FastFormat fast;
    std::unique_lock<std::mutex> hold(fastLock);
    // Recompiled only when the model differs from the last one, so threads alternating two models
    // recompile each time.
    if (fast.source != f) compileFast(f, fast);
    if (fast.usable) {
        // The lock stays held while writing, so no other thread recompiles fast under this loop.
        for (auto& [code, lit] : fast.ops) {
            switch (code) {
            case kLit: out += lit; break;
            case kYYYY: digits(out, d.year, 4); break;
            case kYY: digits(out, d.year % 100, 2); break;
            case kMM: digits(out, d.month, 2); break;
            case kDD: digits(out, d.day, 2); break;
            case kHH24: digits(out, d.hour, 2); break;
            case kHH12: digits(out, d.hour % 12 == 0 ? 12 : d.hour % 12, 2); break;
            case kMI: digits(out, d.minute, 2); break;
            case kSS: digits(out, d.second, 2); break;
            case kX: out += '.'; break;
            case kFF: {
                std::string all;
                digits(all, d.fraction, 9);
                // FFn keeps the first n of nine digits: fraction 123456789 gives "123" under FF3
                // and "123456" under FF.
                out += all.substr(0, lit.empty() ? 6 : size_t(lit[0] - '0'));
                break;
            }
            }
        }
        return 0;
    }
    // The general path reads only f and d, so the lock is released before it.
    hold.unlock();
    size_t i = 0;
    while (i < f.size()) {
        char c = f[i];
        if (c == '"') {
            size_t e = f.find('"', i + 1);
            if (e == std::string::npos) return 1821;
            out += f.substr(i + 1, e - i - 1);
            i = e + 1;
            continue;
        }
        std::string e = element(f, i);
        if (e.empty()) {
            if (std::isalnum((unsigned char)c)) return 1821;
            out += c;
            ++i;
            continue;
        }
        // The model's own spelling, which cased uses for the case of names.
        std::string model = f.substr(i, e.size());
        i += e.size();
        char buf[16];
        if (e == "YYYY" || e == "RRRR") {
            std::snprintf(buf, sizeof buf, "%04d", d.year);
            out += buf;
        } else if (e == "YYY") {
            std::snprintf(buf, sizeof buf, "%03d", d.year % 1000);
            out += buf;
        } else if (e == "YY" || e == "RR") {
            out += two(d.year % 100);
        } else if (e == "Y") {
            out += char('0' + d.year % 10);
        } else if (e == "MM") {
            out += two(d.month);
        } else if ((e == "MON" || e == "MONTH") && japanese) {
            // The month's number without padding, then the Japanese month suffix.
            out += std::to_string(d.month) + "月";
        } else if ((e == "DY" || e == "DAY") && japanese) {
            out += e == "DY" ? kJaDy[weekday(d)] : kJaDays[weekday(d)];
        } else if ((e == "AM" || e == "PM") && japanese) {
            out += d.hour < 12 ? "午前" : "午後";
        } else if (e == "X") {
            out += '.';
        } else if (e == "TZH" || e == "TZM" || e == "TZR") {
            // A value without a zone is shown in the current local offset; TZH takes the sign and
            // hours, "+05" of "+05:30", TZM the minutes "30", TZR the whole text.
            std::string z = zoneText(d.zone != kNoZone ? d.zone : localOffsetMinutes());
            out += e == "TZH" ? z.substr(0, 3) : e == "TZM" ? z.substr(4, 2) : z;
        } else if (e == "MON") {
            out += cased(std::string(kMonths[d.month - 1]).substr(0, 3), model);
        } else if (e == "MONTH") {
            char pad[16];
            // Names are padded to nine letters, the length of SEPTEMBER, so MAY gets six blanks;
            // DAY pads the same way.
            std::snprintf(pad, sizeof pad, "%-9s", kMonths[d.month - 1]);
            out += cased(pad, model);
        } else if (e == "DD") {
            out += two(d.day);
        } else if (e == "DY") {
            out += cased(std::string(kDays[weekday(d)]).substr(0, 3), model);
        } else if (e == "DAY") {
            char pad[16];
            std::snprintf(pad, sizeof pad, "%-9s", kDays[weekday(d)]);
            out += cased(pad, model);
        } else if (e == "HH24") {
            out += two(d.hour);
        } else if (e == "HH" || e == "HH12") {
            // Hour 0 and 12 show as 12, hour 13 as 01.
            out += two(d.hour % 12 == 0 ? 12 : d.hour % 12);
        } else if (e == "MI") {
            out += two(d.minute);
        } else if (e == "SS") {
            out += two(d.second);
        } else if (e.compare(0, 2, "FF") == 0) {
            // Leading digits of the nine-digit fraction, cut and not rounded.
            int digits = e.size() == 3 ? e[2] - '0' : 6;
            std::snprintf(buf, sizeof buf, "%09d", d.fraction);
            out += std::string(buf, size_t(digits));
        } else if (e == "AM" || e == "PM") {
            // Either marker writes whichever one the hour calls for, so the model's choice between
            // AM and PM does not matter.
            out += d.hour < 12 ? "AM" : "PM";
        }
    }
    return 0;
}

// Days-from-civil on years that begin in March, so the leap day ends a year and era counts
// 400-year cycles of 146097 days; fromSeconds runs the same steps backwards with the same offset,
// so a day count turns back into the same date.
int64_t dayNumber(const DateTime& d) {
    // Civil-from-days inverse, with the era starting in March.
    int64_t y = d.year - (d.month <= 2);
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    // March is month 0 of the shifted year, and (153*m + 2)/5 gives the days before month m: 0 for
    // March, 31 for April, 306 for January.
    int64_t doy = (153 * (d.month + (d.month > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 306 - 365; // day 0 is 0001-01-01
}

// The second count of secondsOf back into date and time; fraction and zone stay as a default
// DateTime has them.
DateTime fromSeconds(int64_t secs) {
    // Whole days rounded down, so a time before 0001-01-01 is a day of year 0.
    int64_t days = secs / 86400, rest = secs % 86400;
    // C++ division truncates toward zero, so a negative remainder moves one day back: -1 second
    // becomes day -1 at 23:59:59.
    if (rest < 0) {
        --days;
        rest += 86400;
    }
    int64_t z = days + 306 + 365;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    // Year within the era, correcting at days 1460, 36524 and 146096, where the 4-, 100- and
    // 400-year cycles end with their leap days.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    DateTime d;
    d.day = int(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March, so 10 and 11 are January and February, whose civil year the
    // next line adds one to.
    d.month = int(mp < 10 ? mp + 3 : mp - 9);
    d.year = int(yoe + era * 400 + (d.month <= 2));
    d.hour = int(rest / 3600);
    d.minute = int(rest / 60 % 60);
    d.second = int(rest % 60);
    return d;
}

namespace {

// Greedy subtractive numerals: 1994 takes M, CM, XC and IV to give "MCMXCIV".
std::string roman(int n) {
    static const std::pair<int, const char*> parts[] = {
        {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
        {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
    std::string r;
    for (auto& [value, text] : parts)
        while (n >= value) {
            r += text;
            n -= value;
        }
    return r;
}

// Scientific notation as Oracle writes it: "1.23E+04".
std::string scientific(double a, int fracDigits, char dec) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*E", fracDigits, a);
    std::string t = buf;
    size_t e = t.find('E');
    std::string mant = t.substr(0, e), exp = t.substr(e + 1);
    for (char& c : mant)
        if (c == '.') c = dec;
    char sign = exp[0];
    std::string digits = exp.substr(1);
    while (digits.size() > 2 && digits[0] == '0') digits.erase(0, 1);
    return mant + "E" + sign + digits;
}

} // namespace

// Writes v under number model fmtIn, read case-insensitively; chars gives the decimal then the
// group character, currency the symbol L stands for. Returns 0, or 1481 for a model it cannot use;
// a value too wide for the model gives 0 with out filled with '#'.
int formatNumber(double v, const std::string& fmtIn, const std::string& chars, std::string& out,
                 const std::string& currency) {
    std::string f = upperAscii(fmtIn);
    out.clear();
    // A leading FM drops padding blanks and, after the point, trailing zeros in 9 places.
    bool fm = false;
    if (f.compare(0, 2, "FM") == 0) {
        fm = true;
        f.erase(0, 2);
    }
    // Decimal and group characters default to '.' and ',' when chars is short.
    char dec = chars.size() > 0 ? chars[0] : '.', grp = chars.size() > 1 ? chars[1] : ',';
    bool neg = v < 0;
    double a = std::fabs(v);
    // Roman numerals of 1 to 3999, right-aligned in 15 places.
    if (f == "RN") {
        // Lowercase numerals only when the model's last letter was typed lowercase, as in "rn" or
        // "fmrn"; llround takes halves away from zero, so 3.5 gives "IV".
        bool lower = fmtIn.size() >= 2 && fmtIn[fmtIn.size() - 1] == 'n';
        int n = int(std::llround(v));
        if (n < 1 || n > 3999) {
            out.assign(15, '#');
            return 0;
        }
        std::string r = roman(n);
        if (lower)
            for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
        out = fm ? r : std::string(15 - r.size(), ' ') + r;
        return 0;
    }
    // Text minimum: the shortest text, scientific past 64 characters or with TME.
    if (f == "TM" || f == "TM9" || f == "TME") {
        std::string t = numberText(v);
        // Past 64 characters, as for 1e100 whose plain text has 101 digits, or under TME, the
        // mantissa is written with fifteen decimals and then loses its trailing zeros: 1500 gives
        // "1.5E+03" and 1 gives "1E+00".
        if (f == "TME" || t.size() > 64) {
            std::string m = scientific(a, 15, dec);
            // Trailing zeros of the mantissa go.
            size_t e = m.find('E');
            size_t keep = e;
            while (keep > 0 && m[keep - 1] == '0') --keep;
            if (keep > 0 && m[keep - 1] == dec) --keep;
            out = (neg ? "-" : "") + m.substr(0, keep) + m.substr(e);
            return 0;
        }
        for (char& c : t)
            if (c == '.') c = dec;
        out = t;
        return 0;
    }
    // Scientific notation: one digit before the decimal character.
    if (f.size() > 4 && f.compare(f.size() - 4, 4, "EEEE") == 0) {
        std::string m = f.substr(0, f.size() - 4);
        size_t point = m.find_first_of(".D");
        if (m.find_first_not_of("90.D") != std::string::npos || m.empty()) return 1481;
        int fracDigits = point == std::string::npos ? 0 : int(m.size() - point - 1);
        std::string body = scientific(a, fracDigits, dec);
        if (neg) body.insert(0, "-");
        // One place more than the model, for the sign: "9.99EEEE" is eight long, so 12345 gives "
        // 1.23E+04", nine characters.
        size_t width = f.size() + 1;
        out = fm || body.size() >= width ? body : std::string(width - body.size(), ' ') + body;
        return 0;
    }
    // V: the value times ten to the number of digits after it.
    if (size_t vpos = f.find('V'); vpos != std::string::npos) {
        int shift = 0;
        for (size_t k = vpos + 1; k < f.size(); ++k)
            if (f[k] == '9' || f[k] == '0') ++shift;
        if (f.find_first_of(".D") != std::string::npos) return 1481;
        f.erase(vpos, 1);
        return formatNumber(std::round(v * std::pow(10.0, shift)), (fm ? "FM" : "") + f, chars, out,
                            currency);
    }
    // L: the local currency symbol where $ would go.
    std::string symbol = "$";
    // L becomes $ only at the start, at the end, or right after a leading S; the $ handling below
    // then writes currency in its place.
    if (size_t l = f.find('L'); // the L element
        l != std::string::npos && (l == 0 || l == f.size() - 1 || (l == 1 && f[0] == 'S'))) {
        f[l] = '$';
        symbol = currency;
    }
    // Hexadecimal: X elements, optionally after zeros.
    if (!f.empty() && f.find_first_not_of("0X") == std::string::npos && f.back() == 'X') {
        if (neg || a >= 1.8e19) {
            out.assign(f.size() + 1, '#');
            return 0;
        }
        char buf[32];
        std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(std::llround(a)));
        std::string h = buf;
        // More hex digits than places overflows the same way.
        if (h.size() > f.size()) {
            out.assign(f.size() + 1, '#');
            return 0;
        }
        size_t zeros = f.find('X'); // leading 0 elements pad with zeros
        std::string padded = std::string(f.size() - h.size(), zeros > 0 ? '0' : ' ') + h;
        out = fm ? (zeros > 0 ? padded : h) : " " + padded;
        return 0;
    }
    // Sign and currency markers come off the model's ends, so what remains must be only 9, 0 and
    // the decimal and group markers.
    bool leadS = false, trailS = false, mi = false, pr = false, dollar = false;
    if (!f.empty() && f[0] == 'S') {
        leadS = true;
        f.erase(0, 1);
    }
    if (!f.empty() && f[0] == '$') {
        dollar = true;
        f.erase(0, 1);
    }
    bool trailDollar = false;
    if (!f.empty() && f.back() == '$') {
        trailDollar = true;
        f.pop_back();
    }
    if (f.size() >= 2 && f.compare(f.size() - 2, 2, "MI") == 0) {
        mi = true;
        f.erase(f.size() - 2);
    } else if (f.size() >= 2 && f.compare(f.size() - 2, 2, "PR") == 0) {
        pr = true;
        f.erase(f.size() - 2);
    } else if (!leadS && !f.empty() && f.back() == 'S') {
        trailS = true;
        f.pop_back();
    }
    size_t point = std::string::npos;
    int intDigits = 0, fracDigits = 0;
    // Counts digit places before and after the point; a second point, a group marker after the
    // point, or any other character gives 1481.
    for (size_t k = 0; k < f.size(); ++k) {
        char c = f[k];
        if (c == '9' || c == '0') {
            (point == std::string::npos ? intDigits : fracDigits)++;
        } else if (c == '.' || c == 'D') {
            if (point != std::string::npos) return 1481;
            point = k;
        } else if (c == ',' || c == 'G') {
            if (point != std::string::npos) return 1481;
        } else {
            return 1481;
        }
    }
    char buf[400];
    // Rounded to the model's decimals and printed: 1234.5 under "9,999.99" gives "1234.50", split
    // into "1234" and "50".
    std::snprintf(buf, sizeof buf, "%.*f", fracDigits, decimalRound(a, fracDigits));
    std::string digitsText = buf;
    size_t dot = digitsText.find('.');
    std::string ip = digitsText.substr(0, dot),
                fp = dot == std::string::npos ? "" : digitsText.substr(dot + 1);
    // A zero integer part is left blank, so 0.5 under "9.99" gives "  .50"; a 0 place or the case
    // below brings the zero back.
    if (ip == "0") ip.clear();
    size_t width = f.size() + 1 + (dollar || trailDollar ? 1 : 0);
    // More integer digits than places: the whole output is '#', one longer than the model plus any
    // currency place, so 12345 under "999" gives "####".
    if (int(ip.size()) > intDigits) {
        out.assign(width, '#');
        return 0;
    }
    size_t firstZero = f.find('0');
    size_t intEnd = point == std::string::npos ? f.size() : point;
    if (ip.empty() && fp.empty() && (firstZero == std::string::npos || firstZero >= intEnd))
        ip.assign(1, '0');
    // With no decimals a zero still prints one digit: 0 under "999" gives "   0".
    if (ip.empty() && fracDigits == 0) ip.assign(1, '0');
    // The integer part, right to left.
    std::string body;
    // Right to left over the integer places: each 9 or 0 takes the next digit; past the digits a
    // place from the first 0 onward writes '0' and others a blank. A group marker prints only with
    // a digit to its left, so 1234.5 under "9,999.99" gives "1,234.50" and 5 under "9,999" gives
    // blanks and "5" without a comma.
    int next = int(ip.size()) - 1;
    for (size_t k = intEnd; k-- > 0;) {
        char c = f[k];
        if (c == '9' || c == '0') {
            if (next >= 0)
                body.insert(body.begin(), ip[size_t(next--)]);
            else
                body.insert(body.begin(), firstZero != std::string::npos && k >= firstZero ? '0' : ' ');
        } else {
            bool digitLeft = next >= 0 || (firstZero != std::string::npos && k > firstZero);
            body.insert(body.begin(), digitLeft ? grp : ' ');
        }
    }
    if (point != std::string::npos) {
        body += dec;
        body += fp;
    }
    // Leading blanks go, and from the right after the point zeros in 9 places go until a 0 place
    // or another digit: 1.50 gives "1.5" under "FM9.99" and "1.50" under "FM9.90".
    if (fm) {
        size_t s = body.find_first_not_of(' ');
        body.erase(0, s == std::string::npos ? body.size() : s);
        if (point != std::string::npos) {
            // Trailing zeros of 9 positions go.
            size_t keep = body.size();
            for (size_t k = f.size(); k-- > point + 1 && keep > 0 && body[keep - 1] == '0' && f[k] == '9';)
                --keep;
            body.erase(keep);
        }
    }
    // A leading $ goes right before the first digit, after any padding blanks.
    if (dollar) {
        size_t s = body.find_first_not_of(' ');
        body.insert(s == std::string::npos ? body.size() : s, symbol);
    }
    if (trailDollar) body += symbol;
    size_t s = body.find_first_not_of(' ');
    if (s == std::string::npos) s = body.size();
    // S puts + or - before the first non-blank, a trailing S or MI goes after the number (MI a
    // blank for positive values unless FM), PR wraps negatives in angle brackets and pads
    // positives with a blank each side, and otherwise a minus goes before the digits or one blank
    // leads.
    if (leadS)
        body.insert(s, neg ? "-" : "+");
    else if (trailS)
        body += neg ? "-" : "+";
    else if (mi)
        body += neg ? "-" : (fm ? "" : " ");
    else if (pr)
        body = neg ? body.substr(0, s) + "<" + body.substr(s) + ">"
                   : (fm ? body : body.substr(0, s) + " " + body.substr(s) + " ");
    else if (neg)
        body.insert(s, "-");
    else if (!fm)
        body.insert(0, " ");
    out = body;
    return 0;
}

namespace {

// The model as a whole, before any text is read: 1821 for an element the
// reading does not know (or an unfinished quote), 1818 for HH24 with a
// meridian indicator, and Oracle's errors for a field named twice (1812 the
// year, 1813 the hour, 1816 the month, 1817 the day of the week, 1810 any
// other); else 0.
int checkModel(const std::string& f) {
    bool hh24 = false, meridian = false;
    std::set<std::string> seen;
    for (size_t i = 0; i < f.size();) {
        if (f[i] == '"') {
            size_t e = f.find('"', i + 1);
            if (e == std::string::npos) return 1821;
            i = e + 1;
            continue;
        }
        std::string_view e = element(f, i);
        if (e.empty()) {
            if (std::isalnum(static_cast<unsigned char>(f[i]))) return 1821;
            ++i;
            continue;
        }
        i += e.size();
        hh24 = hh24 || e == "HH24";
        meridian = meridian || e == "AM" || e == "PM";
        // X may appear any number of times.
        if (e == "X") continue;
        // The field an element reads, and the error for reading it twice.
        std::pair<std::string, int> field{std::string(e), 1810};
        // All Y and R elements name the year and all H elements the hour, so "YYYY RR" returns
        // 1812; an element outside these groups, such as MI, clashes only with itself.
        if (e[0] == 'Y' || e[0] == 'R')
            field = {"year", 1812};
        else if (e[0] == 'H')
            field = {"hour", 1813};
        else if (e == "MM" || e == "MON" || e == "MONTH")
            field = {"month", 1816};
        else if (e == "DY" || e == "DAY")
            field = {"weekday", 1817};
        else if (e == "AM" || e == "PM")
            field = {"meridian", 1810};
        else if (e[0] == 'F')
            field = {"fraction", 1810};
        // A zone region names the zone's hours and minutes at once.
        if (e == "TZR" && !seen.insert("TZH").second) return 1810;
        // TZR takes TZH's place and then TZM's, so it clashes with either: "TZR TZM" returns 1810.
        if (e == "TZR") field = {"TZM", 1810};
        if (!seen.insert(field.first).second) return field.second;
    }
    // HH24 with AM or PM returns 1818, checked only after no field was found twice.
    return hh24 && meridian ? 1818 : 0;
}

// checkModel, its answer for the thread's last model of up to 64 bytes kept:
// the session's format is read again for every value a write converts. (A
// plain buffer: a thread-local object with a destructor would keep the
// library loaded while the thread lives.)
int checkReadModel(const std::string& f) {
    // The model's bytes, its size and its answer; code -1 means nothing is kept yet.
    struct Last {
        char model[64];
        size_t size = 0;
        int code = -1;
    };
    thread_local Last last;
    if (last.code >= 0 && f.size() == last.size && std::memcmp(f.data(), last.model, f.size()) == 0)
        return last.code;
    int code = checkModel(f);
    // A model over 64 bytes is checked every time and leaves the kept one as it was.
    if (f.size() <= sizeof last.model) {
        std::memcpy(last.model, f.data(), f.size());
        last.size = f.size();
        last.code = code;
    }
    return code;
}

// A month's or a day's name at the text's position (the full name, else its
// first three letters): its index, or -1.
int nameAt(std::string_view s, size_t& p, const char* const* names, int count) {
    // Nine letters at most, upper-cased; for each name in order the full name is tried before its
    // first three letters, so "MARCH" advances five characters, "MAR" three, and "SEPT" reads SEP
    // and leaves the T.
    std::string up = upperAscii(std::string(s.substr(p, 9)));
    for (int k = 0; k < count; ++k) {
        std::string full = names[k];
        if (up.compare(0, full.size(), full) == 0) {
            p += full.size();
            return k;
        }
        if (up.compare(0, 3, full, 0, 3) == 0) {
            p += 3;
            return k;
        }
    }
    return -1;
}

} // namespace

// Reads s under format model f into d: 0, or an error such as 1861 for a literal or punctuation
// that does not match, 1858 for a missing number, a field's range error, 1830 for text left over,
// or 1839 for a day past its month. Model elements after the text runs out are not read; year and
// month then come from the clock, and other fields stay as a default DateTime has them.
int parseDate(std::string_view s, const std::string& f, DateTime& d) {
    d = DateTime{};
    if (int code = checkReadModel(f)) return code;
    // The clock gives the year and month the text leaves out; read only when needed.
    bool haveNow = false, gotYear = false, gotMonth = false;
    DateTime now;
    // nowLocal is called at most once per parse, and only when a field needs it, so every field
    // sees the same year and month.
    auto clock = [&]() -> const DateTime& {
        if (!haveNow) now = nowLocal(), haveNow = true;
        return now;
    };
    size_t i = 0, p = 0;
    bool pm = false, hour12 = false;
    // TZH and TZM in either order: the zone is put together at the end, the
    // minutes taking the hours' sign ("-00:30").
    int zoneSign = 1, zoneHours = -1, zoneMinutes = -1;
    // Once a field or punctuation has been read, a sign in front of a number
    // is punctuation as well ("10:-5:00" reads as 10:05:00); only the text's
    // first field can carry one, and then it is read as signed.
    bool started = false;
    auto skipBlank = [&] {
        while (p < s.size() && s[p] == ' ') ++p;
    };
    // Skips blanks after a name until nine characters from its start, matching MONTH and DAY
    // output: "MAY" and six blanks are read in full, a blank beyond them is not.
    auto padded = [&](size_t from) {
        while (p < s.size() && p - from < 9 && s[p] == ' ') ++p;
    };
    // Up to maxDigits digits after any blanks: under MM "123" reads 12 and leaves 3 for the next
    // element. A sign on the text's first field makes the value signed; later signs are skipped
    // with blanks as punctuation. No digit gives 1858.
    auto number = [&](size_t maxDigits, int& v) -> int {
        skipBlank();
        bool neg = false;
        if (p < s.size() && (s[p] == '-' || s[p] == '+')) {
            if (started) {
                while (p < s.size() && (s[p] == '-' || s[p] == '+' || s[p] == ' ')) ++p;
            } else {
                neg = s[p] == '-';
                ++p;
            }
        }
        size_t start = p;
        v = 0;
        while (p < s.size() && p - start < maxDigits && s[p] >= '0' && s[p] <= '9')
            v = v * 10 + (s[p++] - '0');
        if (p == start) return 1858;
        if (neg) v = -v;
        return 0;
    };
    while (i < f.size()) {
        // Text used up: the rest of the model is not read.
        if (p >= s.size()) break;
        char c = f[i];
        if (c == '"') {
            size_t e = f.find('"', i + 1);
            if (e == std::string::npos) return 1821;
            std::string_view lit(f.data() + i + 1, e - i - 1);
            // A quoted literal must match exactly, case included.
            if (std::string_view(s).substr(p, lit.size()) != lit) return 1861;
            p += lit.size();
            i = e + 1;
            started = true;
            continue;
        }
        std::string_view e = element(f, i);
        if (e.empty()) {
            if (std::isalnum((unsigned char)c)) return 1821;
            // Punctuation in the model matches any punctuation in the input.
            if (std::isalnum((unsigned char)s[p])) return 1861;
            ++p;
            ++i;
            started = true;
            continue;
        }
        i += e.size();
        int v = 0, code = 0;
        if (e == "YYYY" || e == "RRRR") {
            if ((code = number(4, v))) return code;
            // Year 0 or a negative year, signed only as the text's first field, gives 1841.
            if (v < 1) return 1841;
            d.year = v;
            gotYear = true;
        } else if (e == "YYY" || e == "Y") {
            // The last digits of the year, the others the clock's.
            if ((code = number(e.size(), v))) return code;
            if (v < 0) return 1841;
            // Y and YYY keep the clock's higher digits: with clock year 2037, Y "5" gives 2035 and
            // YYY "5" gives 2005.
            d.year = e == "Y" ? clock().year / 10 * 10 + v : clock().year / 1000 * 1000 + v;
            if (d.year < 1) return 1841;
            gotYear = true;
        } else if (e == "YY" || e == "RR") {
            if ((code = number(2, v))) return code;
            if (v < 0) return 1841;
            // With clock year 2075, RR "10" gives 2110 and YY "10" gives 2010; with clock year
            // 2030, RR "95" gives 1995.
            d.year = clock().year / 100 * 100 + v;
            // RR takes the century that puts the year nearest the clock's:
            // the next one for 00-49 late in a century, the last one for
            // 50-99 early in it.
            const int now = clock().year % 100;
            if (e == "RR" && now < 50 && v >= 50) d.year -= 100;
            if (e == "RR" && now >= 50 && v < 50) d.year += 100;
            if (d.year < 1 || d.year > 9999) return 1841;
            gotYear = true;
        } else if (e == "MM") {
            if ((code = number(2, v))) return code;
            if (v < 1 || v > 12) return 1843;
            d.month = v;
            gotMonth = true;
        } else if (e == "MON" || e == "MONTH") {
            skipBlank();
            size_t from = p;
            int m = nameAt(s, p, kMonths, 12);
            if (m < 0) return 1843;
            d.month = m + 1;
            gotMonth = true;
            // MONTH pads its name with blanks to nine letters.
            if (e == "MONTH") padded(from);
        } else if (e == "DD") {
            if ((code = number(2, v))) return code;
            if (v < 1 || v > 31) return 1847;
            d.day = v;
        } else if (e == "HH24") {
            if ((code = number(2, v))) return code;
            if (v < 0 || v > 23) return 1850;
            d.hour = v;
        } else if (e == "HH" || e == "HH12") {
            if ((code = number(2, v))) return code;
            if (v < 1 || v > 12) return 1849;
            // 12 is kept as hour 0, which PM turns back into 12: "12 AM" reads as hour 0, "12 PM"
            // as 12, "3 PM" as 15.
            d.hour = v % 12;
            hour12 = true;
        } else if (e == "MI") {
            if ((code = number(2, v))) return code;
            if (v < 0 || v > 59) return 1851;
            d.minute = v;
        } else if (e == "SS") {
            if ((code = number(2, v))) return code;
            if (v < 0 || v > 59) return 1852;
            d.second = v;
        } else if (e.substr(0, 2) == "FF") {
            // Up to nine digits with no blank skipped, left-aligned as in readStoredStamp; the n
            // of FFn does not limit the count.
            int frac = 0, n = 0;
            while (p < s.size() && std::isdigit((unsigned char)s[p])) {
                if (++n > 9) return 1880;
                frac = frac * 10 + (s[p++] - '0');
            }
            for (int k = n; k < 9; ++k) frac *= 10;
            d.fraction = frac;
        } else if (e == "AM" || e == "PM") {
            skipBlank();
            // Case is ignored, and either marker in the model accepts either one in the text.
            std::string up = upperAscii(std::string(s.substr(p, 2)));
            if (up != "AM" && up != "PM") return 1855;
            pm = up == "PM";
            p += 2;
        } else if (e == "DY" || e == "DAY") {
            // A day's name, read and not checked against the date.
            skipBlank();
            size_t from = p;
            if (nameAt(s, p, kDays, 7) < 0) return 1846;
            if (e == "DAY") padded(from);
        } else if (e == "X") {
            // One '.' or ',' when present; nothing otherwise.
            if (s[p] == '.' || s[p] == ',') ++p;
        } else if (e == "TZR") {
            // TZR's text runs to the next blank.
            size_t start = p;
            while (p < s.size() && s[p] != ' ') ++p;
            std::string z = upperAscii(std::string(s.substr(start, p - start)));
            // "+hh:mm": two digits each, no sign inside.
            int h = 0, m = 0;
            auto offset = [&] {
                size_t at = 1, mat = 4;
                return z.size() == 6 && (z[0] == '+' || z[0] == '-') && z[3] == ':' &&
                       digitsAt(z.data(), 3, at, 2, h) && at == 3 && digitsAt(z.data(), 6, mat, 2, m) &&
                       mat == 6;
            };
            if (z == "UTC" || z == "GMT" || z == "Z") {
                d.zone = 0;
            } else if (offset()) {
                if (m > 59) return 1875;
                d.zone = (z[0] == '-' ? -1 : 1) * (h * 60 + m);
                if (d.zone < -12 * 60 || d.zone > 14 * 60) return 1874;
            } else {
                return 1882;
            }
        } else if (e == "TZH") {
            skipBlank();
            int sign = 1;
            // The sign is taken here, and number runs with started set, so a second sign is
            // skipped as punctuation rather than read.
            if (p < s.size() && (s[p] == '+' || s[p] == '-')) sign = s[p++] == '-' ? -1 : 1;
            bool was = started;
            started = true; // a second sign is punctuation
            code = number(2, v);
            started = was;
            if (code) return code;
            // Hours over 12 west or 14 east give 1874; the whole offset is checked again at the
            // end.
            if (v > (sign < 0 ? 12 : 14)) return 1874;
            zoneSign = sign;
            zoneHours = v;
        } else if (e == "TZM") {
            if ((code = number(2, v))) return code;
            if (v < 0 || v > 59) return 1875;
            zoneMinutes = v;
        } else {
            return 1821;
        }
        started = true;
    }
    // Year and month the text did not give come from the clock; the day does not.
    if (!gotYear) d.year = clock().year;
    if (!gotMonth) d.month = clock().month;
    skipBlank();
    // Anything but blanks after the last field read gives 1830.
    if (p < s.size()) return 1830;
    if (zoneHours >= 0 || zoneMinutes >= 0) {
        // Minutes take TZH's sign and a missing part counts as zero: TZH "-05" with TZM "30" gives
        // -330, TZM "30" alone gives +30.
        d.zone = zoneSign * (std::max(zoneHours, 0) * 60 + std::max(zoneMinutes, 0));
        if (d.zone < -12 * 60 || d.zone > 14 * 60) return 1874;
    }
    // The meridian moves a 12-hour clock's hour only.
    if (pm && hour12) d.hour += 12;
    // Checked last, after the clock fills in the month, so day 31 read without a month fails in a
    // 30-day current month.
    if (d.day > daysOfMonth(d.year, d.month)) return 1839;
    return 0;
}

// Reads interval text into its stored form: year-to-month "[sign]years-months" as "+yy-mm",
// day-to-second "[sign]days hh:mm:ss[.fraction]" as "+dd hh:mm:ss.ff", the leading field
// zero-padded to leading places (at least one) and the fraction cut to fractional digits. Returns
// 0, 1867 for another shape, 1873 for a leading field too long, or a field's range error.
int parseInterval(const std::string& text, bool yearToMonth, int leading, int fractional,
                  std::string& stored) {
    leading = std::clamp(leading, 0, 9);
    fractional = std::clamp(fractional, 0, 9);
    const char* s = text.data();
    size_t n = text.size(), p = 0;
    while (p < n && s[p] == ' ') ++p;
    while (n > p && s[n - 1] == ' ') --n;
    bool neg = false;
    if (p < n && (s[p] == '+' || s[p] == '-')) neg = s[p++] == '-';
    // The leading field: as many digits as there are (too many for the
    // precision is 1873, as Oracle says), then each further field.
    size_t from = p;
    while (p < n && s[p] >= '0' && s[p] <= '9') ++p;
    if (p == from) return 1867;
    size_t first = from;
    while (first + 1 < p && s[first] == '0') ++first;
    // Leading zeros do not count, so "0003" fits a precision of 2; precision 0 allows only zero.
    if (p - first > size_t(std::max(leading, 1)) || (leading == 0 && s[first] != '0')) return 1873;
    int64_t lead = std::strtoll(std::string(s + first, p - first).c_str(), nullptr, 10);
    auto field = [&](char before, int& out) {
        if (p >= n || s[p] != before) return false;
        ++p;
        return digitsAt(s, n, p, 2, out);
    };
    char buf[64];
    if (yearToMonth) {
        int months = 0;
        if (!field('-', months) || p != n) return 1867;
        if (months > 11) return 1843;
        // A zero interval is written with '+', so "-0-0" gives "+00-00" with leading 2.
        if (lead == 0 && months == 0) neg = false;
        std::snprintf(buf, sizeof buf, "%c%0*lld-%02d", neg ? '-' : '+', std::max(leading, 1),
                      static_cast<long long>(lead), months);
        stored = buf;
        return 0;
    }
    int hour = 0, minute = 0, second = 0;
    if (!field(' ', hour) || !field(':', minute) || !field(':', second)) return 1867;
    int64_t nanos = 0;
    if (p < n && s[p] == '.') {
        ++p;
        int digits = 0;
        while (p < n && s[p] >= '0' && s[p] <= '9') {
            if (++digits > 9) return 1880;
            nanos = nanos * 10 + (s[p++] - '0');
        }
        for (int k = digits; k < 9; ++k) nanos *= 10;
    }
    if (p != n) return 1867;
    if (hour > 23) return 1850;
    if (minute > 59) return 1851;
    if (second > 59) return 1852;
    // The fraction rounded to the column's digits, which may carry into the days.
    int64_t unit = 1;
    for (int k = fractional; k < 9; ++k) unit *= 10;
    // Rounding can carry into the days: "0 23:59:59.999" with fractional 2 rounds the fraction up
    // to one second, giving "+01 00:00:00.00" with leading 2.
    nanos = (nanos + unit / 2) / unit * unit;
    int64_t secs = ((lead * 24 + hour) * 60 + minute) * 60 + second + nanos / 1000000000;
    nanos %= 1000000000;
    int64_t days = secs / 86400;
    int64_t most = 1;
    for (int k = 0; k < std::max(leading, 1); ++k) most *= 10;
    // The day count after the carry must still fit the leading digits.
    if (days >= most || (leading == 0 && days > 0)) return 1873;
    if (secs == 0 && nanos == 0) neg = false;
    int len = std::snprintf(buf, sizeof buf, "%c%0*lld %02d:%02d:%02d", neg ? '-' : '+', std::max(leading, 1),
                            static_cast<long long>(days), int(secs / 3600 % 24), int(secs / 60 % 60),
                            int(secs % 60));
    if (fractional > 0) {
        char frac[16];
        std::snprintf(frac, sizeof frac, "%09lld", static_cast<long long>(nanos));
        // The first fractional of the nine digits; fractional 0 writes no point.
        std::snprintf(buf + len, sizeof buf - size_t(len), ".%.*s", fractional, frac);
    }
    stored = buf;
    return 0;
}

// ---- Row ids --------------------------------------------------------------------

namespace {
// Sixty-four characters, six bits each, written most significant first.
const char kRowidAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Writes the low 6*width bits of v as width characters and returns the end; higher bits are not
// written.
char* put64(char* out, uint64_t v, int width) {
    for (int k = width - 1; k >= 0; --k) *out++ = kRowidAlphabet[(v >> (6 * k)) & 63];
    return out;
}
// Each character's value in the alphabet, -1 for one not in it.
const std::array<int8_t, 256> kRowidDigits = [] {
    std::array<int8_t, 256> t{};
    t.fill(-1);
    for (int k = 0; k < 64; ++k) t[static_cast<unsigned char>(kRowidAlphabet[k])] = int8_t(k);
    return t;
}();
// Reads width characters back into v; false at the first character outside the alphabet. s must
// hold from+width characters, which decodeRowid's size check gives.
bool get64(std::string_view s, size_t from, int width, int64_t& v) {
    uint64_t r = 0;
    for (int k = 0; k < width; ++k) {
        int digit = kRowidDigits[static_cast<unsigned char>(s[from + size_t(k)])];
        if (digit < 0) return false;
        r = (r << 6) | uint64_t(digit);
    }
    v = int64_t(r);
    return true;
}
} // namespace

// Eighteen characters and no terminator: six for object, three for schema, nine for row, so 54
// bits of the row number are kept.
void encodeRowid(int64_t object, int64_t schema, int64_t row, char out[kRowidLength]) {
    put64(put64(put64(out, uint64_t(object), 6), uint64_t(schema), 3), uint64_t(row), 9);
}

std::string encodeRowid(int64_t object, int64_t schema, int64_t row) {
    char buf[kRowidLength];
    encodeRowid(object, schema, row, buf);
    return std::string(buf, kRowidLength);
}

bool decodeRowid(std::string_view s, int64_t& object, int64_t& schema, int64_t& row) {
    return s.size() == 18 && get64(s, 0, 6, object) && get64(s, 6, 3, schema) && get64(s, 9, 9, row);
}

// 0 with row set when text is a row id of object; 1 for empty text or another object's row id;
// 1410 when text is not a row id.
int rowidKey(std::string_view text, int64_t object, int64_t& row) {
    if (text.empty()) return 1;
    int64_t obj, schema;
    if (!decodeRowid(text, obj, schema, row)) return 1410;
    return obj == object ? 0 : 1;
}

// ---- Declared types -------------------------------------------------------------

namespace {
DeclType parseDeclTypeText(const std::string& declIn);
} // namespace

// A write checks every value by its column's declared type: the last few
// declarations parsed are kept for the process, under a lock (not per
// thread: see formatDate).
DeclType parseDeclType(const std::string& decl) {
    struct Entry {
        std::string decl;
        DeclType type;
        bool used = false;
    };
    static std::mutex lock;
    static Entry recent[8];
    static unsigned next = 0;
    std::lock_guard<std::mutex> hold(lock);
    for (const Entry& e : recent)
        if (e.used && e.decl == decl) return e.type;
    // Eight entries reused in turn; a miss replaces the one written longest ago.
    Entry& e = recent[next++ % 8];
    e.decl = decl;
    e.type = parseDeclTypeText(decl);
    e.used = true;
    return e.type;
}

namespace {
// Maps a declaration onto a Column: base is the name before '(', a the first number inside it
// (length or precision), b the number after a comma (scale). A name not listed becomes text of
// 4000.
DeclType parseDeclTypeText(const std::string& declIn) {
    DeclType t;
    std::string decl = upperAscii(declIn);
    // An underscored "_TO_" reads like " TO ", so the interval names match either spelling.
    for (size_t p; (p = decl.find("_TO_")) != std::string::npos;) decl.replace(p, 4, " TO ");
    std::string base = decl.substr(0, decl.find('('));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    // a -1 and b INT32_MIN mark a number not given.
    int a = -1, b = INT32_MIN;
    size_t lp = decl.find('(');
    if (lp != std::string::npos) {
        a = std::atoi(decl.c_str() + lp + 1);
        size_t comma = decl.find(',', lp);
        if (comma != std::string::npos) b = std::atoi(decl.c_str() + comma + 1);
    }
    // Character semantics come from " CHAR)" or a base ending in " CHAR"; the byte size is then
    // four per character, two for the N types, so VARCHAR2(20 CHAR) gets size 80.
    bool charSem = decl.find(" CHAR)") != std::string::npos || base.find(" CHAR") != std::string::npos;
    Column& c = t.col;
    c.form = SQLCS_IMPLICIT;
    if (base == "VARCHAR2" || base == "VARCHAR" || base == "VARCHAR2 CHAR" || base == "NVARCHAR2") {
        t.cls = TypeClass::Text;
        c.type = SQLT_CHR;
        t.length = a < 0 ? 1 : a;
        t.charSemantics = charSem || base == "NVARCHAR2";
        c.size = ub2(base == "NVARCHAR2" ? 2 * t.length : charSem ? 4 * t.length : t.length);
        if (base == "NVARCHAR2") c.form = SQLCS_NCHAR;
    } else if (base == "CHAR" || base == "NCHAR" || base == "CHAR CHAR") {
        t.cls = TypeClass::Char;
        c.type = SQLT_AFC;
        t.length = a < 0 ? 1 : a;
        t.charSemantics = charSem || base == "NCHAR";
        c.size = ub2(base == "NCHAR" ? 2 * t.length : charSem ? 4 * t.length : t.length);
        if (base == "NCHAR") c.form = SQLCS_NCHAR;
    } else if (base == "NUMBER" || base == "NUMERIC" || base == "DECIMAL") {
        t.cls = TypeClass::Number;
        c.type = SQLT_NUM;
        c.size = 22;
        c.precision = sb2(a < 0 ? 0 : a);
        // NUMBER without precision gets scale -127, which convertValue leaves unconstrained;
        // NUMBER(10,2) gives precision 10, scale 2, and NUMBER(5) scale 0.
        c.scale = sb2(a < 0 ? -127 : b == INT32_MIN ? 0 : b);
    } else if (base == "INTEGER" || base == "INT" || base == "SMALLINT") {
        t.cls = TypeClass::Number;
        c.type = SQLT_NUM;
        c.size = 22;
        c.precision = 38;
        c.scale = 0;
    } else if (base == "FLOAT") {
        t.cls = TypeClass::Number;
        c.type = SQLT_NUM;
        c.size = 22;
        c.precision = sb2(a < 0 ? 126 : a);
        // FLOAT always gets scale -127, so convertValue does no rounding for it.
        c.scale = -127;
    } else if (base == "DATE") {
        t.cls = TypeClass::Date;
        c.type = SQLT_DAT;
        c.size = 7;
    } else if (base == "RAW") {
        t.cls = TypeClass::Raw;
        c.type = SQLT_BIN;
        t.length = a;
        c.size = ub2(a < 0 ? 0 : a);
    } else if (base == "ROWID") {
        c.type = SQLT_RID;
        c.size = 10;
    } else if (base == "UROWID") {
        c.type = SQLT_RDD;
        c.size = ub2(a < 0 ? 4000 : a);
    } else if (base == "CLOB" || base == "NCLOB") {
        c.type = SQLT_CLOB;
        c.size = 4000;
        if (base == "NCLOB") c.form = SQLCS_NCHAR;
    } else if (base == "BLOB") {
        c.type = SQLT_BLOB;
        c.size = 4000;
    } else if (base == "BFILE") {
        c.type = SQLT_BFILEE;
        c.size = 530;
    } else if (base == "LONG") {
        c.type = SQLT_LNG;
        c.size = 0;
    } else if (base == "LONG RAW") {
        c.type = SQLT_LBI;
        c.size = 0;
    } else if (base == "BINARY_FLOAT") {
        c.type = SQLT_IBFLOAT;
        c.size = 4;
    } else if (base == "BINARY_DOUBLE") {
        c.type = SQLT_IBDOUBLE;
        c.size = 8;
    } else if (base == "MLSLABEL") {
        c.type = SQLT_LAB;
        c.size = 255;
    } else if (base == "TIMESTAMP" || base == "TIMESTAMP WITH TIME ZONE" ||
               base == "TIMESTAMP WITH LOCAL TIME ZONE") {
        c.type = base == "TIMESTAMP"                  ? SQLT_TIMESTAMP
                 : base == "TIMESTAMP WITH TIME ZONE" ? SQLT_TIMESTAMP_TZ
                                                      : SQLT_TIMESTAMP_LTZ;
        c.size = base == "TIMESTAMP WITH TIME ZONE" ? 13 : 11;
        // Fraction digits, six when not given.
        c.scale = sb2(a < 0 ? 6 : a);
    } else if (base == "INTERVAL YEAR TO MONTH") {
        c.type = SQLT_INTERVAL_YM;
        c.size = 5;
        c.precision = sb2(a < 0 ? 2 : a);
    } else if (base == "INTERVAL DAY TO SECOND") {
        c.type = SQLT_INTERVAL_DS;
        c.size = 11;
        c.precision = sb2(a < 0 ? 2 : a);
        c.scale = sb2(b == INT32_MIN ? 6 : b);
    } else {
        // Any other name is taken as text of up to 4000 bytes.
        t.cls = TypeClass::Text;
        c.type = SQLT_CHR;
        c.size = 4000;
        t.length = 4000;
    }
    return t;
}
} // namespace

// Turns the session's decimal character into '.', in place; with a decimal other than '.', text
// already holding '.' is refused: under ',' "1,5" becomes "1.5" and "1.5" returns false.
bool withDecimalPoint(std::string& s, char decimal) {
    if (decimal == '.') return true;
    for (char& c : s) {
        if (c == '.') return false;
        if (c == decimal) c = '.';
    }
    return true;
}

namespace {
// A value as text. A TEXT value is read as stored (the database is UTF-8),
// which spares SQLite copying a bound text to add a terminator.
std::string_view valueText(sqlite3_value* v) {
    if (sqlite3_value_type(v) == SQLITE_TEXT) {
        const char* p = static_cast<const char*>(sqlite3_value_blob(v));
        return p ? std::string_view(p, size_t(sqlite3_value_bytes(v))) : std::string_view();
    }
    // Other types are turned into text by sqlite3_value_text; a null pointer, as for a NULL value,
    // gives an empty view.
    const char* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? std::string_view(p, size_t(sqlite3_value_bytes(v))) : std::string_view();
}
} // namespace

namespace {

// The text of a value to convert: an argument's as valueText reads it, read
// only by the conversions that need it.
std::string_view textOf(const ColumnValue& in) {
    // Without a SQLite value the text is in.bytes.
    return in.value ? valueText(in.value) : in.bytes;
}

// Digits after the decimal point of a number text; SIZE_MAX with an exponent.
size_t fractionDigits(const std::string& s, char decimal) {
    size_t n = 0;
    bool after = false;
    for (char ch : s) {
        if (ch == 'e' || ch == 'E') return SIZE_MAX;
        // Either the session's decimal or '.', since the text may already have been mapped.
        if (ch == decimal || ch == '.') {
            after = true;
        } else if (after && ch >= '0' && ch <= '9') {
            ++n;
        }
    }
    return n;
}

// Exact from the table up to 1e22, the largest power of ten a double holds exactly; beyond it, and
// for negative e, pow.
double powerOfTen(int e) {
    static const double exact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    return e >= 0 && e <= 22 ? exact[e] : std::pow(10.0, e);
}

// A date text in the stored form "YYYY-MM-DD HH:MM:SS" exactly: read as the
// format model of that form reads it, with the same checks in the same order.
// False when the text has another shape (the model then reads it).
bool storedShapeDate(std::string_view s, DateTime& d, int& code) {
    // 'd' marks a digit; every other character must match, so only nineteen characters of this
    // exact shape get through.
    static const char shape[] = "dddd-dd-dd dd:dd:dd";
    if (s.size() != sizeof shape - 1) return false;
    for (size_t k = 0; k < s.size(); ++k)
        if (shape[k] == 'd' ? (s[k] < '0' || s[k] > '9') : s[k] != shape[k]) return false;
    auto num = [&](size_t at, size_t len) {
        int v = 0;
        for (size_t k = at; k < at + len; ++k) v = v * 10 + (s[k] - '0');
        return v;
    };
    d = DateTime{};
    d.year = num(0, 4);
    d.month = num(5, 2);
    d.day = num(8, 2);
    d.hour = num(11, 2);
    d.minute = num(14, 2);
    d.second = num(17, 2);
    // A shaped text with a bad field still returns true, with the error in code, which
    // convertValue then reports without trying another form.
    code = dateRangeError(d);
    return true;
}

} // namespace

// Converts one value for column c of declared type t under the session's settings; returns 0 or an
// error, with detail holding the quoted column name for NOT NULL and length errors. out.same means
// the input can be stored unchanged; otherwise out.type with out.i, out.d or out.owned carries the
// new value.
int convertValue(const ColumnValue& in, const ColumnCheck& c, const DeclType& t, std::string& detail,
                 const Session& session, ColumnValue& out) {
    const std::string& dateFormat = session.dateFormat;
    const char decimal = session.numericCharacters[0];
    auto columnName = [&] { return "\"" + c.owner + "\".\"" + c.table + "\".\"" + c.column + "\""; };
    const int vt = in.type;
    // A value of its own: a buffer kept from one conversion to the next.
    out.value = nullptr;
    out.type = SQLITE_NULL;
    out.i = 0;
    out.d = 0;
    out.bytes = std::string_view();
    out.owned.clear();
    out.same = false;
    // Empty text counts as NULL, so '' into a NOT NULL column fails like NULL.
    bool null = vt == SQLITE_NULL || (vt == SQLITE_TEXT && textOf(in).empty());
    if (null) {
        if (c.notNull) {
            detail = columnName();
            // 1407 for an update, 1400 otherwise.
            return c.update ? 1407 : 1400;
        }
        return 0;
    }
    switch (t.cls) {
    case TypeClass::Number: {
        Number n;
        // A text with no more decimals than the scale needs no rounding.
        bool exact = false;
        // Scale -127 means no scale, as parseDeclTypeText sets for NUMBER without precision and
        // for FLOAT.
        int p = t.col.precision, s = t.col.scale;
        if (vt == SQLITE_INTEGER) {
            n.i = in.i;
        } else if (vt == SQLITE_FLOAT) {
            n.integer = false;
            n.d = in.d;
        } else {
            std::string text(textOf(in));
            if (!withDecimalPoint(text, decimal)) return 1722;
            if (int code = readNumber(text, n)) return code;
            // An exact text skips decimalRound: "1.25" under scale 2 is kept as read.
            exact = s >= 0 && s != -127 && !n.integer && fractionDigits(text, decimal) <= size_t(s);
        }
        if (s != -127 && p > 0) {
            // Rounded to the scale, the value's integer part must then fit p - s digits:
            // NUMBER(5,2) takes 123.456 as 123.46 and refuses 999.996, which rounds to 1000.00,
            // with 1438.
            double r = (n.integer && s >= 0) || exact ? n.value() : decimalRound(n.value(), s);
            if (std::fabs(r) >= powerOfTen(p - s)) return 1438;
            if (!n.integer || s < 0) {
                // Whole results below 9e15 are stored as integers, as readNumber does.
                if (r == std::trunc(r) && std::fabs(r) < 9e15) {
                    n.integer = true;
                    n.i = int64_t(r);
                } else {
                    n.integer = false;
                    n.d = r;
                }
            }
        }
        out.type = n.integer ? SQLITE_INTEGER : SQLITE_FLOAT;
        out.i = n.i;
        out.d = n.d;
        return 0;
    }
    case TypeClass::Text:
    case TypeClass::Char: {
        // The length in bytes, or in characters under character semantics;
        // 12899 names the column when it is over the maximum.
        size_t actual = 0;
        // Under character semantics every byte but UTF-8 continuation bytes (10xxxxxx) counts, so
        // a two-byte letter counts once; over the length, detail gets the column and both counts.
        auto tooLong = [&](std::string_view s) {
            actual = s.size();
            if (t.charSemantics) {
                actual = 0;
                for (unsigned char ch : s)
                    if ((ch & 0xC0) != 0x80) ++actual;
            }
            if (actual <= size_t(t.length)) return false;
            detail = columnName() + " (actual: " + std::to_string(actual) +
                     ", maximum: " + std::to_string(t.length) + ")";
            return true;
        };
        // VARCHAR2 text that fits passes unchanged; CHAR text is copied so it can be padded.
        if (vt == SQLITE_TEXT && t.cls == TypeClass::Text) {
            // A text that fits is stored as it is.
            if (tooLong(textOf(in))) return 12899;
            out.same = true;
            return 0;
        }
        std::string& s = out.owned;
        // Numbers become text as numberText writes them, so 0.5 is stored as ".5".
        if (vt == SQLITE_INTEGER)
            s = std::to_string(in.i);
        else if (vt == SQLITE_FLOAT)
            s = numberText(in.d);
        else
            s.assign(textOf(in));
        if (tooLong(s)) return 12899;
        // Padded with blanks to the length in its own unit: "ab" in CHAR(5) becomes "ab" and three
        // blanks.
        if (t.cls == TypeClass::Char) s.append(size_t(t.length) - actual, ' ');
        out.type = SQLITE_TEXT;
        return 0;
    }
    case TypeClass::Raw: {
        // Hexadecimal text becomes bytes; bytes pass.
        std::string& bytes = out.owned;
        if (vt == SQLITE_BLOB) {
            bytes.assign(in.value ? std::string_view(static_cast<const char*>(sqlite3_value_blob(in.value)),
                                                     size_t(sqlite3_value_bytes(in.value)))
                                  : in.bytes);
        } else {
            std::string hex(textOf(in));
            // An odd count of hex digits gets a leading zero: "ABC" becomes bytes 0x0A and 0xBC; a
            // non-hex character gives 1465.
            if (hex.size() % 2) hex.insert(hex.begin(), '0');
            for (size_t k = 0; k < hex.size(); k += 2) {
                int hi = std::isxdigit(static_cast<unsigned char>(hex[k]))
                             ? std::stoi(hex.substr(k, 1), nullptr, 16)
                             : -1;
                int lo = std::isxdigit(static_cast<unsigned char>(hex[k + 1]))
                             ? std::stoi(hex.substr(k + 1, 1), nullptr, 16)
                             : -1;
                if (hi < 0 || lo < 0) return 1465;
                bytes += char(hi * 16 + lo);
            }
        }
        // RAW without a length has t.length -1 and takes any size.
        if (t.length > 0 && bytes.size() > size_t(t.length)) {
            detail = columnName() + " (actual: " + std::to_string(bytes.size()) +
                     ", maximum: " + std::to_string(t.length) + ")";
            return 12899;
        }
        out.type = SQLITE_BLOB;
        return 0;
    }
    case TypeClass::Date: {
        if (vt == SQLITE_INTEGER || vt == SQLITE_FLOAT) {
            detail = "expected DATE got NUMBER";
            return 932;
        }
        const std::string_view s = textOf(in);
        DateTime d;
        // The session's format first, then the stored form; a text of the
        // stored form's exact shape is read without the model.
        static const std::string storedFormat(kDefaultDateFormat);
        int code = 0;
        // With the stored format as the session's, a text of its exact shape skips the model;
        // otherwise the session's model goes first and the stored form is the fallback, and if
        // both fail the first error is returned.
        bool stored = dateFormat == storedFormat, shaped = false;
        if (stored) shaped = storedShapeDate(s, d, code);
        if (!shaped) code = parseDate(s, dateFormat, d);
        if (code && !stored) {
            int second = 0;
            shaped = storedShapeDate(s, d, second);
            if (!shaped) second = parseDate(s, storedFormat, d);
            if (second == 0) code = 0;
        }
        if (code) return code;
        // Only a shaped text is kept as given; one read through a model is rewritten as
        // formatStoredDate writes it.
        if (shaped && vt == SQLITE_TEXT) {
            // Already the stored text.
            out.same = true;
            return 0;
        }
        out.owned = formatStoredDate(d);
        out.type = SQLITE_TEXT;
        return 0;
    }
    default: break;
    }
    ub2 type = t.col.type;
    // Binary floats take SQLite numbers as they are, and text through readBinaryNumber once the
    // session decimal is mapped.
    if (type == SQLT_IBFLOAT || type == SQLT_IBDOUBLE) {
        double x = 0;
        if (vt == SQLITE_INTEGER) {
            x = double(in.i);
        } else if (vt == SQLITE_FLOAT) {
            x = in.d;
        } else {
            std::string text(textOf(in));
            if (!withDecimalPoint(text, decimal)) return 1722;
            if (int code = readBinaryNumber(text, x)) return code;
        }
        if (std::isnan(x)) return 1722;
        if (type == SQLT_IBFLOAT) {
            // Beyond float's largest finite value gives 1426 rather than infinity; in range, the
            // value is rounded to float and widened by floatValue.
            if (!(std::fabs(x) <= double(std::numeric_limits<float>::max()))) return 1426;
            x = floatValue(float(x));
        }
        if (std::isinf(x)) return 1426;
        out.type = SQLITE_FLOAT;
        out.d = x;
        return 0;
    }
    if (type == SQLT_INTERVAL_YM || type == SQLT_INTERVAL_DS) {
        // Numbers go through their text, so an integer 5 for a year-to-month interval lacks the
        // "-months" part and gives 1867.
        std::string text = vt == SQLITE_INTEGER ? std::to_string(in.i)
                           : vt == SQLITE_FLOAT ? numberText(in.d)
                                                : std::string(textOf(in));
        if (int code = parseInterval(text, type == SQLT_INTERVAL_YM, t.col.precision, t.col.scale, out.owned))
            return code;
        out.type = SQLITE_TEXT;
        return 0;
    }
    // Any other declared type is stored as given.
    if (type != SQLT_TIMESTAMP && type != SQLT_TIMESTAMP_TZ && type != SQLT_TIMESTAMP_LTZ) {
        out.same = true;
        return 0;
    }
    // Timestamps: the stored form, else the session's formats.
    std::string s(textOf(in));
    DateTime d;
    // The stored form comes first; its range errors, the positive codes, are final, and only
    // another shape (-1) tries the session's formats, a zoned column also accepting the plain
    // timestamp format.
    int code = readStoredStamp(s.data(), s.size(), d);
    if (code > 0) return code;
    if (code < 0) {
        code = parseDate(s, type == SQLT_TIMESTAMP ? session.timestampFormat : session.timestampTzFormat, d);
        if (code && type != SQLT_TIMESTAMP && parseDate(s, session.timestampFormat, d) == 0) code = 0;
        if (code) return code;
    }
    // The fraction rounded to the column's precision.
    int digits = std::clamp<int>(t.col.scale, 0, 9);
    int unit = 1;
    for (int k = digits; k < 9; ++k) unit *= 10;
    int64_t frac = (int64_t(d.fraction) + unit / 2) / unit * unit;
    if (frac >= 1000000000) {
        int zone = d.zone;
        d = fromSeconds(secondsOf(d) + 1);
        d.zone = zone;
        frac -= 1000000000;
    }
    d.fraction = int(frac);
    if (type == SQLT_TIMESTAMP) {
        d.zone = kNoZone;
    } else {
        // A zoned value without a zone takes the session's zone; local-time-zone values are then
        // moved to kDbZoneMinutes.
        if (d.zone == kNoZone) d.zone = session.zone();
        // Kept in the database's zone, where it may fall outside the years kept.
        if (type == SQLT_TIMESTAMP_LTZ) d = inZone(d, kDbZoneMinutes);
    }
    // A fraction rounded up past 9999-12-31 23:59:59 is no date.
    if (int range = dateRangeError(d)) return range;
    // Plain timestamps are written bare, with-zone ones with " +hh:mm" and local-zone ones with
    // "Z", each with at least six fraction digits as formatStoredStamp writes them.
    if (type == SQLT_TIMESTAMP)
        out.owned = formatStoredStamp(d, digits);
    else if (type == SQLT_TIMESTAMP_TZ)
        out.owned = formatStoredStamp(d, digits) + " " + zoneText(d.zone);
    else
        out.owned = formatStoredStamp(d, digits) + "Z";
    out.type = SQLITE_TEXT;
    return 0;
}

// Converts SQLite argument v for column c and sets it as ctx's result; returns 0, or
// convertValue's error with no result set.
int convertForColumn(sqlite3_context* ctx, sqlite3_value* v, const ColumnCheck& c, const DeclType& t,
                     std::string& detail, const Session& session) {
    ColumnValue in, out;
    in.value = v;
    in.type = sqlite3_value_type(v);
    if (in.type == SQLITE_INTEGER) in.i = sqlite3_value_int64(v);
    if (in.type == SQLITE_FLOAT) in.d = sqlite3_value_double(v);
    if (int code = convertValue(in, c, t, detail, session, out)) return code;
    if (out.same) {
        // The unchanged value goes back to SQLite as it came in.
        sqlite3_result_value(ctx, v);
        return 0;
    }
    switch (out.type) {
    case SQLITE_NULL: sqlite3_result_null(ctx); break;
    case SQLITE_INTEGER: sqlite3_result_int64(ctx, out.i); break;
    case SQLITE_FLOAT: sqlite3_result_double(ctx, out.d); break;
    case SQLITE_BLOB:
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since out.owned ends with this call.
        sqlite3_result_blob(ctx, out.owned.data(), int(out.owned.size()), SQLITE_TRANSIENT);
        break;
    default: sqlite3_result_text(ctx, out.owned.data(), int(out.owned.size()), SQLITE_TRANSIENT); break;
    }
    return 0;
}

} // namespace oci
