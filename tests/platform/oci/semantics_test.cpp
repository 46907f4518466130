// Oracle's answers to the filters, sorts and writes users send: NULL ordering,
// blank-padded CHAR comparison, dates and numbers compared with text, and the
// errors Oracle gives instead of an answer.
#include "oci_fixture.h"

#include <cstring>
#include <memory>
#include <random>
#include <utility>

using namespace ocitest;

namespace {

// The first column of every row, joined by commas, NULL as "-".
std::string column(Session8& s, const std::string& sql, const std::vector<std::string>& values = {}) {
    // Runs the query through the session. On failure the result is "<ERR code>", so an expected
    // error and an expected answer compare with one EXPECT_EQ. Only row[0] is read, so any further
    // selected column serves only the ordering.
    std::vector<Row> rows;
    if (s.query(sql, rows, values) != 0) return "<ERR " + std::to_string(s.errorCode()) + ">";
    std::string r;
    for (auto& row : rows) r += (r.empty() ? "" : ",") + (row[0] ? *row[0] : std::string("-"));
    return r;
}

// Each test starts from table t with four rows: id 1 (n 3, c 'ABC', nc 'AB', v '1', d 2024-03-05),
// id 2 (n NULL, c 'AB', nc 'AB ', v 'x', d 2024-05-05 10:00), id 3 (n 1, all else NULL) and id 4
// (n 2, c 'ABC ', nc 'Z', v '01', d 2023-12-31). The expected strings below are worked from these
// rows.
class SemanticsTest : public SystemSessionTest {
protected:
    void SetUp() override {
        SystemSessionTest::SetUp();
        // If the base SetUp failed, s cannot be used, so no rows are inserted.
        if (HasFatalFailure()) return;
        ASSERT_EQ(s->exec("create table t (id number, n number, c char(6), nc nchar(4), v varchar2(10), "
                          "d date, p number(5,2))"),
                  0);
        // p is NUMBER(5,2), so 1.005 and -1.005 are stored as 1.01 and -1.01. c is CHAR(6), so
        // 'AB', 'ABC' and 'ABC ' are all padded to six characters.
        const char* rows[] = {
            "1, 3, 'ABC', 'AB', '1', to_date('2024-03-05', 'YYYY-MM-DD'), 1.005",
            "2, null, 'AB', 'AB ', 'x', to_date('2024-05-05 10:00', 'YYYY-MM-DD HH24:MI'), 2.5",
            "3, 1, null, null, null, null, null",
            "4, 2, 'ABC ', 'Z', '01', to_date('2023-12-31', 'YYYY-MM-DD'), -1.005",
        };
        for (const char* r : rows)
            ASSERT_EQ(s->exec(std::string("insert into t values (") + r + ")"), 0) << r;
    }
    // Runs the free column function against this fixture's session.
    std::string column(const std::string& sql, const std::vector<std::string>& values = {}) {
        return ::column(*s, sql, values);
    }
};

} // namespace

TEST_F(SemanticsTest, NullsSortLastAscendingAndFirstDescending) {
    // Ascending by n gives id 3 (1), id 4 (2), id 1 (3), then id 2, whose n is NULL. Descending
    // reverses this, with NULL first.
    EXPECT_EQ(column("select id from t order by n"), "3,4,1,2");
    EXPECT_EQ(column("select id from t order by n asc"), "3,4,1,2");
    EXPECT_EQ(column("select id from t order by n desc"), "2,1,4,3");
    EXPECT_EQ(column("select id from t order by n nulls first"), "2,3,4,1");
    EXPECT_EQ(column("select id from t order by n desc nulls last"), "1,4,3,2");
    // Per key, by position and by expression, in subqueries and window orderings.
    EXPECT_EQ(column("select id from t order by c desc, n"), "3,4,1,2");
    EXPECT_EQ(column("select id, n from t order by 2 desc"), "2,1,4,3");
    // nvl(n, p) is 3, 2.5, 1 and 2 for ids 1 to 4, so descending gives 1,2,4,3.
    EXPECT_EQ(column("select id from t order by nvl(n, p) desc"), "1,2,4,3");
    // An unknown column in the outer query gives 904 even though the inner query is ordered.
    EXPECT_EQ(column("select id from (select id, n from t order by n) where rownum_ok = 1"), "<ERR 904>");
    EXPECT_EQ(column("select id from t where id in (select id from t order by n) order by id"), "1,2,3,4");
    // row_number by n gives id 1 third place, id 2 (NULL) fourth, id 3 first and id 4 second, read
    // back in id order.
    EXPECT_EQ(column("select row_number() over (order by n) from t order by id"), "3,4,1,2");
    EXPECT_EQ(column("select id from t order by n for update"), "3,4,1,2");
}

TEST_F(SemanticsTest, CharComparesBlankPadded) {
    // Both 'ABC' and 'ABC ' are stored as 'ABC   ', which equals the literal 'ABC' once that is
    // padded; id 2's 'AB' does not.
    EXPECT_EQ(column("select id from t where c = 'ABC' order by id"), "1,4");
    EXPECT_EQ(column("select id from t where 'ABC' = c order by id"), "1,4");
    EXPECT_EQ(column("select id from t where t.c <> 'ABC' order by id"), "2");
    EXPECT_EQ(column("select id from t where nc = 'AB' order by id"), "1,2");
    // Padded, 'AB    ' equals 'AB', so only the two 'ABC' rows are greater.
    EXPECT_EQ(column("select id from t where c > 'AB' order by id"), "1,4");
    EXPECT_EQ(s->value("select count(*) from dual where 'ab' = 'ab  '"), "1");
    EXPECT_EQ(s->value("select count(*) from dual where user = 'SYSTEM  '"), "1");
    // nc is NCHAR(4), and ids 1 and 2 both hold 'AB' padded. Id 2's c pads to the same text, so
    // a.id 2 matches two b rows.
    EXPECT_EQ(column("select a.id from t a, t b where a.c = b.nc order by 1"), "2,2");
    // A VARCHAR2 compares without padding, with CHAR too; a text bind against CHAR is not padded.
    EXPECT_EQ(column("select id from t where v = '1 '"), "");
    EXPECT_EQ(column("select id from t where c = v"), "");
    // 'ABC' binds as three characters against 'ABC   ' and misses; 'ABC   ', with its six
    // characters, matches ids 1 and 4.
    EXPECT_EQ(column("select id from t where c = :X0", {"ABC"}), "");
    EXPECT_EQ(column("select id from t where c = :X0", {"ABC   "}), "1,4");
    // Inside CASE, subqueries and DML.
    EXPECT_EQ(column("select case when c = 'AB' then 'y' else 'n' end from t order by id"), "n,y,n,n");
    EXPECT_EQ(column("select id from t x where exists (select 1 from t y where y.c = 'AB' and y.id = x.id)"),
              "2");
    // Only id 2 has c = 'AB', so only it gets n = 9; the delete then removes ids 1 and 4.
    ASSERT_EQ(s->exec("update t set n = 9 where c = 'AB'"), 0) << s->errorText();
    EXPECT_EQ(column("select id from t where n = 9"), "2");
    ASSERT_EQ(s->exec("delete from t where c = 'ABC'"), 0);
    EXPECT_EQ(column("select id from t order by id"), "2,3");
}

TEST_F(SemanticsTest, TextComparedWithNumberConvertsAsToNumber) {
    // Text against a number converts as TO_NUMBER would: ' 1.0' becomes 1, and 'x' fails the whole
    // query with 1722.
    EXPECT_EQ(s->value("select count(*) from dual where '1' = 1"), "1");
    EXPECT_EQ(s->value("select count(*) from dual where 1 = ' 1.0'"), "1");
    EXPECT_EQ(s->value("select count(*) from dual where 'x' = 1"), "<ERR 1722>");
    EXPECT_EQ(column("select id from t where n = '3'"), "1");
    EXPECT_EQ(column("select id from t where n > :X0 order by id", {"1.5"}), "1,4");
    // Restricted to ids 1 and 4, v holds '1' and '01', both 1 as numbers. Without that filter, id
    // 2's 'x' fails the conversion even though id 1 would match.
    EXPECT_EQ(column("select id from t where id in (1, 4) and v = 1 order by id"), "1,4");
    EXPECT_EQ(column("select id from t where v = 1"), "<ERR 1722>");
    // length gives a number, so '2' converts and only id 4's '01' has length 2; id 3's NULL v has
    // no length.
    EXPECT_EQ(column("select id from t where length(v) = '2'"), "4");
}

namespace {

// Dates compared with text by the session's format, in an AMERICAN and a JAPANESE session.
class DateTextTest : public OciTest, public ::testing::WithParamInterface<const char*> {};

} // namespace

TEST_P(DateTextTest, TextComparedWithDateUsesTheSessionsFormat) {
    // NLS_LANG is set before logon, so each parameter gives a session with its own default date
    // format.
    setenv("NLS_LANG", GetParam(), 1);
    Session8 s(api);
    ASSERT_EQ(s.logon("system", "manager"), 0) << s.errorText();
    ASSERT_EQ(s.exec("create table d (id number, at date)"), 0);
    ASSERT_EQ(s.exec("insert into d values (1, to_date('2024-03-05', 'YYYY-MM-DD'))"), 0);
    ASSERT_EQ(s.exec("insert into d values (2, to_date('2024-05-05 10:00', 'YYYY-MM-DD HH24:MI'))"), 0);
    ASSERT_EQ(s.exec("insert into d values (3, null)"), 0);
    // The AMERICAN session reads text like 05-MAR-24 and the JAPANESE one 24-03-05. mar5 and may1
    // are 2024-03-05 and 2024-05-01 in the matching form.
    bool american = std::string(GetParam()).compare(0, 8, "AMERICAN") == 0;
    std::string mar5 = american ? "05-MAR-24" : "24-03-05", may1 = american ? "01-MAY-24" : "24-05-01";
    // Row 1 is before May 1 and row 2 (May 5 10:00) after it; row 3's NULL date matches neither
    // side.
    EXPECT_EQ(column(s, "select id from d where at < '" + may1 + "'"), "1");
    EXPECT_EQ(column(s, "select id from d where '" + may1 + "' < at"), "2");
    EXPECT_EQ(column(s, "select id from d where at = '" + mar5 + "'"), "1");
    // Row 1 truncated to its day equals March 5. Row 2 minus one day is 2024-05-04 10:00, still
    // after May 1.
    EXPECT_EQ(column(s, "select id from d where trunc(at) = '" + mar5 + "' or at - 1 > '" + may1 + "'"),
              "1,2");
    EXPECT_EQ(column(s, "select id from d where at = :X0", {mar5}), "1");
    EXPECT_EQ(column(s, "select id from d where at >= :X0", {may1}), "2");
    // The format's errors, as TO_DATE gives them.
    for (const char* bad : {"2024/99/99 xx", "abc"})
        EXPECT_EQ(column(s, std::string("select id from d where at < '") + bad + "'"),
                  s.value(std::string("select to_date('") + bad + "') from dual"))
            << bad;
    // Text the session's format cannot read gives the same error as TO_DATE of that text; for
    // 'abc' that is one of the 18xx codes.
    EXPECT_NE(s.value("select to_date('abc') from dual").find("<ERR 18"), std::string::npos);
    // The stored form still reads, as a value written to a DATE column does.
    EXPECT_EQ(column(s, "select id from d where at = '2024-03-05 00:00:00'"), "1");
}

