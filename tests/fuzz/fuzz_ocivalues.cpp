// The client stand-in's value parsers: dates by format models, the stored
// forms of dates and timestamps, intervals and numbers, and date formatting.
// The first byte chooses what the rest is, and the clock the stand-in reads
// for the fields a model leaves out (fixed dates, never the system's: the
// checks do not depend on the day they run). Checks, against a calendar and
// a model of the model elements written here: an accepted value is a date
// of that calendar (or Oracle's error names why not); what is stored reads
// back the same; a date written by a model of separated elements reads back
// through the same model to the date the model predicts (the clock's year
// and month, the first day, midnight for what it leaves out), or is refused
// with 1841/1839 when that date is none; a number's text reads back as the
// number, in no more digits than its shortest exact text.
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fuzz.h"
#include "platform/oci/values.h"

namespace {

using oci::DateTime;

// The models the stand-in itself uses, for a text without a model of its own.
const char* const kModels[] = {"YYYY-MM-DD HH24:MI:SS",
                               "YYYY-MM-DD HH24:MI:SS.FF",
                               "DD-MON-RR",
                               "DD-MON-RR HH.MI.SSXFF AM",
                               "DD-MON-RR HH.MI.SSXFF AM TZR",
                               "YYYY/MM/DD",
                               "HH24:MI:SS",
                               "YYYY-MM-DD HH:MI AM",
                               "DY DD MONTH YYYY",
                               "RRRR-MM-DD\"T\"HH24:MI:SS.FF3 TZH:TZM"};

// The clocks an input may run under: ends of months (30 April, the last of
// February in common and leap years, 1900 and 2000), the calendar's ends and
// each half of a century (RR reads by it).
const char* const kClocks[] = {"2026-01-31 12:00:00", "2026-04-30 09:30:00", "2027-02-28 23:59:59",
                               "2028-02-29 00:00:00", "1900-02-28 08:00:00", "2000-02-29 18:45:00",
                               "0001-01-01 00:00:00", "9999-12-31 23:59:59", "2061-06-30 12:00:00",
                               "1949-11-30 06:00:00"};
DateTime gClock;

// The calendar, written here: the Gregorian leap rule and the month lengths.
bool LeapYear(int y) {
    if (y % 400 == 0) return true;
    if (y % 100 == 0) return false;
    return y % 4 == 0;
}
int MonthDays(int y, int m) {
    switch (m) {
    case 2: return LeapYear(y) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    default: return 31;
    }
}
// A date and time the stand-in keeps: years 1 to 9999, zones -12:00 to +14:00.
bool InCalendar(const DateTime& d) {
    return d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= MonthDays(d.year, d.month) && d.hour >= 0 && d.hour < 24 && d.minute >= 0 &&
           d.minute < 60 && d.second >= 0 && d.second < 60 && d.fraction >= 0 && d.fraction < 1000000000 &&
           (d.zone == oci::kNoZone || (d.zone >= -12 * 60 && d.zone <= 14 * 60));
}

bool SameDate(const DateTime& a, const DateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second;
}

void Report(const char* what, const std::string& model, const std::string& text, const DateTime& d) {
    std::fprintf(stderr,
                 "%s: clock %04d-%02d-%02d, model '%s', text '%s', date %04d-%02d-%02d %02d:%02d:%02d.%09d\n",
                 what, gClock.year, gClock.month, gClock.day, model.c_str(), text.c_str(), d.year, d.month,
                 d.day, d.hour, d.minute, d.second, d.fraction);
}

// The stored forms of an accepted value read back as that value.
void CheckStored(const DateTime& d) {
    fuzz_check(InCalendar(d), "an accepted date is a date of the calendar");
    DateTime back;
    fuzz_check(oci::parseStoredDate(oci::formatStoredDate(d), back) && SameDate(back, d),
               "a stored date reads back");
    std::string stamp = oci::formatStoredStamp(d, 9);
    if (d.zone != oci::kNoZone) {
        stamp += ' ';
        stamp += oci::zoneText(d.zone);
    }
    bool fraction = false;
    fuzz_check(oci::readStoredStamp(stamp.data(), stamp.size(), back, &fraction) == 0 && fraction &&
                   SameDate(back, d) && back.fraction == d.fraction && back.zone == d.zone,
               "a stored timestamp reads back with its fraction and zone");
}

const std::set<int> kDateErrors = {1810, 1812, 1813, 1816, 1817, 1818, 1821, 1830, 1839, 1841, 1843, 1846,
                                   1847, 1849, 1850, 1851, 1852, 1855, 1858, 1861, 1874, 1875, 1880, 1882};

// Bytes read in turn; zeros past the end.
struct Bytes {
    const uint8_t* p;
    size_t n, at = 0;
    unsigned next() { return at < n ? p[at++] : 0; }
    unsigned wide() { return next() << 8 | next(); }
    std::string rest() {
        return std::string(reinterpret_cast<const char*>(p + std::min(at, n)), n - std::min(at, n));
    }
};

// A date whose fields are each in their own range; the day may be past its
// month's end (the years of the leap rule's exceptions and the month ends
// come often).
DateTime SomeDate(Bytes& b) {
    static const int years[] = {1, 4, 100, 400, 1600, 1700, 1800, 1900, 2000, 2024, 2100, 2400, 9996, 9999};
    DateTime d;
    const unsigned y = b.wide();
    d.year = y & 0x8000 ? years[y % std::size(years)] : 1 + int(y % 9999);
    d.month = 1 + int(b.next() % 12);
    const unsigned day = b.next();
    d.day = day & 0x80 ? 28 + int(day % 4) : 1 + int(day % 31);
    d.hour = int(b.next() % 24);
    d.minute = int(b.next() % 60);
    d.second = int(b.next() % 60);
    d.fraction = int((b.wide() << 16 | b.wide()) % 1000000000u);
    unsigned z = b.wide();
    d.zone = z % 3 == 0 ? oci::kNoZone : int(z % (26 * 60 + 1)) - 12 * 60;
    return d;
}

// A date past its month's end is refused, in the stored forms and by a model.
void CheckRefused(const DateTime& d) {
    std::string stored = oci::formatStoredDate(d);
    DateTime back;
    fuzz_check(!oci::parseStoredDate(stored, back), "a day past the month's end is no stored date");
    fuzz_check(oci::readStoredStamp(stored.data(), stored.size(), back) == 1839,
               "a day past the month's end is 1839 in a stored timestamp");
    fuzz_check(oci::parseDate(stored, "YYYY-MM-DD HH24:MI:SS", back) == 1839,
               "a day past the month's end is 1839 by a model");
}

// A model of elements (each field at most once) between separators, the
// date written by it and read back.
void RoundTrip(Bytes& b) {
    DateTime d = SomeDate(b);
    if (!InCalendar(d)) {
        CheckRefused(d);
        return;
    }
    static const std::vector<std::vector<const char*>> fields = {{"YYYY", "RRRR", "YYY", "YY", "RR", "Y"},
                                                                 {"MM", "MON", "MONTH", "Mon", "month"},
                                                                 {"DD"},
                                                                 {"HH24", "HH", "HH12"},
                                                                 {"MI"},
                                                                 {"SS"},
                                                                 {"FF", "FF3", "FF6", "FF9", "FF1"},
                                                                 {"AM", "PM"},
                                                                 {"DY", "DAY", "Dy"},
                                                                 {"TZH"},
                                                                 {"TZM"},
                                                                 {"TZR"},
                                                                 {"X"}};
    static const char separators[] = " -/:.,;";
    std::vector<std::string> chosen;
    unsigned mask = b.wide();
    for (size_t k = 0; k < fields.size(); ++k)
        if (mask >> k & 1) chosen.push_back(fields[k][b.next() % fields[k].size()]);
    // Their order.
    for (size_t k = chosen.size(); k > 1; --k) std::swap(chosen[k - 1], chosen[b.next() % k]);
    std::string model, year, fraction;
    bool hh24 = false, hour12 = false, meridian = false, weekday = false, month = false, day = false,
         minute = false, second = false, region = false, tzh = false, tzm = false;
    for (size_t k = 0; k < chosen.size(); ++k) {
        const std::string& e = chosen[k];
        model += e;
        // A zone region is read up to a blank.
        if (k + 1 < chosen.size()) model += e == "TZR" ? ' ' : separators[b.next() % (sizeof separators - 1)];
        if (e[0] == 'Y' || e[0] == 'R') year = e;
        if (e[0] == 'F') fraction = e;
        hh24 |= e == "HH24";
        hour12 |= e == "HH" || e == "HH12";
        meridian |= e == "AM" || e == "PM";
        weekday |= e == "DY" || e == "DAY" || e == "Dy";
        month |= e == "MM" || e == "MON" || e == "MONTH" || e == "Mon" || e == "month";
        day |= e == "DD";
        minute |= e == "MI";
        second |= e == "SS";
        region |= e == "TZR";
        tzh |= e == "TZH";
        tzm |= e == "TZM";
    }
    DateTime back;
    if (region && (tzh || tzm)) {
        fuzz_check(oci::parseDate("", model, back) == 1810,
                   "a zone region with zone hours or minutes reads none");
        return;
    }
    if (hh24 && meridian) {
        fuzz_check(oci::parseDate("", model, back) == 1818, "HH24 with AM or PM reads no date");
        return;
    }
    // A zone element writes the date's zone: one is set.
    if ((region || tzh || tzm) && d.zone == oci::kNoZone) d.zone = int(b.wide() % (26 * 60 + 1)) - 12 * 60;
    // TZH alone prints the sign of a zone's hours only: "-00" of -00:30 is +00.
    if (tzh && !tzm) d.zone = d.zone / 60 * 60;
    std::string text;
    fuzz_check(oci::formatDate(d, model, text) == 0, "a model of known elements writes");

    // The date the text means: Oracle's reading of each element, the clock's
    // year and month where the model names none, day 1, hour 0 and so on.
    DateTime want;
    const int yy = d.year % 100, now = gClock.year;
    if (year == "YYYY" || year == "RRRR")
        want.year = d.year;
    else if (year == "YYY")
        want.year = now / 1000 * 1000 + d.year % 1000;
    else if (year == "YY")
        want.year = now / 100 * 100 + yy;
    else if (year == "Y")
        want.year = now / 10 * 10 + d.year % 10;
    else if (year == "RR") // the century closer to the clock's year
        want.year = now / 100 * 100 + yy +
                    (now % 100 < 50 && yy >= 50   ? -100
                     : now % 100 >= 50 && yy < 50 ? 100
                                                  : 0);
    else
        want.year = now;
    want.month = month ? d.month : gClock.month;
    want.day = day ? d.day : 1;
    want.hour = hh24 ? d.hour : hour12 ? (meridian ? d.hour : d.hour % 12) : 0;
    want.minute = minute ? d.minute : 0;
    want.second = second ? d.second : 0;
    if (!fraction.empty()) {
        int digits = fraction.size() == 3 ? fraction[2] - '0' : 6, unit = 1;
        for (int k = digits; k < 9; ++k) unit *= 10;
        want.fraction = d.fraction / unit * unit;
    }
    want.zone = region || (tzh && tzm) ? d.zone : tzh ? d.zone : tzm ? std::abs(d.zone) % 60 : oci::kNoZone;
    int code = oci::parseDate(text, model, back);
    const int expected = want.year < 1 || want.year > 9999             ? 1841
                         : want.day > MonthDays(want.year, want.month) ? 1839
                                                                       : 0;
    if (code != expected) {
        Report("reads otherwise", model, text, want);
        std::fprintf(stderr, "ORA-%d where %d was due\n", code, expected);
    }
    fuzz_check(code == expected, "a date written by a model reads back, or is refused as none");
    if (code) return;
    CheckStored(back);
    if (!(SameDate(back, want) && back.fraction == want.fraction && back.zone == want.zone)) {
        Report("wanted", model, text, want);
        Report("got", model, text, back);
    }
    fuzz_check(SameDate(back, want) && back.fraction == want.fraction && back.zone == want.zone,
               "a date written by a model reads back as the date its elements name");
    // What a model prints of fields it does not read cannot come back.
    if ((weekday && !(year.size() == 4 && month && day)) || (meridian && !hour12)) return;
    std::string again;
    fuzz_check(oci::formatDate(back, model, again) == 0, "a date read writes");
    if (again != text) Report("writes back otherwise", model, again, back);
    fuzz_check(again == text, "it reads back to the same text");
}

// The significant digits of a number's text ("-120.50" has 4).
size_t SignificantDigits(const std::string& s) {
    std::string digits;
    for (char c : s) {
        if (c == 'e' || c == 'E') break;
        if (c >= '0' && c <= '9') digits += c;
    }
    size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return 0;
    return digits.find_last_not_of('0') - first + 1;
}

// A number's text reads back (by strtod, not the stand-in) as the number,
// in no more digits than the shortest text that does.
void CheckNumberText(double v) {
    std::string shown = oci::numberText(v);
    char shortest[64];
    const std::string reference(
        shortest, std::to_chars(shortest, shortest + sizeof shortest, v, std::chars_format::scientific).ptr);
    char* end = nullptr;
    const double back = std::strtod(shown.c_str(), &end);
    if (back != v || *end || SignificantDigits(shown) > SignificantDigits(reference))
        std::fprintf(stderr, "%s shown as '%s'\n", reference.c_str(), shown.c_str());
    fuzz_check(!shown.empty() && *end == 0 && back == v, "a number's text reads back as the number");
    fuzz_check(SignificantDigits(shown) <= SignificantDigits(reference), "a number's text is its shortest");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) return 0;
    Bytes b{data, size};
    const unsigned first = b.next();
    const unsigned mode = first % 6;
    const char* const clock = kClocks[first / 6 % std::size(kClocks)];
    fuzz_check(oci::setClock(clock) && oci::parseStoredDate(clock, gClock), "the clock is set");
    switch (mode) {
    case 0: { // a text by a model: "model\ntext", else one of ours
        std::string rest = b.rest(), model, text;
        size_t nl = rest.find('\n');
        if (nl == std::string::npos) {
            model = kModels[size % std::size(kModels)];
            text = rest;
        } else {
            model = rest.substr(0, nl);
            text = rest.substr(nl + 1);
        }
        DateTime d;
        int code = oci::parseDate(text, model, d);
        fuzz_check(code == 0 || kDateErrors.count(code), "a refused date names Oracle's date error");
        if (code) return 0;
        CheckStored(d);
        std::string out;
        fuzz_check(oci::formatDate(d, model, out) == 0, "a model that reads also writes");
        return 0;
    }
    case 1: RoundTrip(b); return 0;
    case 2: { // the stored form of a timestamp
        std::string text = b.rest();
        DateTime d;
        int code = oci::readStoredStamp(text.data(), text.size(), d);
        fuzz_check(code <= 0 || kDateErrors.count(code), "a refused stored value names Oracle's error");
        if (code == 0) CheckStored(d);
        return 0;
    }
    case 3: { // an interval of a column's precisions
        bool yearToMonth = b.next() & 1;
        int leading = int(b.next() % 10), fractional = int(b.next() % 10);
        std::string text = b.rest(), stored, again;
        int code = oci::parseInterval(text, yearToMonth, leading, fractional, stored);
        fuzz_check(code == 0 || code == 1843 || code == 1850 || code == 1851 || code == 1852 ||
                       code == 1867 || code == 1873 || code == 1880,
                   "a refused interval names Oracle's interval error");
        if (code) return 0;
        fuzz_check(oci::parseInterval(stored, yearToMonth, leading, fractional, again) == 0 &&
                       again == stored,
                   "a stored interval reads back as itself");
        return 0;
    }
    case 4: { // a number: a text, or a double's eight bytes
        std::string text = b.rest();
        if (text.size() == 9 && text[0] == '#') {
            uint64_t bits = 0;
            std::memcpy(&bits, text.data() + 1, 8);
            double v;
            std::memcpy(&v, &bits, 8);
            // The doubles a NUMBER keeps: 0, and magnitudes from 1E-130 below 1E126.
            if (v == 0 || (std::fabs(v) >= 1e-130 && std::fabs(v) < 1e126)) CheckNumberText(v);
            return 0;
        }
        oci::Number n;
        int code = oci::readNumber(text, n);
        fuzz_check(code == 0 || code == 1722 || code == 1426, "a refused number is 1722 or 1426");
        if (code) return 0;
        fuzz_check(std::isfinite(n.value()) && std::fabs(n.value()) < 1e126,
                   "an accepted number is in range");
        oci::Number back;
        if (n.integer) {
            fuzz_check(oci::readNumber(std::to_string(n.i), back) == 0 && back.integer && back.i == n.i,
                       "an integer reads back");
        } else {
            CheckNumberText(n.d);
            fuzz_check(oci::readNumber(oci::numberText(n.d), back) == 0 && back.value() == n.d,
                       "a number shown reads back as itself");
        }
        return 0;
    }
    default: { // any model writing a date in range
        DateTime d = SomeDate(b);
        if (!InCalendar(d)) d.day = 1;
        std::string model = b.rest(), out, again;
        DateTime none;
        int reads = oci::parseDate("", model, none);
        int writes = oci::formatDate(d, model, out);
        fuzz_check(reads != 0 || writes == 0, "a model that reads also writes");
        fuzz_check(oci::formatDate(d, model, again) == writes && again == out,
                   "writing is the same each time");
        return 0;
    }
    }
}

