// Values fetched as text: numbers at fifteen significant digits whichever way
// they are found, and UTF-8 text, dates and row ids read by a Shift_JIS client.
#include "oci_fixture.h"

#include <windows.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

using namespace ocitest;

namespace {

class FetchTextTest : public SystemSessionTest {};

// Oracle's text of a double worked out the long way: printf's rounding to 15
// significant digits (the values here have at most 15), the point placed by
// the exponent, no trailing zeros, no leading zero.
std::string referenceText(double v) {
    // Zero is answered before the digit walk because its exponent form has no leading digit to
    // place; -0.0 also compares equal here and gives "0".
    if (v == 0) return "0";
    char buf[64];
    // %.14e gives one digit before the point and fourteen after, so printf rounds to fifteen
    // significant digits. The sign is dropped here and added back at the end: for -1234.5 the
    // buffer reads 1.23450000000000e+03.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
    std::string digits;
    const char* p = buf;
    // Collects the mantissa's digits without the point and stops at the 'e'; for 1234.5 that is
    // 123450000000000.
    for (; *p != 'e'; ++p)
        if (*p != '.') digits += *p;
    // The exponent plus one is how many digits stand before the decimal point. e+03 gives 4, and
    // 0.0001 (e-04) gives -3, meaning three zeros after the point before the first digit.
    const int point = std::atoi(p + 1) + 1;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out;
    // There are three placements. point <= 0 gives a fraction with no leading zero (0.0001 becomes
    // .0001). A point at or past the digits pads with zeros (digits 12 at point 6 give 120000).
    // Otherwise the point splits the digits (12345 at 4 gives 1234.5).
    if (point <= 0)
        out = "." + std::string(size_t(-point), '0') + digits;
    else if (size_t(point) >= digits.size())
        out = digits + std::string(size_t(point) - digits.size(), '0');
    else
        out = digits.substr(0, size_t(point)) + "." + digits.substr(size_t(point));
    // The sign is put back only for negatives, so zero never gets one.
    return v < 0 ? "-" + out : out;
}

// Fetches the query's single column as a double and as text, row by row.
void fetchBoth(Session8& s, const std::string& sql, std::vector<double>& values,
               std::vector<std::string>& texts) {
    Api& api = s.api_;
    OCIStmt* st = nullptr;
    ASSERT_EQ(api.OCIHandleAlloc(s.env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr), 0);
    ASSERT_EQ(api.OCIStmtPrepare(st, s.err, reinterpret_cast<const OraText*>(sql.data()), ub4(sql.size()),
                                 OCI_NTV_SYNTAX, 0),
              0);
    // iters is 0, as for a query, so execute fetches nothing and every row comes from
    // OCIStmtFetch2 below.
    ASSERT_EQ(api.OCIStmtExecute(s.svc, st, s.err, 0, 0, nullptr, nullptr, 0), 0) << s.errorText();
    // Up to 50 rows arrive per fetch into column arrays: d holds one double per row, and t holds a
    // 64-byte NUL-terminated slot per row, with row i at offset i * 64.
    const ub4 batch = 50;
    std::vector<double> d(batch);
    std::vector<char> t(size_t(batch) * 64);
    OCIDefine* d1 = nullptr;
    OCIDefine* d2 = nullptr;
    // Column 1 is defined as a binary double (SQLT_FLT) and column 2 as text (SQLT_STR), so the
    // same stored value arrives both ways; neither define has an indicator.
    ASSERT_EQ(api.OCIDefineByPos(st, &d1, s.err, 1, d.data(), sizeof(double), SQLT_FLT, nullptr, nullptr,
                                 nullptr, 0),
              0);
    ASSERT_EQ(api.OCIDefineByPos(st, &d2, s.err, 2, t.data(), 64, SQLT_STR, nullptr, nullptr, nullptr, 0), 0);
    // OCI_ATTR_ROW_COUNT is the total fetched so far, not the count of the last call, so the rows
    // new to a batch are total minus before. With 130 rows the totals go 50, 100, 130 and the
    // batches hold 50, 50 and 30.
    for (ub4 before = 0;;) {
        sword rc = api.OCIStmtFetch2(st, s.err, batch, OCI_FETCH_NEXT, 0, 0);
        // OCI_NO_DATA comes with the last, possibly partial batch. Its rows must still be copied,
        // which is why the break comes after the copy loop.
        ASSERT_TRUE(rc == 0 || rc == OCI_NO_DATA) << s.errorText();
        ub4 total = 0;
        api.OCIAttrGet(st, OCI_HTYPE_STMT, &total, nullptr, OCI_ATTR_ROW_COUNT, s.err);
        ub4 got = total - before;
        before = total;
        for (ub4 i = 0; i < got; ++i) {
            values.push_back(d[i]);
            // The string is built up to the NUL that SQLT_STR writes inside the row's 64-byte
            // slot.
            texts.emplace_back(&t[size_t(i) * 64]);
        }
        if (rc == OCI_NO_DATA) break;
    }
    api.OCIHandleFree(st, OCI_HTYPE_STMT);
}

// Converts UTF-16 to code page 932 with the Windows default flags, so a character without a
// mapping becomes the default character. Output is capped at 256 bytes, and a failed conversion (n
// of 0) gives an empty string.
std::string toCp932(const std::u16string& w) {
    char out[256];
    int n = WideCharToMultiByte(932, 0, w.data(), int(w.size()), out, sizeof out, nullptr, nullptr);
    return std::string(out, size_t(n > 0 ? n : 0));
}

} // namespace