INSTANTIATE_TEST_SUITE_P(Sessions, DateTextTest,
                         ::testing::Values("AMERICAN_AMERICA.AL32UTF8", "JAPANESE_JAPAN.AL32UTF8"));

// Uses the demo schema's all_types table, whose data fixes the expected ids and counts. The stray
// word fetch_ok after ORDER BY is refused with 933.
TEST_F(OciTest, DemoAllTypesSortsAndFiltersAsOracle) {
    Session8 s(api);
    ASSERT_EQ(s.logon("demo", "demo", ""), 0) << s.errorText();
    EXPECT_EQ(s.value("select count(*) from all_types where c_char = 'ABC'"), "16");
    EXPECT_EQ(column(s, "select id from all_types order by c_number desc, id fetch_ok"), "<ERR 933>");
    EXPECT_EQ(column(s, "select id from all_types where id > 12 order by c_number desc"),
              "15,20,19,18,17,16,14,13");
    EXPECT_EQ(column(s, "select id from all_types where id > 12 order by c_date"), "13,14,16,17,18,19,15,20");
    EXPECT_EQ(column(s, "select id from all_types where c_date < '24-04-13'"), "1,2");
    EXPECT_EQ(column(s, "select id from all_types where c_number_p = '200.25'"), "2");
}
TEST_F(SemanticsTest, NumberScaleRoundsTheDecimalDigitsHalfAwayFromZero) {
    EXPECT_EQ(column("select p from t order by id"), "1.01,2.5,-,-1.01");
    ASSERT_EQ(s->exec("create table r (a number(5,2), b number(3), c number(5,-2), e number(4,2))"), 0);
    // Row 1: 0.125 at scale 2 is .13, 2.5 at scale 0 is 3, and 1250 at scale -2 (hundreds) is
    // 1300. Row 2: 2.675 is 2.68, -2.5 is -3 and -1249.9 is -1200.
    ASSERT_EQ(s->exec("insert into r (a, b, c) values (0.125, 2.5, 1250)"), 0) << s->errorText();
    ASSERT_EQ(s->exec("insert into r (a, b, c) values (2.675, -2.5, -1249.9)"), 0) << s->errorText();
    // Bound text rounds the same way: 1.005 to 1.01, 0.5 to 1, and 49 to 0 in hundreds.
    ASSERT_EQ(s->exec("insert into r (a, b, c) values (:X0, :X1, :X2)", {"1.005", "0.5", "49"}), 0);
    EXPECT_EQ(column("select a || ' ' || b || ' ' || c from r"), ".13 3 1300,2.68 -3 -1200,1.01 1 0");
    // NUMBER(4,2) holds at most 99.99. 99.995 rounds up to 100.00, which needs a third integer
    // digit, so it is refused with 1438; 99.994 rounds down and fits.
    EXPECT_EQ(s->exec("insert into r (e) values (99.995)"), -1);
    EXPECT_EQ(s->errorCode(), 1438);
    EXPECT_EQ(s->exec("insert into r (e) values (99.994)"), 0);
    // ROUND, TRUNC and number formats round the same digits.
    EXPECT_EQ(s->value("select round(1234, -2) from dual"), "1200");
    EXPECT_EQ(s->value("select round(1250, -2) from dual"), "1300");
    EXPECT_EQ(s->value("select round(2.675, 2) from dual"), "2.68");
    EXPECT_EQ(s->value("select round(-2.5) from dual"), "-3");
    EXPECT_EQ(s->value("select round('2.45', 1) from dual"), "2.5");
    EXPECT_EQ(s->value("select trunc(1.15, 2) from dual"), "1.15");
    EXPECT_EQ(s->value("select trunc(-1.99) from dual"), "-1");
    EXPECT_EQ(s->value("select trunc(1299, -2) from dual"), "1200");
    // Format models round too: 2.5 in FM9 is 3. Without FM, ' 1.01' keeps the leading blank for
    // the sign.
    EXPECT_EQ(s->value("select to_char(2.5, 'FM9') from dual"), "3");
    EXPECT_EQ(s->value("select to_char(-2.5, 'FM9') from dual"), "-3");
    EXPECT_EQ(s->value("select to_char(0.125, 'FM0.00') from dual"), "0.13");
    EXPECT_EQ(s->value("select to_char(1.005, '0.00') from dual"), " 1.01");
}

TEST_F(SemanticsTest, ArithmeticIsExactWithinFifteenDigits) {
    // Decimal operands leave no binary residue, so 0.1 + 0.2 equals 0.3 exactly, as it would not
    // in doubles.
    EXPECT_EQ(s->value("select count(*) from dual where 0.1 + 0.2 = 0.3"), "1");
    EXPECT_EQ(s->value("select count(*) from dual where 0.3 - 0.1 = 0.2"), "1");
    EXPECT_EQ(s->value("select count(*) from dual where 0.1 * 3 = 0.3"), "1");
    EXPECT_EQ(s->value("select 0.3 / 0.1 from dual"), "3");
    EXPECT_EQ(s->value("select 7 / 2 from dual"), "3.5");
    EXPECT_EQ(s->value("select 6 / 3 * 2 from dual"), "4");
    EXPECT_EQ(s->value("select 2 + 3 * 4 - 10 / 5 from dual"), "12");
    EXPECT_EQ(s->value("select -2 * -3 from dual"), "6");
    // 3037000500 squared is 9223372037000250000, past the 64-bit maximum 9223372036854775807. It
    // is still kept because its significant digits, 922337203700025, are fifteen.
    EXPECT_EQ(s->value("select 3037000500 * 3037000500 from dual"), "9223372037000250000");
    // Both rows pass HAVING because their sum, 0.3, is exact, so count(*) is 2.
    EXPECT_EQ(s->value("select count(*) from (select 0.1 x from dual union all select 0.2 from dual) "
                       "having sum(x) = 0.3"),
              "2");
    // A running sum by id over 3, NULL, 1 and 2: the NULL adds nothing, giving 3,3,4,6.
    EXPECT_EQ(column("select sum(n) over (order by id) from t order by id"), "3,3,4,6");
    // The average of 0.1 and 0.2 prints as .15, with no leading zero.
    EXPECT_EQ(s->value("select avg(x) from (select 0.1 x from dual union all select 0.2 from dual)"), ".15");
    // Worked on the operands' decimal digits, never their binary fractions.
    const std::pair<const char*, const char*> cases[] = {
        {"1234567.89 - 1234567", ".89"},
        {"100.01 - 100", ".01"},
        {"mod(7, 0.05)", "0"},
        {"mod(10.5, 0.1)", "0"},
        {"ceil(mod(7, 0.05))", "0"},
        {"mod(1e20, 0.3)", ".1"},
        {"mod(-9223372036854775807 - 1, -1)", "0"},
        {"1e20 + 0.5", "100000000000000000000"},
        {"1e125 * 10", "<ERR 1426>"},
        {"(select sum(x) from (select 1234567.89 x from dual union all select -1234567 from dual))", ".89"},
    };
    // mod(1e20, 0.3) is .1 because 10^21 tenths leave one tenth after division by three tenths.
    // mod(-2^63, -1) is 0 without overflowing. 1e125 * 10 is past the range and gives 1426.
    for (const auto& [e, want] : cases)
        EXPECT_EQ(s->value(std::string("select ") + e + " from dual"), want) << e;
}

// Against integers scaled by 10^4 worked here: + - * and MOD of numbers of up to
// 8 digits, 4 of them decimals, some pairs nearly equal.
TEST_F(SemanticsTest, DecimalArithmeticAgreesWithScaledIntegers) {
    // Formats v / 10^scale as Oracle prints it. For v = -5 and scale 4, '5' is padded to '00005',
    // split as '0.0005', trimmed to '.0005', then signed as '-.0005'. 20000 gives '2.0000', with
    // zeros and point dropped to '2'. Zero gives '0', never '-0'.
    auto text = [](long long v, int scale) {
        std::string digits = std::to_string(v < 0 ? -v : v);
        if (digits.size() <= size_t(scale)) digits.insert(0, size_t(scale) + 1 - digits.size(), '0');
        std::string r = digits.substr(0, digits.size() - size_t(scale)) + "." +
                        digits.substr(digits.size() - size_t(scale));
        while (r.back() == '0') r.pop_back();
        if (r.back() == '.') r.pop_back();
        if (r.compare(0, 2, "0.") == 0) r.erase(0, 1);
        return r == "0" || v >= 0 ? r : "-" + r;
    };
    std::mt19937_64 rng(65);
    for (int n = 0; n < 150; ++n) {
        // a runs over -10000000..9999999, so x lies between -1000 and about 1000 with four
        // decimals. The product of two such values stays below 10^14 and fits a long long.
        const long long a = (long long)(rng() % 20000000) - 10000000;
        // On odd n, b is a plus or minus up to 100 units (0.01), so nearly equal operands and
        // differences near zero are tried.
        const long long b =
            n % 2 ? a + (long long)(rng() % 201) - 100 : (long long)(rng() % 20000000) - 10000000;
        const std::string x = text(a, 4), y = text(b, 4);
        std::vector<Row> rows;
        ASSERT_EQ(s->query("select " + x + " + " + y + ", " + x + " - " + y + ", " + x + " * " + y +
                               ", mod(" + x + ", " + y + ") from dual",
                           rows),
                  0)
            << s->errorText();
        // The product of two four-decimal values has eight decimals, hence scale 8. C++ %
        // truncates toward zero and keeps the dividend's sign, as Oracle's MOD does, and MOD by
        // zero gives the dividend, hence a when b is 0.
        const std::string want[] = {text(a + b, 4), text(a - b, 4), text(a * b, 8), text(b ? a % b : a, 4)};
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(*rows[0][k], want[k]) << x << " and " << y << ", " << k;
    }
}