std::string fuzz_generate(std::mt19937_64& rng) {
    static const char* const pieces[] = {"2020",   "-",      "01",
                                         "12",     "31",     " ",
                                         ":",      "59",     "60",
                                         "24",     "23",     "0000",
                                         "9999",   ".",      "5",
                                         "PM",     "AM",     "JAN",
                                         "MAY",    "+09:00", "Z",
                                         "-12:00", "YYYY",   "MM",
                                         "DD",     "HH24",   "HH",
                                         "MI",     "SS",     "FF",
                                         "TZH",    "TZM",    "MON",
                                         "DY",     "\n",     "1e5",
                                         "0.1",    "e",      "123456789012345",
                                         "9",      "99999",  ".999999"};
    const unsigned mode = unsigned(rng() % 6);
    std::string s(1, char(mode + 6 * (rng() % std::size(kClocks))));
    if (mode == 4 && rng() % 2) { // a double near a power of ten, or any
        double v;
        if (rng() % 2) {
            v = std::nextafter(std::pow(10.0, int(rng() % 250) - 125), 0.0);
            if (rng() % 2) v = -v;
        } else {
            uint64_t bits = rng();
            std::memcpy(&v, &bits, 8);
        }
        char raw[8];
        std::memcpy(raw, &v, 8);
        return s + '#' + std::string(raw, 8);
    }
    if (mode == 1) { // a date and a model: bytes of any value
        for (size_t n = 8 + rng() % 24; n > 0; --n) s += char(rng());
        return s;
    }
    const size_t n = rng() % 24;
    for (size_t i = 0; i < n; ++i) {
        if (rng() % 10 == 0)
            s += char(rng() % 256);
        else
            s += pieces[rng() % std::size(pieces)];
    }
    return s;
}
const uint64_t fuzz_default_count = 20000;