// Every value is inserted as text, then read back as a double and as Oracle's text. The text must
// equal referenceText of the double, which holds only if the stored number kept its digits
// exactly.
TEST_F(FetchTextTest, NumbersReadExactlyWithinFifteenDigits) {
    std::vector<std::string> inserted = {"99999.9999999999",
                                         "9.99999999999999",
                                         "0.999999999999999",
                                         "0.30000000000000004",
                                         "123456789012345.6",
                                         "12345678901234.56",
                                         "0.0001",
                                         "0.00012345678901234",
                                         "-0.5",
                                         "-1234.5",
                                         "100000000000000.5",
                                         "0.1",
                                         "1.0000000000000002",
                                         "9.5",
                                         "0.9",
                                         "2.675",
                                         "1e-5",
                                         "-99999999999999.9"};
    // A fixed seed makes the 300 random values the same on every run, so a failure can be
    // reproduced.
    std::mt19937_64 rng(12345);
    for (int k = 0; k < 300; ++k) {
        // Random mantissas of 1 to 17 digits at exponents across the fixed range.
        int digits = 1 + int(rng() % 17);
        std::string m;
        for (int i = 0; i < digits; ++i) m += char('0' + (i == 0 ? 1 + rng() % 9 : rng() % 10));
        // exp runs from -4-digits to 15-digits, so the leading digit lands between 10^-5 and
        // 10^14. For a 3-digit mantissa such as 417, exp is -7..12, giving 0.0000417 up to
        // 417000000000000.
        int exp = int(rng() % 20) - 4 - digits;
        inserted.push_back((rng() % 3 == 0 ? "-" : "") + m + "e" + std::to_string(exp));
    }
    ASSERT_EQ(s->exec("create table n (id number, x number)"), 0) << s->errorText();
    // More than 15 significant digits cannot be kept exactly: refused (1426), never rounded.
    auto significant = [](const std::string& v) {
        // Counts the mantissa's significant digits: the text before 'e', digits only, with leading
        // and trailing zeros stripped. 0.00012345678901234 gives 14, 100000000000000.5 gives 16,
        // and an all-zero mantissa gives 0.
        std::string d;
        for (char c : v.substr(0, v.find('e')))
            if (c >= '0' && c <= '9') d += c;
        size_t a = d.find_first_not_of('0'), b = d.find_last_not_of('0');
        return a == std::string::npos ? size_t(0) : b - a + 1;
    };
    std::vector<std::string> kept;
    int refused = 0;
    for (size_t i = 0; i < inserted.size(); ++i) {
        // The id is the value's position in inserted, so refused values leave gaps and "order by
        // id" returns rows in kept's order.
        sword rc = s->exec("insert into n values (:X0, :X1)", {std::to_string(i), inserted[i]});
        if (significant(inserted[i]) > 15) {
            EXPECT_EQ(rc, -1) << inserted[i];
            EXPECT_EQ(s->errorCode(), 1426) << inserted[i];
            ++refused;
            continue;
        }
        ASSERT_EQ(rc, 0) << inserted[i] << ": " << s->errorText();
        kept.push_back(inserted[i]);
    }
    // Sixteen- and seventeen-digit mantissas are about two in seventeen random draws, so well over
    // ten refusals are expected; fewer would mean the 1426 branch was barely tried.
    EXPECT_GT(refused, 10);
    std::vector<double> values;
    std::vector<std::string> texts;
    // Both columns are the same x, so values[i] and texts[i] describe one stored number.
    fetchBoth(*s, "select x, x from n order by id", values, texts);
    ASSERT_EQ(values.size(), kept.size());
    int compared = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        std::string want = referenceText(values[i]);
        if (want.empty()) continue;
        ++compared;
        EXPECT_EQ(texts[i], want) << kept[i];
    }
    EXPECT_GT(compared, 200);

    // With ',.' the decimal character becomes a comma; the output text changes while the stored
    // values do not. Ids follow the inserted list: 8 is -0.5, 6 is 0.0001, 9 is -1234.5 and 0 is
    // 99999.9999999999, while 4 (sixteen digits) was refused and has no row.
    ASSERT_EQ(s->exec("alter session set NLS_NUMERIC_CHARACTERS = ',.'"), 0) << s->errorText();
    EXPECT_EQ(s->value("select x from n where id = 8"), "-,5");
    EXPECT_EQ(s->value("select count(*) from n where id = 4"), "0");
    EXPECT_EQ(s->value("select x from n where id = 6"), ",0001");
    EXPECT_EQ(s->value("select x from n where id = 9"), "-1234,5");
    EXPECT_EQ(s->value("select x from n where id = 0"), "99999,9999999999");
}