TEST_F(SemanticsTest, OracleErrorsInsteadOfAnswers) {
    // Division by zero gives 1476 whether the divisor is written out or computed; in the table
    // query, id 1 makes id - 1 zero.
    EXPECT_EQ(s->value("select 1/0 from dual"), "<ERR 1476>");
    EXPECT_EQ(s->value("select 1.5 / (2 - 2) from dual"), "<ERR 1476>");
    EXPECT_EQ(column("select id from t where n / (id - 1) > 0"), "<ERR 1476>");
    // Text in arithmetic converts as TO_NUMBER: '3' works, while 'x' and 'y' fail with 1722.
    EXPECT_EQ(s->value("select 'x' * 2 from dual"), "<ERR 1722>");
    EXPECT_EQ(s->value("select '3' * 2 from dual"), "6");
    EXPECT_EQ(s->value("select 2 / 'y' from dual"), "<ERR 1722>");
    EXPECT_EQ(s->value("select cast('abc' as number) from dual"), "<ERR 1722>");
    // CAST to a scaled number trims blanks and rounds 12.345 to 12.35; as INTEGER, 7.5 becomes 8.
    EXPECT_EQ(s->value("select cast(' 12.345 ' as number(5,2)) from dual"), "12.35");
    EXPECT_EQ(s->value("select cast('7.5' as integer) from dual"), "8");
    EXPECT_EQ(s->value("select cast('x' as varchar2(3)) from dual"), "x");
    // A DATE times a number, and a number stored into a DATE column, are both type errors (932).
    EXPECT_EQ(column("select id from t where d * 2 > 0"), "<ERR 932>");
    EXPECT_EQ(s->exec("insert into t (id, d) values (9, 5)"), -1);
    EXPECT_EQ(s->errorCode(), 932);
    // Bound text into a DATE is read by the session's date format and stored as 2024-01-02.
    EXPECT_EQ(s->exec("update t set d = :X0 where id = 1", {"24-01-02"}), 0) << s->errorText();
    EXPECT_EQ(s->value("select to_char(d, 'YYYY-MM-DD') from t where id = 1"), "2024-01-02");
}

// An embedded NUL makes the whole statement fail with 911 and run nothing, through the OCI 8 calls
// and the Oracle 7 calls alike.
TEST_F(SemanticsTest, TextHoldingANulIsRefusedWholeInBothCallSets) {
    using namespace std::string_literals;
    // The "s" literal keeps the NUL inside the std::string, so the full length is sent. Offset 13
    // is the length of "delete from t", which is the NUL's own position.
    EXPECT_EQ(s->exec("delete from t\0 where id = 1"s), -1);
    EXPECT_EQ(std::to_string(s->errorCode()) + "@" + std::to_string(s->lastOffset()), "911@13");
    EXPECT_EQ(s->value("select 'abc'\0/2 from dual"s), "<ERR 911>");
    EXPECT_EQ(s->value("select 'a\0b' from dual"s), "<ERR 911>");
    Session7 s7(api);
    ASSERT_EQ(s7.logon("system", "manager"), 0);
    Cda_Def cda{};
    ASSERT_EQ(api.oopen(&cda, &s7.lda, nullptr, -1, -1, nullptr, -1), 0);
    const std::string sql = "update t set n = 0\0 where id = 1"s;
    // The length is passed explicitly so oparse sees the text past the NUL.
    api.oparse(&cda, reinterpret_cast<OraText*>(const_cast<char*>(sql.data())), sb4(sql.size()), 1, 1);
    EXPECT_NE(api.oexec(&cda), 0);
    EXPECT_EQ(cda.rc, 911);
    api.oclose(&cda);
    // Ids 1 to 4 still read 3, NULL (-1), 1 and 2: neither the delete of id 1 nor the update to 0
    // took effect.
    EXPECT_EQ(column("select nvl(n, -1) from t order by id"), "3,-1,1,2") << "nothing ran";
}

// An empty string is NULL, so each function whose result would be empty gives NULL instead.
TEST_F(SemanticsTest, TextFunctionsGiveNullForEmptyResults) {
    for (const char* e :
         {"trim('  ')", "ltrim('xx', 'x')", "rtrim('  ')", "substr('a', 5)", "replace('a', 'a')", "lower('')",
          "upper(null)", "lpad('a', 0)", "replace('aa', 'a', null)"})
        EXPECT_EQ(s->value(std::string("select count(*) from dual where ") + e + " is null"), "1") << e;
    // Replacing with NULL, or with no third argument, removes the search text, so 'abca' loses
    // both a's.
    EXPECT_EQ(s->value("select replace('abca', 'a', null) from dual"), "bc");
    EXPECT_EQ(s->value("select replace('abca', 'a') from dual"), "bc");
    EXPECT_EQ(s->value("select replace('abc', null, 'y') from dual"), "abc");
    EXPECT_EQ(s->value("select replace('abc', 'b', 'xy') from dual"), "axyc");
    EXPECT_EQ(s->value("select '[' || trim('  a b  ') || ']' from dual"), "[a b]");
    EXPECT_EQ(s->value("select ltrim('xyxa', 'xy') from dual"), "a");
    EXPECT_EQ(s->value("select rtrim('a　', '　') || '|' from dual"), "a|");
    // Case mapping beyond ASCII; kana and kanji unchanged.
    EXPECT_EQ(s->value("select upper('ａｂｃéñß') from dual"), "ＡＢＣÉÑß");
    EXPECT_EQ(s->value("select lower('ÀÉＺŁΣД') from dual"), "àéｚłσд");
    EXPECT_EQ(s->value("select upper('かなカナｶﾅ漢字') from dual"), "かなカナｶﾅ漢字");
    EXPECT_EQ(s->value("select initcap('hello wORLD-ｆｏｏ élan') from dual"), "Hello World-Ｆｏｏ Élan");
    EXPECT_EQ(column("select id from t where upper(v) = 'X'"), "2");
    // Padding counts characters and cuts to the length.
    EXPECT_EQ(s->value("select lpad('a', 3, '*') from dual"), "**a");
    EXPECT_EQ(s->value("select rpad('ab', 5, 'xy') from dual"), "abxyx");
    EXPECT_EQ(s->value("select lpad('abcd', 2) from dual"), "ab");
    // Lengths count characters, not bytes: lpad to 3 adds two blanks before one kanji.
    EXPECT_EQ(s->value("select '[' || lpad('髙', 3) || ']' from dual"), "[  髙]");
    // A NULL pad string makes the result NULL.
    EXPECT_EQ(s->value("select rpad('a', 3, null) from dual"), "<NULL>");
    EXPECT_EQ(s->value("select greatest(1, 3, 2) from dual"), "3");
    EXPECT_EQ(s->value("select least('b', 'a', 'c') from dual"), "a");
    // GREATEST compares as its first argument's type. With 2 first, '10' converts to 10 and wins;
    // with '2' first, the comparison is textual, and '2' sorts after '10'.
    EXPECT_EQ(s->value("select greatest(2, '10') from dual"), "10");
    EXPECT_EQ(s->value("select greatest('2', '10') from dual"), "2");
    EXPECT_EQ(s->value("select least(1, null) from dual"), "<NULL>");
    EXPECT_EQ(s->value("select greatest(1, 'x') from dual"), "<ERR 1722>");
    // TRIM's forms and TRANSLATE, on characters (a surrogate pair is one).
    const std::pair<const char*, const char*> cases[] = {
        {"trim('x' from 'xxaxx')", "a"},
        {"'[' || trim(leading from '  a  ') || ']'", "[a  ]"},
        {"trim(0 from 0009872348900)", "98723489"},
        {"trim('　' from '　あ　')", "あ"},
        {"trim(null from 'a')", "<NULL>"},
        {"trim('xy' from 'xya')", "<ERR 30001>"},
        {"trim(from 'a')", "<ERR 30000>"},
        {"trim('a', 'b')", "<ERR 907>"},
        {"translate('2KRW229', '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ', "
         "'9999999999XXXXXXXXXXXXXXXXXXXXXXXXXX')",
         "9XXX999"},
        {"translate('12345678', '232', 'bcd')", "1bc45678"},
        {"translate('カタカナ漢字', 'カナ字', 'かな')", "かタかな漢"},
        {"translate('𠮷野家', '𠮷', '吉')", "吉野家"},
        {"translate('abc', 'b', '')", "<NULL>"},
    };
    // trim(0 from ...) turns the number to text and strips zeros at both ends. TRIM needs a single
    // character (30001) and a source (30000). TRANSLATE maps by position: in '232', the repeated 2
    // keeps its first mapping, and 字, with no counterpart in 'かな', is removed. A surrogate pair
    // counts as one character.
    for (const auto& [e, want] : cases)
        EXPECT_EQ(s->value(std::string("select ") + e + " from dual"), want) << e;
}

TEST_F(SemanticsTest, MonthArithmeticTruncationAndRoundingOfDates) {
    // A fixed NLS_DATE_FORMAT makes each result's text, and the text that one-argument to_date
    // reads, independent of the session's language.
    ASSERT_EQ(s->exec("alter session set NLS_DATE_FORMAT = 'YYYY-MM-DD HH24:MI:SS'"), 0);
    auto date = [&](const std::string& e) { return s->value("select " + e + " from dual"); };
    // A month added to a month's last day gives the next month's last day: January 31 becomes
    // February 29 in 2024, February 29 becomes March 31, and the time of day is kept.
    EXPECT_EQ(date("add_months(date '2024-01-31', 1)"), date("to_date('2024-02-29')"));
    EXPECT_EQ(date("add_months(to_date('2024-01-31'), 1)"), "2024-02-29 00:00:00");
    EXPECT_EQ(date("date '2024-01-31' + 1"), "2024-02-01 00:00:00");
    EXPECT_EQ(s->value("select count(*) from dual where date '2024-01-31' < '2024-02-01 00:00:00'"), "1");
    EXPECT_EQ(date("add_months(to_date('2024-02-29 10:00:00'), 1)"), "2024-03-31 10:00:00");
    // Twelve months from February 29 reaches 2025, which has no 29th, so the 28th.
    EXPECT_EQ(date("add_months(to_date('2024-02-29'), 12)"), "2025-02-28 00:00:00");
    EXPECT_EQ(date("add_months(to_date('2024-01-15'), -1)"), "2023-12-15 00:00:00");
    // There is no date past 9999-12, so 1841.
    EXPECT_EQ(date("add_months(to_date('9999-12-01'), 1)"), "<ERR 1841>");
    // Both days are month ends, so the result is exactly 1. Otherwise the day difference is
    // divided by 31: March 15 against February 14 is 1 + 1/31 = 1.032258064516129..., shown at
    // fifteen significant digits.
    EXPECT_EQ(date("months_between(to_date('2024-03-31'), to_date('2024-02-29'))"), "1");
    EXPECT_EQ(date("months_between(to_date('2024-03-15'), to_date('2024-02-14'))"), "1.03225806451613");
    EXPECT_EQ(date("months_between(to_date('2024-01-15'), to_date('2024-03-15'))"), "-2");
    EXPECT_EQ(date("last_day(to_date('2024-02-10 13:00:00'))"), "2024-02-29 13:00:00");
    const std::string d = "to_date('2024-08-17 14:35:40')";
    EXPECT_EQ(date("trunc(" + d + ")"), "2024-08-17 00:00:00");
    EXPECT_EQ(date("trunc(" + d + ", 'YYYY')"), "2024-01-01 00:00:00");
    EXPECT_EQ(date("trunc(" + d + ", 'Q')"), "2024-07-01 00:00:00");
    EXPECT_EQ(date("trunc(" + d + ", 'MM')"), "2024-08-01 00:00:00");
    EXPECT_EQ(date("trunc(" + d + ", 'HH24')"), "2024-08-17 14:00:00");
    EXPECT_EQ(date("trunc(" + d + ", 'MI')"), "2024-08-17 14:35:00");
    // 2024-08-17 is a Saturday: IW truncates to Monday the 12th, and D to Sunday the 11th.
    EXPECT_EQ(date("trunc(" + d + ", 'IW')"), "2024-08-12 00:00:00");
    EXPECT_EQ(date("trunc(" + d + ", 'D')"), "2024-08-11 00:00:00");
    EXPECT_EQ(date("trunc(" + d + ", 'XX')"), "<ERR 1899>");
    // 14:35 is past noon, so rounding to the day gives the 18th. August is past mid-year, so YYYY
    // gives 2025, and the 17th is past mid-month, so MM gives September.
    EXPECT_EQ(date("round(" + d + ")"), "2024-08-18 00:00:00");
    EXPECT_EQ(date("round(" + d + ", 'YYYY')"), "2025-01-01 00:00:00");
    EXPECT_EQ(date("round(" + d + ", 'MM')"), "2024-09-01 00:00:00");
    // Q rounds up from the 16th of a quarter's middle month, so August 17 gives October 1 and
    // August 15 gives July 1.
    EXPECT_EQ(date("round(" + d + ", 'Q')"), "2024-10-01 00:00:00");
    EXPECT_EQ(date("round(to_date('2024-08-15'), 'Q')"), "2024-07-01 00:00:00");
    // 35 minutes round the hour up to 15:00, and 40 seconds round the minute up to 14:36.
    EXPECT_EQ(date("round(" + d + ", 'HH')"), "2024-08-17 15:00:00");
    EXPECT_EQ(date("round(" + d + ", 'MI')"), "2024-08-17 14:36:00");
    // June 30 is still in the first half of the year, so the year rounds down.
    EXPECT_EQ(date("round(to_date('2024-06-30'), 'YYYY')"), "2024-01-01 00:00:00");
    EXPECT_EQ(date("round(to_date('2024-12-31 12:00:00'), 'DD')"), "2025-01-01 00:00:00");
}

TEST_F(SemanticsTest, ExpressionsDescribeByTheirOperandsTypes) {
    // Dates print as YYYY/MM/DD so the fetched items below compare as plain text.
    ASSERT_EQ(s->exec("alter session set NLS_DATE_FORMAT = 'YYYY/MM/DD'"), 0);
    const std::string sql = "select d + 1, 1 + d, trunc(d), round(d, 'MM'), max(d), min(n), nvl(d, sysdate), "
                            "decode(id, 1, d), case when id = 1 then null else d end, d - 1 / 24, "
                            "add_months(d, 1), 'd=' || d, d || '', max(n) * 2, dummy from t, dual "
                            "where id = 1 group by id, d, dummy";
    OCIStmt* st = nullptr;
    api.OCIHandleAlloc(s->env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
    api.OCIStmtPrepare(st, s->err, reinterpret_cast<const OraText*>(sql.c_str()), ub4(sql.size()), 1, 0);
    // OCI_DESCRIBE_ONLY reports the select list without fetching, so each item's type is what its
    // expression is described as.
    ASSERT_EQ(api.OCIStmtExecute(s->svc, st, s->err, 1, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY), 0)
        << s->errorText();
    // One type per select item, in order. Date arithmetic and TRUNC, ROUND, MAX, NVL, DECODE, CASE
    // and ADD_MONTHS over a date stay DATE. MIN(n) and max(n) * 2 are NUMBER, and concatenations
    // (even with an empty string) and dummy are text.
    const ub2 types[] = {SQLT_DAT, SQLT_DAT, SQLT_DAT, SQLT_DAT, SQLT_DAT, SQLT_NUM, SQLT_DAT, SQLT_DAT,
                         SQLT_DAT, SQLT_DAT, SQLT_DAT, SQLT_CHR, SQLT_CHR, SQLT_NUM, SQLT_CHR};
    for (ub4 i = 0; i < sizeof types / sizeof types[0]; ++i) {
        void* p = nullptr;
        ASSERT_EQ(api.OCIParamGet(st, OCI_HTYPE_STMT, s->err, &p, i + 1), 0);
        ub2 type = 0, size = 0;
        api.OCIAttrGet(p, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, s->err);
        api.OCIAttrGet(p, OCI_DTYPE_PARAM, &size, nullptr, OCI_ATTR_DATA_SIZE, s->err);
        EXPECT_EQ(type, types[i]) << "item " << i + 1;
        // Item 15 is dual.dummy, whose size must be one.
        if (i == 14) {
            EXPECT_EQ(size, 1) << "dual.dummy";
        }
    }
    // DUAL's column read through "*" is the same VARCHAR2(1).
    for (const char* star :
         {"select * from dual", "select d.*, 1 from dual d", "select * from dual, t where id = 1"}) {
        // The same handle is prepared again for each query, so each describe replaces the one
        // before.
        api.OCIStmtPrepare(st, s->err, reinterpret_cast<const OraText*>(star), ub4(std::strlen(star)), 1, 0);
        ASSERT_EQ(api.OCIStmtExecute(s->svc, st, s->err, 1, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY), 0)
            << s->errorText();
        void* p = nullptr;
        ASSERT_EQ(api.OCIParamGet(st, OCI_HTYPE_STMT, s->err, &p, 1), 0);
        ub2 type = 0, size = 0;
        api.OCIAttrGet(p, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, s->err);
        api.OCIAttrGet(p, OCI_DTYPE_PARAM, &size, nullptr, OCI_ATTR_DATA_SIZE, s->err);
        EXPECT_EQ(type, SQLT_CHR) << star;
        EXPECT_EQ(size, 1) << star;
        EXPECT_EQ(s->value(star), "X");
    }
    api.OCIHandleFree(st, OCI_HTYPE_STMT);
    std::vector<Row> rows;
    ASSERT_EQ(s->query(sql, rows), 0) << s->errorText();
    ASSERT_EQ(rows.size(), 1u);
    // For id 1, d is 2024-03-05 and n is 3. d + 1 is the 6th; d - 1/24 is 23:00 the day before and
    // prints as the 4th; max(n) * 2 is 6; and the CASE gives NULL for id 1.
    const char* texts[] = {"2024/03/06", "2024/03/06",   "2024/03/05", "2024/03/01", "2024/03/05",
                           "3",          "2024/03/05",   "2024/03/05", nullptr,      "2024/03/04",
                           "2024/04/05", "d=2024/03/05", "2024/03/05", "6",          "X"};
    for (size_t i = 0; i < rows[0].size(); ++i) {
        if (!texts[i])
            EXPECT_FALSE(rows[0][i]) << "item " << i + 1;
        else
            EXPECT_EQ(rows[0][i].value_or("<NULL>"), texts[i]) << "item " << i + 1;
    }
}

// A difference of two timestamps, or of a timestamp and a date, is described
// as an interval of days to seconds; date - date and number - number are not.
TEST_F(SemanticsTest, TimestampDifferencesDescribeAsIntervals) {
    ASSERT_EQ(s->exec("create table ts (a timestamp, b timestamp(3), d date, n number)"), 0);
    // b - a is one day, twelve and a half hours and half a second, which prints as +01
    // 12:30:00.500000.
    ASSERT_EQ(s->exec("insert into ts values (timestamp '2024-03-01 00:00:00', "
                      "timestamp '2024-03-02 12:30:00.5', date '2024-03-01', 1)"),
              0)
        << s->errorText();
    // The view shows whether the interval type survives as a view column.
    ASSERT_EQ(s->exec("create view tsv as select b - a as diff, d - d as days from ts"), 0) << s->errorText();
    struct Case {
        const char* sql;
        ub2 type;
    };
    const Case cases[] = {
        {"select b - a from ts", SQLT_INTERVAL_DS},
        {"select (b) - (a) x from ts", SQLT_INTERVAL_DS},
        {"select ts.b - ts.a from ts", SQLT_INTERVAL_DS},
        {"select b - d from ts", SQLT_INTERVAL_DS},
        {"select d - a from ts", SQLT_INTERVAL_DS},
        {"select localtimestamp - a from ts", SQLT_INTERVAL_DS},
        {"select b - timestamp '2024-01-01 00:00:00' from ts", SQLT_INTERVAL_DS},
        {"select d - d from ts", SQLT_NUM},
        {"select n - n from ts", SQLT_NUM},
    };
    OCIStmt* st = nullptr;
    api.OCIHandleAlloc(s->env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
    // Only each case's first item is described. A timestamp against a date, in either order, is
    // also an interval, while date - date and number - number stay NUMBER.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        api.OCIStmtPrepare(st, s->err, reinterpret_cast<const OraText*>(c.sql), ub4(std::strlen(c.sql)), 1,
                           0);
        ASSERT_EQ(api.OCIStmtExecute(s->svc, st, s->err, 1, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY), 0)
            << s->errorText();
        void* p = nullptr;
        ASSERT_EQ(api.OCIParamGet(st, OCI_HTYPE_STMT, s->err, &p, 1), 0);
        ub2 type = 0;
        api.OCIAttrGet(p, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, s->err);
        EXPECT_EQ(type, c.type);
    }
    api.OCIHandleFree(st, OCI_HTYPE_STMT);
    EXPECT_EQ(s->value("select b - a from ts"), "+01 12:30:00.500000");
    EXPECT_EQ(s->value("select diff from tsv"), "+01 12:30:00.500000");
}