// Text written as UTF-8 by the fixture's session is read by a second session whose NLS_LANG names
// a Shift_JIS set. The expected bytes come from Windows' own CP932 conversion of the same
// characters.
TEST_F(FetchTextTest, ShiftJisClientReadsUtf8Text) {
    ASSERT_EQ(s->exec("create table j (id number, t varchar2(100), d date)"), 0) << s->errorText();
    const std::u16string mixed = u"ｶﾅ漢字～①abc\u00E9😀";
    std::string utf8;
    // The u"" literal ends in a NUL that the loop would otherwise convert. Each char16_t here is
    // in the BMP, so converting one at a time yields its whole UTF-8 sequence.
    for (char16_t c : u"ｶﾅ漢字～①abcé") {
        if (!c) break;
        char b[4];
        int n = WideCharToMultiByte(CP_UTF8, 0, &c, 1, b, 4, nullptr, nullptr);
        utf8.append(b, size_t(n));
    }
    utf8 += "\xF0\x9F\x98\x80"; // a character beyond the BMP
    // Row 1 carries the mixed text by bind, row 2 plain ASCII, and row 3 NULLs, so conversion is
    // checked on each kind.
    ASSERT_EQ(s->exec("insert into j values (1, :X0, '2024-04-01 10:20:30')", {utf8}), 0) << s->errorText();
    ASSERT_EQ(s->exec("insert into j values (2, 'plain', '1999-12-31 23:59:59')"), 0) << s->errorText();
    ASSERT_EQ(s->exec("insert into j values (3, NULL, NULL)"), 0) << s->errorText();
    std::vector<Row> utf8Rows;
    // Rows as the UTF-8 session reads them, kept to compare row ids across sessions.
    ASSERT_EQ(s->query("select rowid, id, t, d from j order by id", utf8Rows), 0) << s->errorText();
    // The rows are committed so the new session, outside this transaction, sees them.
    ASSERT_EQ(api.OCITransCommit(s->svc, s->err, 0), 0);

    // NLS_LANG is set before sj logs on; s logged on earlier and keeps its own character set.
    setenv("NLS_LANG", "JAPANESE_JAPAN.JA16SJISTILDE", 1);
    Session8 sj(api);
    ASSERT_EQ(sj.logon("system", "manager"), 0) << sj.errorText();
    std::vector<Row> rows;
    ASSERT_EQ(sj.query("select rowid, id, t, d from j order by id", rows), 0) << sj.errorText();
    ASSERT_EQ(rows.size(), 3u);
    std::string want = toCp932(mixed);
    // The last character of mixed has no CP932 mapping, so WideCharToMultiByte puts the default
    // character there, and Oracle's conversion must do the same.
    EXPECT_EQ(want.back(), '?') << "no mapping: the default character";
    EXPECT_EQ(rows[0][2], want);
    EXPECT_EQ(rows[1][2], "plain");
    EXPECT_FALSE(rows[2][2]);
    // The date reads in the Japanese session's default format, two-digit year first.
    EXPECT_EQ(rows[0][3], "24-04-01");
    EXPECT_FALSE(rows[2][3]);
    for (size_t r = 0; r < 3; ++r) {
        EXPECT_EQ(rows[r][0], utf8Rows[r][0]) << "row ids are ASCII";
        EXPECT_EQ(rows[r][1], std::to_string(r + 1));
    }

    // Cut at a whole character of the client's bytes.
    OCIStmt* st = nullptr;
    ASSERT_EQ(api.OCIHandleAlloc(sj.env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr), 0);
    const std::string sql = "select t from j where id = 1";
    ASSERT_EQ(api.OCIStmtPrepare(st, sj.err, reinterpret_cast<const OraText*>(sql.data()), ub4(sql.size()),
                                 OCI_NTV_SYNTAX, 0),
              0);
    ASSERT_EQ(api.OCIStmtExecute(sj.svc, st, sj.err, 0, 0, nullptr, nullptr, 0), 0);
    // Six bytes less the NUL that SQLT_STR needs leaves five. The two half-width kana are one byte
    // each and 漢 is two, making four; 字 would need two more, so the value is cut after four bytes
    // and no character is split.
    char buf[6] = {};
    sb2 ind = 0;
    ub2 len = 0, code = 0;
    OCIDefine* d = nullptr;
    ASSERT_EQ(api.OCIDefineByPos(st, &d, sj.err, 1, buf, sizeof buf, SQLT_STR, &ind, &len, &code, 0), 0);
    // Truncation is expected as a warning: OCI_SUCCESS_WITH_INFO, column code 1406, len the four
    // bytes returned, and ind the untruncated length in the client's bytes.
    EXPECT_EQ(api.OCIStmtFetch2(st, sj.err, 1, OCI_FETCH_NEXT, 0, 0), OCI_SUCCESS_WITH_INFO);
    EXPECT_EQ(std::string(buf), want.substr(0, 4)) << "two half-width kana and one double-byte character";
    EXPECT_EQ(len, 4);
    EXPECT_EQ(code, 1406);
    EXPECT_EQ(ind, sb2(want.size()));
    api.OCIHandleFree(st, OCI_HTYPE_STMT);
}