TEST_F(SemanticsTest, DecodeComparesAsItsFirstSearchValue) {
    // DECODE converts the expression to its first search value's type. '01' against 1 compares as
    // numbers and matches; 1 against '01' compares '1' with '01' as text and does not.
    EXPECT_EQ(s->value("select decode('01', 1, 'one', 'other') from dual"), "one");
    EXPECT_EQ(s->value("select decode(1, '01', 'one', 'other') from dual"), "other");
    EXPECT_EQ(s->value("select decode(1, '1', 'one', 'other') from dual"), "one");
    // 'x' cannot become a number for the numeric search, so 1722.
    EXPECT_EQ(s->value("select decode('x', 1, 'one', 'other') from dual"), "<ERR 1722>");
    // DECODE treats two NULLs as equal, unlike =.
    EXPECT_EQ(s->value("select decode(null, 1, 'one', null, 'null') from dual"), "null");
    // v is '1' for id 1 and '01' for id 4; compared as numbers, both are 1.
    EXPECT_EQ(column("select decode(v, 1, 'one', 'other') from t where id in (1, 4) order by id"), "one,one");
}

TEST_F(SemanticsTest, SubqueriesAndGroupingRefuseWhatOracleRefuses) {
    // A scalar subquery with more than one row gives 1427 in SELECT, WHERE and UPDATE alike. One
    // row is fine, and no row gives NULL.
    EXPECT_EQ(s->value("select (select id from t) from dual"), "<ERR 1427>");
    EXPECT_EQ(s->value("select (select id from t where id = 3) from dual"), "3");
    EXPECT_EQ(s->value("select nvl((select n from t where id = 2), 0) from dual"), "0");
    EXPECT_EQ(column("select id from t where n = (select n from t)"), "<ERR 1427>");
    EXPECT_EQ(column("select id from t where n = (select max(n) from t)"), "1");
    // Correlated per row, this keeps rows whose n equals itself, so every row but id 2, whose n is
    // NULL.
    EXPECT_EQ(column("select id from t a where n = (select n from t b where b.id = a.id) order by id"),
              "1,3,4");
    EXPECT_EQ(column("select id from t where id in (select id from t where n > 1) order by id"), "1,4");
    EXPECT_EQ(s->exec("update t set n = (select n from t) where id = 1"), -1);
    EXPECT_EQ(s->errorCode(), 1427);
    // Aggregates with columns outside them.
    EXPECT_EQ(s->value("select id, count(*) from t"), "<ERR 937>");
    EXPECT_EQ(s->value("select count(*), n + 1 from t"), "<ERR 937>");
    EXPECT_EQ(s->value("select id, count(*) from t group by n"), "<ERR 979>");
    // Groups of n sort with NULL last: 1, 2, 3, then NULL shown as '-'.
    EXPECT_EQ(column("select n, count(*) from t group by n order by n"), "1,2,3,-");
    EXPECT_EQ(column("select nvl(n, 0) + 1, count(*) from t group by nvl(n, 0) + 1 order by 1"), "1,2,3,4");
    // Ordered by max(id): n 3 (id 1), NULL (id 2), 1 (id 3) and 2 (id 4).
    EXPECT_EQ(column("select t.n, max(id) from t group by t.n order by 2"), "3,-,1,2");
    // Constants and sysdate - sysdate may stand beside an aggregate; four rows plus one is 5.
    EXPECT_EQ(s->value("select count(*) + 1, 'x', sysdate - sysdate from t"), "5");
    EXPECT_EQ(column("select id, sum(n) over (order by id) from t order by id"), "1,2,3,4");
    // Only n = 1 maps to 'a'; the groups 2, 3 and NULL get 'b'.
    EXPECT_EQ(column("select decode(n, 1, 'a', 'b'), count(*) from t group by n order by n"), "a,b,b,b");
}

TEST_F(SemanticsTest, ConstraintsNameTheirViolation) {
    ASSERT_EQ(
        s->exec("create table k (id number primary key, q number constraint k_q_positive check (q > 0), "
                "r number check (r < 10))"),
        0)
        << s->errorText();
    // q = 0 breaks the named check, and the message gives its owner and name.
    EXPECT_EQ(s->exec("insert into k values (1, 0, 1)"), -1);
    EXPECT_EQ(s->errorCode(), 2290);
    EXPECT_NE(s->errorText().find("SYSTEM.K_Q_POSITIVE"), std::string::npos) << s->errorText();
    // r = 10 breaks the unnamed check; id 1 does not exist yet, so no primary key conflict is
    // involved.
    EXPECT_EQ(s->exec("insert into k values (1, 1, 10)"), -1);
    EXPECT_EQ(s->errorCode(), 2290);
    EXPECT_EQ(s->exec("insert into k values (1, 1, 1)"), 0);
    // An UPDATE is checked the same way.
    EXPECT_EQ(s->exec("update k set q = -1"), -1);
    EXPECT_EQ(s->errorCode(), 2290);
}

// Foreign keys as Oracle keeps them: a child row needs its parent (2291), a
// parent keeps its children (2292), each naming the constraint as the
// dictionary lists it; ON DELETE CASCADE and SET NULL act on the children.
// A failing statement changes nothing, and an array execution keeps the
// iterations before the failing one.
TEST_F(SemanticsTest, ForeignKeysKeepChildrenWithTheirParents) {
    ASSERT_EQ(s->exec("create table p (id number(4) primary key, code varchar2(4) constraint p_code unique)"),
              0)
        << s->errorText();
    for (const char* row : {"1, 'a'", "2, 'b'", "3, 'c'", "4, 'd'"})
        ASSERT_EQ(s->exec(std::string("insert into p values (") + row + ")"), 0);
    ASSERT_EQ(s->exec("create table c (id number primary key, p_id number(4) constraint c_p references p, "
                      "code varchar2(4), foreign key (code) references p (code) on delete cascade)"),
              0)
        << s->errorText();
    ASSERT_EQ(s->exec("create table n (id number, p_id number(4) references p (id) on delete set null, "
                      "p_must number(4) not null, constraint n_must foreign key (p_must) references p on "
                      "delete set null)"),
              0)
        << s->errorText();
    // The cascade foreign key is unnamed in the DDL, so it gets a SYS_C name; that name is read
    // from the dictionary to match it in errors.
    const std::string cascade = s->value("select constraint_name from all_constraints where table_name = 'C' "
                                         "and constraint_type = 'R' and delete_rule = 'CASCADE'");
    ASSERT_EQ(cascade.rfind("SYS_C", 0), 0u) << cascade;
    const std::string key = s->value(
        "select constraint_name from all_constraints where table_name = 'P' and constraint_type = 'P'");
    // Sorted by name, C_P precedes the SYS_C name. C_P points at P's primary key with NO ACTION,
    // and the unnamed one points at P_CODE with CASCADE.
    EXPECT_EQ(
        column("select constraint_name || ' ' || r_owner || '.' || r_constraint_name || ' ' || delete_rule "
               "from all_constraints where constraint_type = 'R' and table_name = 'C' order by 1"),
        "C_P SYSTEM." + key + " NO ACTION," + cascade + " SYSTEM.P_CODE CASCADE");
    // fails checks the refusal, the code, and that the message names the constraint in parentheses
    // as SYSTEM.NAME.
    auto fails = [&](const std::string& sql, int code, const std::string& name) {
        EXPECT_EQ(s->exec(sql), -1) << sql;
        EXPECT_EQ(s->errorCode(), code) << sql;
        EXPECT_NE(s->errorText().find("(SYSTEM." + name + ")"), std::string::npos)
            << sql << ": " << s->errorText();
    };
    // Children need parents; NULL needs none.
    fails("insert into c values (1, 9, null)", 2291, "C_P");
    // 'z' is no code in p, so the unnamed foreign key refuses the row, while its NULL p_id needs
    // no parent.
    fails("insert into c values (1, null, 'z')", 2291, cascade);
    ASSERT_EQ(s->exec("insert into c values (1, 1, null)"), 0) << s->errorText();
    ASSERT_EQ(s->exec("insert into c values (2, null, 'b')"), 0) << s->errorText();
    fails("update c set p_id = 7 where id = 1", 2291, "C_P");
    // Parents keep their children: neither deleted nor re-keyed, and the
    // statement that tried changes nothing, earlier rows included.
    fails("delete from p where id = 1", 2292, "C_P");
    // Id 1 still has c row 1, so deleting every row fails and all four stay, not only id 1.
    fails("delete from p where id >= 0", 2292, "C_P");
    fails("update p set id = id + 10 where id in (4, 1)", 2292, "C_P");
    // Changing id 2's code would orphan c row 2, whose code is 'b'.
    fails("update p set code = 'x' where id = 2", 2292, cascade);
    EXPECT_EQ(column("select id || code from p order by id"), "1a,2b,3c,4d");
    // CASCADE takes the children; SET NULL empties their key, and a key that
    // must not be NULL keeps its parent.
    ASSERT_EQ(s->exec("insert into n values (1, 3, 4)"), 0) << s->errorText();
    // Deleting p id 2 cascades through code 'b' and removes c row 2, leaving c row 1.
    ASSERT_EQ(s->exec("delete from p where id = 2"), 0) << s->errorText();
    EXPECT_EQ(column("select id from c order by id"), "1");
    // Deleting id 3 sets n.p_id to NULL. Deleting id 4 would set n.p_must to NULL, which its NOT
    // NULL refuses (1407), so p keeps 1 and 4.
    ASSERT_EQ(s->exec("delete from p where id = 3"), 0) << s->errorText();
    EXPECT_EQ(column("select nvl(to_char(p_id), 'null') from n"), "null");
    EXPECT_EQ(s->exec("delete from p where id = 4"), -1);
    EXPECT_EQ(s->errorCode(), 1407) << s->errorText();
    EXPECT_EQ(column("select id from p order by id"), "1,4");
    // An array delete: the first iteration stays, the second fails.
    OCIStmt* st = nullptr;
    api.OCIHandleAlloc(s->env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
    const char* sql = "delete from p where id = :X0";
    api.OCIStmtPrepare(st, s->err, reinterpret_cast<const OraText*>(sql), ub4(std::strlen(sql)), 1, 0);
    ASSERT_EQ(s->exec("insert into p values (5, 'e')"), 0);
    // Three 4-byte elements with iters 3 try ids 5, 1 and 4 in turn. 5 has no children and is
    // deleted; 1 still has c row 1 and fails. The row count of 1 shows the first iteration kept,
    // and 4 is untouched.
    char ids[3][4] = {"5", "1", "4"};
    OCIBind* b = nullptr;
    api.OCIBindByName(st, &b, s->err, reinterpret_cast<const OraText*>(":X0"), 3, ids, 4, SQLT_STR, nullptr,
                      nullptr, nullptr, 0, nullptr, 0);
    EXPECT_EQ(api.OCIStmtExecute(s->svc, st, s->err, 3, 0, nullptr, nullptr, 0), -1);
    EXPECT_EQ(s->errorCode(), 2292);
    EXPECT_NE(s->errorText().find("(SYSTEM.C_P)"), std::string::npos) << s->errorText();
    ub4 rows = 0;
    api.OCIAttrGet(st, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, s->err);
    EXPECT_EQ(rows, 1u);
    api.OCIHandleFree(st, OCI_HTYPE_STMT);
    EXPECT_EQ(column("select id from p order by id"), "1,4");

    // A table refers to itself; the Oracle 7 calls get the same errors.
    ASSERT_EQ(s->exec("create table e (id number primary key, boss number constraint e_boss references e)"),
              0)
        << s->errorText();
    ASSERT_EQ(s->exec("insert into e values (1, null)"), 0);
    ASSERT_EQ(s->exec("insert into e values (2, 1)"), 0) << s->errorText();
    fails("insert into e values (3, 4)", 2291, "E_BOSS");
    fails("delete from e where id = 1", 2292, "E_BOSS");
    fails("update e set id = 5 where id = 1", 2292, "E_BOSS");
    fails("update e set boss = 7 where id = 2", 2291, "E_BOSS");
    // One statement that deletes the parent and its child succeeds.
    ASSERT_EQ(s->exec("delete from e"), 0) << s->errorText();
    ASSERT_EQ(s->exec("commit"), 0);
    {
        Session7 seven(api);
        ASSERT_EQ(seven.logon("system", "manager"), 0);
        // The same refusals through the Oracle 7 calls: parent id 1 still has a child, and parent
        // 8 does not exist. oerhms gives the message text for cda.rc.
        for (auto [text, code] : {std::pair<const char*, int>{"delete from p where id = 1", 2292},
                                  {"insert into c values (7, 8, null)", 2291}}) {
            Cda_Def cda{};
            ASSERT_EQ(api.oopen(&cda, &seven.lda, nullptr, -1, -1, nullptr, -1), 0);
            ASSERT_EQ(api.oparse(&cda, reinterpret_cast<OraText*>(const_cast<char*>(text)), -1, 1, 1), 0);
            EXPECT_NE(api.oexec(&cda), 0) << text;
            EXPECT_EQ(cda.rc, code) << text;
            char msg[512] = {};
            api.oerhms(&seven.lda, cda.rc, reinterpret_cast<OraText*>(msg), sizeof msg);
            EXPECT_NE(std::string(msg).find("(SYSTEM.C_P)"), std::string::npos) << msg;
            api.oclose(&cda);
        }
    }
    // Those refusals changed nothing: p still holds ids 1 and 4.
    EXPECT_EQ(column("select count(*) from p"), "2");

    // What Oracle refuses at CREATE and DROP.
    auto refused = [&](const std::string& ddl, int code) {
        EXPECT_EQ(s->exec(ddl), -1) << ddl;
        EXPECT_EQ(s->errorCode(), code) << ddl;
    };
    // A reference needs a matching column count (2256), a primary key on the target (2268), a
    // unique or primary key on the named column (2270) and an existing table (942). A referenced
    // table cannot be dropped (2449).
    refused("create table x (k varchar2(4) references p (code, id))", 2256);
    refused("create table x (k number references t)", 2268);
    refused("create table x (k varchar2(4) references t (v))", 2270);
    refused("create table x (k number references nowhere)", 942);
    refused("drop table p", 2449);
    // None of the refused statements left a table X behind.
    EXPECT_EQ(s->value("select count(*) from all_tables where table_name = 'X'"), "0");
    // Children are dropped first so that p is no longer referenced. Afterwards only E's foreign
    // key remains.
    ASSERT_EQ(s->exec("drop table n"), 0) << s->errorText();
    ASSERT_EQ(s->exec("drop table c"), 0) << s->errorText();
    ASSERT_EQ(s->exec("drop table p"), 0) << s->errorText();
    EXPECT_EQ(
        s->value("select count(*) from all_constraints where constraint_type = 'R' and table_name <> 'E'"),
        "0");
}

TEST_F(SemanticsTest, WhatTheStandInDoesNotDoIsRefused) {
    // Each limit the README lists gives an ORA- error, never an answer.
    EXPECT_EQ(s->value("select rownum from t"), "<ERR 3001>");
    EXPECT_EQ(s->value("select id from t where rownum <= 2"), "<ERR 3001>");
    EXPECT_EQ(s->value("select a.id from t a, t b where a.id = b.id(+)"), "<ERR 3001>");
    EXPECT_EQ(s->value("select id from t start with id = 1 connect by prior id = n"), "<ERR 3001>");
    // The USER_ dictionary views give 942.
    EXPECT_EQ(s->value("select count(*) from user_tables"), "<ERR 942>");
    EXPECT_EQ(s->value("select count(*) from user_tab_columns"), "<ERR 942>");
    // These date format elements are refused with 1821 in TO_CHAR, and Q in TO_DATE as well.
    for (const char* f : {"Q", "J", "WW", "IW", "DDD", "SSSSS", "CC", "YEAR", "BC"})
        EXPECT_EQ(s->value(std::string("select to_char(d, '") + f + "') from t where id = 1"), "<ERR 1821>")
            << f;
    EXPECT_EQ(s->value("select to_date('2024 1', 'YYYY Q') from dual"), "<ERR 1821>");
    // Foreign keys across schemas, deferred ones and ones added later.
    ASSERT_EQ(s->exec("create table k (id number primary key)"), 0);
    ASSERT_EQ(s->exec("create user other identified by other"), 0);
    ASSERT_EQ(s->exec("create table other.k (id number primary key)"), 0) << s->errorText();
    // A foreign key to another schema, a deferrable one, and one added by ALTER TABLE are each
    // refused with 3001.
    EXPECT_EQ(s->exec("create table f (id number references other.k (id))"), -1);
    EXPECT_EQ(s->errorCode(), 3001);
    EXPECT_EQ(s->exec("create table f (id number references k deferrable initially deferred)"), -1);
    EXPECT_EQ(s->errorCode(), 3001);
    EXPECT_EQ(s->exec("alter table t add (k_id number references k)"), -1);
    EXPECT_EQ(s->errorCode(), 3001);
    // Writes lock the whole schema file: another session's FOR UPDATE NOWAIT on another row waits for it.
    ASSERT_EQ(s->exec("commit"), 0);
    // s now holds an uncommitted write to id 1, and other's NOWAIT on id 4 gets 54 until s rolls
    // back.
    ASSERT_EQ(s->exec("update t set n = 5 where id = 1"), 0);
    Session8 other(api);
    ASSERT_EQ(other.logon("system", "manager"), 0);
    EXPECT_EQ(other.exec("select id from t where id = 4 for update nowait"), -1);
    EXPECT_EQ(other.errorCode(), 54);
    ASSERT_EQ(s->exec("rollback"), 0);
    EXPECT_EQ(other.exec("select id from t where id = 4 for update nowait"), 0) << other.errorText();
}

// A savepoint takes no lock, as Oracle's takes none: set while another
// session writes, it is there to roll back to after a write of this session
// met that lock. Set before the first write it still marks the transaction's
// start, and a rollback to it releases the lock; set again it moves.
TEST_F(SemanticsTest, SavepointsTakeNoLock) {
    ASSERT_EQ(s->exec("commit"), 0);
    Session8 other(api);
    ASSERT_EQ(other.logon("system", "manager"), 0);
    // other holds an uncommitted write, so a lock that s asks for must fail.
    ASSERT_EQ(other.exec("update t set n = 9 where id = 2"), 0);
    // The savepoint succeeds despite other's write, because it takes no lock.
    ASSERT_EQ(s->exec("savepoint tavex_p1"), 0) << s->errorText();
    EXPECT_EQ(s->exec("select id from t where id = 1 for update nowait"), -1);
    EXPECT_EQ(s->errorCode(), 54);
    // The savepoint survives the failed lock attempt, so rolling back to it works; a name never
    // set gives 1086.
    EXPECT_EQ(s->exec("rollback to tavex_p1"), 0) << s->errorText();
    EXPECT_EQ(s->exec("rollback to elsewhere"), -1);
    EXPECT_EQ(s->errorCode(), 1086);
    ASSERT_EQ(other.exec("rollback"), 0);

    ASSERT_EQ(s->exec("savepoint a"), 0);
    ASSERT_EQ(s->exec("savepoint b"), 0);
    // Setting a again moves it to this point, after b, so b now lies before a.
    ASSERT_EQ(s->exec("savepoint a"), 0);
    ASSERT_EQ(s->exec("update t set n = 7 where id = 1"), 0) << s->errorText();
    ASSERT_EQ(s->exec("savepoint c"), 0);
    ASSERT_EQ(s->exec("update t set n = 8 where id = 1"), 0);
    // c was set after n became 7, so rolling back to c gives 7. a was set before any write, so
    // rolling back to a gives 3 and undoes the write.
    ASSERT_EQ(s->exec("rollback to c"), 0) << s->errorText();
    EXPECT_EQ(column("select n from t where id = 1"), "7");
    ASSERT_EQ(s->exec("rollback to a"), 0) << s->errorText();
    EXPECT_EQ(column("select n from t where id = 1"), "3");
    // Back at the transaction's start, the lock is gone.
    EXPECT_EQ(other.exec("select id from t where id = 1 for update nowait"), 0) << other.errorText();
    ASSERT_EQ(other.exec("rollback"), 0);
    // Rolling back to a removed c, which came after it, while b, set before a, remains. After the
    // commit, no savepoint is left.
    EXPECT_EQ(s->exec("rollback to c"), -1);
    ASSERT_EQ(s->exec("rollback to b"), 0) << s->errorText();
    ASSERT_EQ(s->exec("commit"), 0);
    EXPECT_EQ(s->exec("rollback to b"), -1);
    EXPECT_EQ(s->errorCode(), 1086);
}

TEST_F(SemanticsTest, PlaceholdersOnlyOutsideLiteralsAndComments) {
    // Returns 0 if OCIBindByName finds :X0 in the prepared text, else the session's error code.
    auto bind8 = [&](const char* sql) {
        OCIStmt* st = nullptr;
        api.OCIHandleAlloc(s->env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
        api.OCIStmtPrepare(st, s->err, reinterpret_cast<const OraText*>(sql), ub4(std::strlen(sql)), 1, 0);
        OCIBind* b = nullptr;
        char v[] = "1";
        sword rc = api.OCIBindByName(st, &b, s->err, reinterpret_cast<const OraText*>(":X0"), 3, v, 2,
                                     SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, 0);
        api.OCIHandleFree(st, OCI_HTYPE_STMT);
        return rc == 0 ? 0 : s->errorCode();
    };
    Session7 s7(api);
    ASSERT_EQ(s7.logon("system", "manager"), 0);
    // Does the same through oopen, oparse and obndra on a separate Oracle 7 session, reading the
    // code from cda.rc.
    auto bind7 = [&](const char* sql) {
        Cda_Def cda{};
        api.oopen(&cda, &s7.lda, nullptr, -1, -1, nullptr, -1);
        api.oparse(&cda, reinterpret_cast<OraText*>(const_cast<char*>(sql)), -1, 1, 1);
        char v[] = "1";
        sword rc = api.obndra(&cda, reinterpret_cast<OraText*>(const_cast<char*>(":X0")), -1,
                              reinterpret_cast<ub1*>(v), 2, SQLT_STR, -1, nullptr, nullptr, nullptr, 0,
                              nullptr, nullptr, -1, -1);
        int code = rc == 0 ? 0 : cda.rc;
        api.oclose(&cda);
        return code;
    };
    // :X0 inside a string literal, a line comment, a block comment or a quoted identifier is no
    // placeholder, and :X01 is another name, so binding :X0 fails with 1036.
    for (const char* sql :
         {"select ':X0' from dual", "select 1 from dual -- :X0", "select /* :X0 */ 1 from dual",
          "select 1 \":X0\" from dual", "select :X01 from dual"}) {
        EXPECT_EQ(bind8(sql), 1036) << sql;
        EXPECT_EQ(bind7(sql), 1036) << sql;
    }
    // Names match regardless of case, and a colon inside a literal does not hide a later real
    // placeholder.
    for (const char* sql :
         {"select :x0 from dual", "select ':' || :X0 from dual -- x", "select 1 from dual where :X0=1"}) {
        EXPECT_EQ(bind8(sql), 0) << sql;
        EXPECT_EQ(bind7(sql), 0) << sql;
    }
}

TEST_F(SemanticsTest, NarrowIntegerBindsReadOnlyTheirBytes) {
    for (int size : {1, 2}) {
        OCIStmt* st = nullptr;
        api.OCIHandleAlloc(s->env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
        const char* sql = "select :X0 + 1 from dual";
        api.OCIStmtPrepare(st, s->err, reinterpret_cast<const OraText*>(sql), ub4(std::strlen(sql)), 1, 0);
        // The element alone on the heap: a wider read is past its end.
        std::unique_ptr<char[]> v(new char[size_t(size)]);
        // Bytes of 0xFF are -1 in two's complement at both one and two bytes, so :X0 + 1 is 0 only
        // if exactly size bytes were read.
        std::memset(v.get(), 0xFF, size_t(size)); // -1
        OCIBind* b = nullptr;
        ASSERT_EQ(api.OCIBindByName(st, &b, s->err, reinterpret_cast<const OraText*>(":X0"), 3, v.get(), size,
                                    SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, 0),
                  0);
        char out[32] = {};
        OCIDefine* d = nullptr;
        ASSERT_EQ(api.OCIStmtExecute(s->svc, st, s->err, 0, 0, nullptr, nullptr, 0), 0) << s->errorText();
        api.OCIDefineByPos(st, &d, s->err, 1, out, sizeof out, SQLT_STR, nullptr, nullptr, nullptr, 0);
        ASSERT_EQ(api.OCIStmtFetch2(st, s->err, 1, OCI_FETCH_NEXT, 0, 0), 0) << s->errorText();
        EXPECT_STREQ(out, "0") << size;
        api.OCIHandleFree(st, OCI_HTYPE_STMT);
    }
}

TEST_F(SemanticsTest, NextvalOncePerRowAndNeverIssuedAgain) {
    ASSERT_EQ(s->exec("create sequence q start with 10"), 0) << s->errorText();
    // Every NEXTVAL in one row gives the same number, and CURRVAL then equals it.
    EXPECT_EQ(column("select q.nextval || ',' || q.nextval || ',' || q.currval from dual"), "10,10,10");
    // Rollback does not take a number back, so the next is 11.
    ASSERT_EQ(s->exec("rollback"), 0);
    EXPECT_EQ(s->value("select q.nextval from dual"), "11");
    Session8 other(api);
    ASSERT_EQ(other.logon("system", "manager"), 0);
    // Sessions share the sequence: other gets 12, and s's qualified reference gets 13. CURRVAL in
    // s then shows 13, its own value, not other's.
    EXPECT_EQ(other.value("select q.nextval from dual"), "12");
    EXPECT_EQ(s->value("select system.q.nextval from dual"), "13");
    EXPECT_EQ(s->value("select q.currval from dual"), "13");
    ASSERT_EQ(s->exec("create table sq (a number, b number)"), 0);
    // t has four rows, and each row takes one number for both columns, so 14 to 17.
    ASSERT_EQ(s->exec("insert into sq select q.nextval, q.nextval from t"), 0) << s->errorText();
    EXPECT_EQ(column("select a || '=' || b from sq order by a"), "14=14,15=15,16=16,17=17");
}

TEST_F(SemanticsTest, UniqueViolationsNameTheConstraintTheDictionaryLists) {
    ASSERT_EQ(s->exec("create table u (id number constraint u_pk primary key, code varchar2(5) constraint "
                      "u_code unique, x number unique, y number, z number, w number check (w > 0), "
                      "constraint u_yz unique (y, z))"),
              0)
        << s->errorText();
    ASSERT_EQ(s->exec("insert into u values (1, 'a', 1, 1, 1, 1)"), 0) << s->errorText();
    // Returns "accepted" if the statement ran; otherwise the code followed by the text between the
    // message's first parentheses, the constraint's owner and name.
    auto violated = [&](const char* sql) {
        if (s->exec(sql) != -1) return std::string("accepted");
        std::string text = s->errorText();
        size_t a = text.find('('), b = text.find(')');
        return std::to_string(s->errorCode()) + " " +
               (a == std::string::npos || b == std::string::npos ? text : text.substr(a + 1, b - a - 1));
    };
    // Error 1 names the constraint hit: a duplicate id names U_PK, a duplicate code U_CODE, and a
    // repeated (y, z) pair U_YZ. A pair differing in z is accepted.
    EXPECT_EQ(violated("insert into u values (1, 'b', 2, 2, 2, 1)"), "1 SYSTEM.U_PK");
    EXPECT_EQ(violated("insert into u values (2, 'a', 2, 2, 2, 1)"), "1 SYSTEM.U_CODE");
    EXPECT_EQ(violated("insert into u values (2, 'b', 2, 1, 1, 1)"), "1 SYSTEM.U_YZ");
    EXPECT_EQ(s->exec("insert into u values (2, 'b', 2, 1, 2, 1)"), 0) << s->errorText();
    EXPECT_EQ(violated("update u set id = 1 where id = 2"), "1 SYSTEM.U_PK");
    // Unnamed constraints get one SYS_C name, in the error and in ALL_CONSTRAINTS.
    std::string unique = s->value("select constraint_name from all_constraints where table_name = 'U' and "
                                  "constraint_type = 'U' and constraint_name like 'SYS_C%'");
    std::string check = s->value("select constraint_name from all_constraints where table_name = 'U' and "
                                 "constraint_type = 'C'");
    // The name is SYS_C followed by six more characters, eleven in all, and the unnamed check gets
    // a different one.
    EXPECT_EQ(unique.size(), 11u) << unique;
    EXPECT_EQ(unique.rfind("SYS_C", 0), 0u);
    EXPECT_NE(unique, check);
    // x = 1 repeats row 1's x, so the unnamed unique constraint's SYS_C name appears in the error
    // just as ALL_CONSTRAINTS lists it. w = 0 breaks the unnamed check (2290).
    EXPECT_EQ(violated("insert into u values (3, 'c', 1, 3, 3, 1)"), "1 SYSTEM." + unique);
    EXPECT_EQ(violated("insert into u values (3, 'c', 3, 3, 3, 0)"), "2290 SYSTEM." + check);
    EXPECT_EQ(column("select constraint_type || ':' || constraint_name from all_constraints where "
                     "table_name = 'U' and constraint_name not like 'SYS_C%' order by 1"),
              "P:U_PK,U:U_CODE,U:U_YZ");
    EXPECT_EQ(column("select i.column_name from all_ind_columns i, all_constraints c where c.owner = "
                     "i.table_owner and c.index_name = i.index_name and c.table_name = 'U' and "
                     "c.constraint_name = 'U_YZ' order by i.column_position"),
              "Y,Z");
    // A unique index is named by itself; a table made again keeps its constraint names.
    EXPECT_EQ(violated("create unique index u_w on u (w)").substr(0, 5), "1452 ");
    // w is 1 in both rows, so a unique index on w cannot be built (1452). (z, w) is (1, 1) and (2,
    // 1), which are distinct, and the index's own name U_ZW then appears in violations.
    ASSERT_EQ(s->exec("create unique index u_zw on u (z, w)"), 0) << s->errorText();
    EXPECT_EQ(violated("insert into u values (3, 'c', 3, 3, 1, 1)"), "1 SYSTEM.U_ZW");
    // Adding a column keeps the primary key's name U_PK.
    ASSERT_EQ(s->exec("alter table u add (v number)"), 0) << s->errorText();
    EXPECT_EQ(violated("insert into u (id) values (1)"), "1 SYSTEM.U_PK");
    // Five constraints: U_PK, U_CODE, U_YZ, the unnamed unique and the unnamed check. The unique
    // index U_ZW is not counted among them.
    EXPECT_EQ(s->value("select count(*) from all_constraints where table_name = 'U'"), "5");
    ASSERT_EQ(s->exec("drop table u"), 0);
    EXPECT_EQ(s->value("select count(*) from all_constraints where table_name = 'U'"), "0");
}

TEST_F(SemanticsTest, FixedCharBindComparesBlankPadded) {
    auto ids = [&](const char* sql, const char* value, ub2 type) {
        OCIStmt* st = nullptr;
        api.OCIHandleAlloc(s->env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
        api.OCIStmtPrepare(st, s->err, reinterpret_cast<const OraText*>(sql), ub4(std::strlen(sql)), 1, 0);
        OCIBind* b = nullptr;
        // SQLT_STR carries a NUL, so its size counts one more byte; SQLT_AFC and SQLT_CHR are
        // sized to the text alone.
        sb4 size = sb4(std::strlen(value) + (type == SQLT_STR ? 1 : 0));
        api.OCIBindByName(st, &b, s->err, reinterpret_cast<const OraText*>(":X0"), 3,
                          const_cast<char*>(value), size, type, nullptr, nullptr, nullptr, 0, nullptr, 0);
        std::string r;
        if (api.OCIStmtExecute(s->svc, st, s->err, 0, 0, nullptr, nullptr, 0) != 0) {
            r = "<ERR " + std::to_string(s->errorCode()) + ">";
        } else {
            char out[16] = {};
            OCIDefine* d = nullptr;
            api.OCIDefineByPos(st, &d, s->err, 1, out, sizeof out, SQLT_STR, nullptr, nullptr, nullptr, 0);
            while (api.OCIStmtFetch2(st, s->err, 1, OCI_FETCH_NEXT, 0, 0) == 0)
                r += (r.empty() ? "" : ",") + std::string(out);
        }
        api.OCIHandleFree(st, OCI_HTYPE_STMT);
        return r;
    };
    // SQLT_AFC binds as fixed CHAR, so the comparison is blank-padded and 'ABC' and 'ABC  ' both
    // match c's 'ABC   '. The same text as SQLT_STR or SQLT_CHR is not padded and matches nothing.
    EXPECT_EQ(ids("select id from t where c = :X0 order by id", "ABC", SQLT_AFC), "1,4");
    EXPECT_EQ(ids("select id from t where :X0 = c order by id", "ABC  ", SQLT_AFC), "1,4");
    EXPECT_EQ(ids("select id from t where c > :X0 order by id", "AB", SQLT_AFC), "1,4");
    EXPECT_EQ(ids("select id from t where nc = :X0 order by id", "AB", SQLT_AFC), "1,2");
    EXPECT_EQ(ids("select id from t where c = :X0 order by id", "ABC", SQLT_STR), "");
    EXPECT_EQ(ids("select id from t where c = :X0 order by id", "ABC", SQLT_CHR), "");
    // Against v, the AFC value '1' matches only id 1; id 4's '01' is different text.
    EXPECT_EQ(ids("select id from t where v = :X0 order by id", "1", SQLT_AFC), "1");
}

TEST_F(SemanticsTest, NextvalSurvivesTheRollbackOfAWrittenTransaction) {
    ASSERT_EQ(s->exec("create sequence w start with 5"), 0) << s->errorText();
    // This insert opens the transaction before the sequence is used.
    ASSERT_EQ(s->exec("insert into t (id) values (7)"), 0);
    EXPECT_EQ(s->value("select w.nextval from dual"), "5");
    // This insert takes 6 for its id.
    ASSERT_EQ(s->exec("insert into t (id) values (w.nextval)"), 0) << s->errorText();
    // Another session takes the next number while the transaction is open.
    Session8 other(api);
    ASSERT_EQ(other.logon("system", "manager"), 0);
    // While s's transaction is open, other takes 7.
    EXPECT_EQ(other.value("select system.w.nextval from dual"), "7");
    ASSERT_EQ(s->exec("rollback"), 0);
    // Rollback removes both inserted rows, ids 7 and 6, but the numbers stay used: the next is 8.
    EXPECT_EQ(s->value("select count(*) from t where id in (6, 7)"), "0");
    EXPECT_EQ(s->value("select w.nextval from dual"), "8");
    EXPECT_EQ(s->value("select last_number from all_sequences where sequence_name = 'W'"), "9");
    // A sequence made again starts afresh.
    ASSERT_EQ(s->exec("drop sequence w"), 0);
    ASSERT_EQ(s->exec("create sequence w start with 5"), 0);
    // Dropped and created again, the sequence restarts at its START WITH value.
    EXPECT_EQ(s->value("select w.nextval from dual"), "5");
}

TEST_F(SemanticsTest, NumbersBeyondExactStorageAreRefused) {
    // 64-bit integers and 15 significant digits are kept exactly; more gives 1426, never a rounded value.
    EXPECT_EQ(s->value("select 9223372036854775807 from dual"), "9223372036854775807");
    // -2^63 is written as -9223372036854775807 - 1 because the literal 9223372036854775808 is past
    // the 64-bit range and is refused.
    EXPECT_EQ(s->value("select -9223372036854775807 - 1 from dual"), "-9223372036854775808");
    EXPECT_EQ(s->value("select 123456789012345 / 1000 from dual"), "123456789012.345");
    // 10^21 has one significant digit and is kept, though it is far past 64 bits.
    EXPECT_EQ(s->value("select 1000000000000000000000 from dual"), "1000000000000000000000");
    EXPECT_EQ(s->value("select 9223372036854775808 from dual"), "<ERR 1426>");
    EXPECT_EQ(s->value("select 0.1234567890123456 from dual"), "<ERR 1426>");
    EXPECT_EQ(s->value("select 9223372036854775807 + 1 from dual"), "<ERR 1426>");
    // 4611686018427387904 is 2^62. Times 3 it passes 2^63 and has more than fifteen significant
    // digits, so 1426.
    EXPECT_EQ(s->value("select 4611686018427387904 * 3 from dual"), "<ERR 1426>");
    // 10^11 times 10^11 is 10^22, with one significant digit, so it is exact.
    EXPECT_EQ(s->value("select 100000000000 * 100000000000 from dual"), "10000000000000000000000");
    EXPECT_EQ(s->value("select to_number('12345678901234567.5') from dual"), "<ERR 1426>");
    EXPECT_EQ(s->exec("insert into t (id, n) values (8, :X0)", {"1234567890123456789012"}), -1);
    EXPECT_EQ(s->errorCode(), 1426);
    // The 64-bit minimum is accepted through a bind as well.
    EXPECT_EQ(s->exec("insert into t (id, n) values (8, :X0)", {"-9223372036854775808"}), 0)
        << s->errorText();
    EXPECT_EQ(s->value("select n from t where id = 8"), "-9223372036854775808");
    // Seventeen significant digits in comparison text are refused with 1426.
    EXPECT_EQ(column("select id from t where n = '0.12345678901234567'"), "<ERR 1426>");
    // SUM of integers is exact to 64 bits, and refused past them.
    EXPECT_EQ(s->value("select sum(x) from (select 1234567890123456789 x from dual union all select 1 from "
                       "dual)"),
              "1234567890123456790");
    // 1234567890123456789 + 1 has nineteen digits but fits in 64 bits, so it is exact; 2^63 - 1
    // plus 1 does not fit and is refused.
    EXPECT_EQ(s->value("select sum(x) from (select 9223372036854775807 x from dual union all select 1 from "
                       "dual)"),
              "<ERR 1426>");
}

TEST_F(SemanticsTest, ErrorsOfRewrittenExpressionsPointAtTheUsersText) {
    // Returns the error code and the statement offset the session reports, or "no error".
    auto offset = [&](const std::string& sql) {
        std::vector<Row> rows;
        if (s->query(sql, rows) == 0) return std::string("no error");
        return std::to_string(s->errorCode()) + "@" + std::to_string(s->lastOffset());
    };
    // Offsets count from 0. 'x' * 2 points at the '*' at 11, 1 + 'x' at the '+' at 9, and n / (id
    // - 1) at the '/' at 25. n = 'x' points at the literal at 27, the scalar subquery at its '('
    // at 7, and the overflowing addition at its '+' at 27.
    EXPECT_EQ(offset("select 'x' * 2 from dual"), "1722@11");
    EXPECT_EQ(offset("select 1 + 'x' from dual"), "1722@9");
    EXPECT_EQ(offset("select id from t where n / (id - 1) > 0"), "1476@25");
    EXPECT_EQ(offset("select id from t where n = 'x'"), "1722@27");
    std::string date = offset("select id from t where d < 'xx-yy'");
    EXPECT_EQ(date.substr(date.find('@')), "@27") << date;
    EXPECT_EQ(offset("select (select id from t) from dual"), "1427@7");
    EXPECT_EQ(offset("select 9223372036854775807 + 1 from dual"), "1426@27");
}
