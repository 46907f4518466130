// Values written to columns are converted and checked; numbers read as Oracle prints them.
#include "oci_fixture.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

using namespace ocitest;

namespace {

// Every test runs against the session `s` and the `api` table from SystemSessionTest, where tables
// are created as SYSTEM; that is why the error texts below name "SYSTEM"."T" and "SYSTEM"."DST".
class ValuesTest : public SystemSessionTest {};

} // namespace

// Number text drops the zero before the point and any trailing zeros after it: 0.5 reads ".5" and
// 2.50 * 2 reads "5". The sum 0.1 + 0.2 must read exactly ".3", so the arithmetic behind it has to
// be decimal and not binary.
TEST_F(ValuesTest, NumbersReadAsOraclePrintsThem) {
    EXPECT_EQ(s->value("select .5 from dual"), ".5");
    EXPECT_EQ(s->value("select -0.5 from dual"), "-.5");
    EXPECT_EQ(s->value("select 1234567890 from dual"), "1234567890");
    EXPECT_EQ(s->value("select 1 / 4 from dual"), ".25");
    EXPECT_EQ(s->value("select 0.1 + 0.2 from dual"), ".3");
    EXPECT_EQ(s->value("select 2.50 * 2 from dual"), "5");
    // Column a is scale 2, so a bound 12.345 is rounded half up to 12.35 when stored. Column b has
    // no precision or scale, so .000123 keeps every digit.
    ASSERT_EQ(s->exec("create table t (a number(10,2), b number)"), 0);
    // The list after the SQL binds its texts to :X0, :X1 and so on, in that order.
    ASSERT_EQ(s->exec("insert into t values (:X0, :X1)", {"12.345", "0.000123"}), 0) << s->errorText();
    EXPECT_EQ(s->value("select a from t"), "12.35");
    EXPECT_EQ(s->value("select b from t"), ".000123");
}

// Each refused write returns -1 and leaves its code in errorCode(); each check reads the code
// right after the exec that set it.
TEST_F(ValuesTest, ChecksGiveOraclesErrors) {
    ASSERT_EQ(s->exec("create table t (a varchar2(5), b number(4,1), c char(3), d varchar2(3 char), e date)"),
              0);
    EXPECT_EQ(s->exec("insert into t (a) values (:X0)", {"abcdef"}), -1);
    EXPECT_EQ(s->errorCode(), 12899);
    // The six-byte "abcdef" against varchar2(5) must produce a message that names owner, table and
    // column, with both lengths.
    EXPECT_NE(s->errorText().find("\"SYSTEM\".\"T\".\"A\" (actual: 6, maximum: 5)"), std::string::npos)
        << s->errorText();
    // 'あい' is two characters but six bytes in UTF-8, so varchar2(5), which counts bytes, refuses
    // it. Column d is declared with 3 char, so it counts characters and takes the three-character
    // 'あいう'.
    EXPECT_EQ(s->exec("insert into t (a) values ('あい')"), -1) << "byte lengths in UTF-8";
    EXPECT_EQ(s->errorCode(), 12899);
    EXPECT_EQ(s->exec("insert into t (d) values ('あいう')"), 0) << "character semantics";
    // number(4,1) allows three digits before the point, so 1234.5 is refused. 999.94 is rounded to
    // 999.9 at scale 1 before precision is checked, so it fits.
    EXPECT_EQ(s->exec("insert into t (b) values (:X0)", {"1234.5"}), -1);
    EXPECT_EQ(s->errorCode(), 1438);
    EXPECT_EQ(s->exec("insert into t (b) values (:X0)", {"999.94"}), 0) << "rounds to the scale first";
    EXPECT_EQ(s->exec("insert into t (b) values (:X0)", {"12x"}), -1);
    EXPECT_EQ(s->errorCode(), 1722);
    EXPECT_EQ(s->exec("insert into t (c) values ('x')"), 0);
    // char(3) pads 'x' with blanks to its full width, which gives "[x  ]".
    EXPECT_EQ(s->value("select '[' || c || ']' from t where c is not null"), "[x  ]");
    // Under YYYY-MM-DD only the month field of '2024-13-01' is wrong, so the refusal is about the
    // month and not the format.
    ASSERT_EQ(s->exec("alter session set NLS_DATE_FORMAT = 'YYYY-MM-DD'"), 0);
    EXPECT_EQ(s->exec("insert into t (e) values ('2024-13-01')"), -1);
    EXPECT_EQ(s->errorCode(), 1843);
    ASSERT_EQ(s->exec("create table r (x raw(2))"), 0);
    // raw(2) accepts hexadecimal text in either case and reads back upper case. '0G' holds a
    // non-hex digit. '010203' is three bytes, and it is refused with the same length code as a
    // text column.
    EXPECT_EQ(s->exec("insert into r values ('0aFf')"), 0) << s->errorText();
    EXPECT_EQ(s->value("select x from r"), "0AFF");
    EXPECT_EQ(s->exec("insert into r values ('0G')"), -1);
    EXPECT_EQ(s->errorCode(), 1465);
    EXPECT_EQ(s->exec("insert into r values ('010203')"), -1);
    EXPECT_EQ(s->errorCode(), 12899);
    // UPDATE converts values the same way INSERT does: 'zz' is refused for number column b on
    // every row it touches.
    EXPECT_EQ(s->exec("update t set b = 'zz'"), -1);
    EXPECT_EQ(s->errorCode(), 1722);
}

// Dates in the stored form are read without the format model, numbers with
// no more decimals than the scale without rounding: the same values and the
// same errors as the general reading, under the default session format and
// under the stored form's own.
TEST_F(ValuesTest, StoredFormDatesAndExactNumbersReadAsTheModelReadsThem) {
    // The loop makes two passes over one table. The first pass uses the session's starting date
    // format and the second uses the stored form's own format, and each pass empties the table
    // before the next one.
    ASSERT_EQ(s->exec("create table t (id number, e date, n number(6,2), v varchar2(4))"), 0);
    for (const char* format : {"", "YYYY-MM-DD HH24:MI:SS"}) {
        SCOPED_TRACE(format);
        // An empty format leaves the session format alone. In that pass every bad date below fails
        // with 1861, because its text does not match the session format, while the good
        // stored-form dates are still taken.
        if (*format) {
            ASSERT_EQ(s->exec(std::string("alter session set NLS_DATE_FORMAT = '") + format + "'"), 0);
        }
        // Each text breaks exactly one field: month 13 or 0, day 32, hour 24, minute 60, second
        // 60, 29 February in 2023 (not a leap year), or 30 February.
        const std::pair<const char*, int> dates[] = {
            {"2024-13-01 10:00:00", 1843}, {"2024-00-01 10:00:00", 1843}, {"2024-01-32 10:00:00", 1847},
            {"2024-01-01 24:00:00", 1850}, {"2024-01-01 23:60:00", 1851}, {"2024-01-01 23:59:60", 1852},
            {"2023-02-29 00:00:00", 1839}, {"2024-02-30 12:00:00", 1839}};
        for (auto& [text, code] : dates) {
            EXPECT_EQ(s->exec("insert into t (e) values (:X0)", {text}), -1) << text;
            // Under another session format its own error stands.
            EXPECT_EQ(s->errorCode(), *format ? code : 1861) << text;
        }
        ASSERT_EQ(s->exec("delete from t"), 0);
        // These texts cover 29 February of the leap year 2024, the three-digit year 999 written
        // with a leading zero, and single-digit fields. The fields are padded to two digits when
        // read back through to_char.
        ASSERT_EQ(s->exec("insert into t (id, e) values (1, :X0)", {"2024-02-29 23:59:59"}), 0)
            << s->errorText();
        ASSERT_EQ(s->exec("insert into t (id, e) values (2, :X0)", {"0999-01-01 00:00:00"}), 0)
            << s->errorText();
        ASSERT_EQ(s->exec("insert into t (id, e) values (3, :X0)", {"2024-3-4 5:06:07"}), 0)
            << s->errorText();
        EXPECT_EQ(s->value("select to_char(e, 'YYYY-MM-DD HH24:MI:SS') from t where id = 1"),
                  "2024-02-29 23:59:59");
        EXPECT_EQ(s->value("select to_char(e, 'YYYY-MM-DD HH24:MI:SS') from t where id = 2"),
                  "0999-01-01 00:00:00");
        EXPECT_EQ(s->value("select to_char(e, 'YYYY-MM-DD HH24:MI:SS') from t where id = 3"),
                  "2024-03-04 05:06:07");
        // The equality count shows that the time of day was stored, not just a date that prints
        // the same.
        EXPECT_EQ(
            s->value(
                "select count(*) from t where e = to_date('2024-02-29 23:59:59', 'YYYY-MM-DD HH24:MI:SS')"),
            "1");

        // Numbers: fewer decimals than the scale, more (rounded), an exponent.
        const std::pair<const char*, const char*> numbers[] = {
            {"1234.5", "1234.5"},   {"1234.25", "1234.25"},  {"12.345", "12.35"},     {"-12.344", "-12.34"},
            {"1.2345e2", "123.45"}, {"1.23456e2", "123.46"}, {"9999.994", "9999.99"}, {"0.005", ".01"}};
        for (auto& [text, stored] : numbers) {
            ASSERT_EQ(s->exec("delete from t"), 0);
            ASSERT_EQ(s->exec("insert into t (n) values (:X0)", {text}), 0) << text << ": " << s->errorText();
            EXPECT_EQ(s->value("select n from t"), stored) << text;
        }
        // 9999.995 rounds to 10000.00, which needs five digits before the point where number(6,2)
        // allows four. So rounding happens before the precision check, and so does its refusal.
        EXPECT_EQ(s->exec("insert into t (n) values (:X0)", {"9999.995"}), -1) << "rounds past the precision";
        EXPECT_EQ(s->errorCode(), 1438);
        EXPECT_EQ(s->exec("insert into t (n) values (:X0)", {"10000.00"}), -1);
        EXPECT_EQ(s->errorCode(), 1438);

        // Texts that fit are stored as bound; one too long is refused.
        ASSERT_EQ(s->exec("delete from t"), 0);
        // The inner blank of 'ab c' is kept as bound. 'abcde' is five characters against
        // varchar2(4).
        ASSERT_EQ(s->exec("insert into t (v) values (:X0)", {"ab c"}), 0);
        EXPECT_EQ(s->value("select '[' || v || ']' from t"), "[ab c]");
        EXPECT_EQ(s->exec("insert into t (v) values (:X0)", {"abcde"}), -1);
        EXPECT_EQ(s->errorCode(), 12899);
        ASSERT_EQ(s->exec("delete from t"), 0);
    }
}

// This test calls the OCI directly and binds 40 rows in one execute. Only row 36 puts a
// non-number, "abc", into number column c.
TEST_F(ValuesTest, ArrayInsertRefusesANumberAtItsRow) {
    ASSERT_EQ(s->exec("create table t (a number(5), b varchar2(10), c number)"), 0);
    const int rows = 40;
    // Each column buffer is a fixed stride per row: 8, 11 and 8 bytes. Each text is
    // NUL-terminated, and the longest text, "39", needs 3 bytes.
    std::vector<char> a(rows * 8), b(rows * 11), c(rows * 8);
    for (int i = 0; i < rows; ++i) {
        std::string va = std::to_string(i), vc = i == 36 ? "abc" : std::to_string(i);
        std::memcpy(&a[size_t(i) * 8], va.c_str(), va.size() + 1);
        std::memcpy(&b[size_t(i) * 11], va.c_str(), va.size() + 1);
        std::memcpy(&c[size_t(i) * 8], vc.c_str(), vc.size() + 1);
    }
    OCIStmt* st = nullptr;
    api.OCIHandleAlloc(s->env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
    std::string sql = "insert into \"SYSTEM\".\"T\" (\"A\", \"B\", \"C\") \nvalues (:X0, \n:X1, \n:X2)";
    api.OCIStmtPrepare(st, s->err, reinterpret_cast<const OraText*>(sql.data()), ub4(sql.size()), 1, 0);
    OCIBind* bh[3] = {};
    char* bufs[3] = {a.data(), b.data(), c.data()};
    sb4 sizes[3] = {8, 11, 8};
    for (int k = 0; k < 3; ++k) {
        std::string name = ":X" + std::to_string(k);
        // The value size equals the stride, so row k is read at bufs[k] + k * size. With no length
        // or indicator arrays, each row's text ends at its NUL because the type is SQLT_STR.
        api.OCIBindByName(st, &bh[k], s->err, reinterpret_cast<const OraText*>(name.data()), sb4(name.size()),
                          bufs[k], sizes[k], SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, 0);
    }
    // Passing rows as the iteration count runs all 40 rows in one call. The failed row makes the
    // whole call return -1.
    EXPECT_EQ(api.OCIStmtExecute(s->svc, st, s->err, rows, 0, nullptr, nullptr, 0), -1);
    EXPECT_EQ(s->errorCode(), 1722);
    ub4 count = 0;
    ub2 offset = 0;
    // The row count is the number of rows done before the failure: rows 0 to 35, so 36. The error
    // offset is a byte position in sql.
    api.OCIAttrGet(st, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_ROW_COUNT, s->err);
    api.OCIAttrGet(st, OCI_HTYPE_STMT, &offset, nullptr, OCI_ATTR_PARSE_ERROR_OFFSET, s->err);
    EXPECT_EQ(count, 36u);
    int line = 1;
    // Counting the newlines before the offset turns it into a line number: three newlines come
    // before :X2, so the line is 4.
    for (ub2 k = 0; k < offset; ++k) line += sql[k] == '\n';
    EXPECT_EQ(line, 4);
    api.OCIHandleFree(st, OCI_HTYPE_STMT);
}

// The session starts with a date format that prints a two-digit year, "24-04-01". Changing
// NLS_DATE_FORMAT changes both how dates print and how text such as '2024/05/06' is read into a
// date column.
TEST_F(ValuesTest, SessionNlsFormats) {
    ASSERT_EQ(s->exec("create table t (d date)"), 0);
    ASSERT_EQ(s->exec("insert into t values (:X0)", {"2024-04-01 10:20:30"}), 0) << s->errorText();
    EXPECT_EQ(s->value("select d from t"), "24-04-01") << "JAPAN's default format";
    ASSERT_EQ(s->exec("alter session set NLS_DATE_FORMAT = 'YYYY/MM/DD'"), 0) << s->errorText();
    EXPECT_EQ(s->value("select d from t"), "2024/04/01");
    EXPECT_EQ(s->value("select value from nls_session_parameters \nwhere parameter = 'NLS_DATE_FORMAT'"),
              "YYYY/MM/DD");
    ASSERT_EQ(s->exec("insert into t values ('2024/05/06')"), 0) << s->errorText();
    // 2024-05-06 is a Monday, so DY prints it in the session's Japanese date language as 月. The
    // date part of the max value comes from the row inserted under YYYY/MM/DD, with no time, which
    // gives 00:00:00.
    EXPECT_EQ(s->value("select to_char(max(d), 'YYYY-MM-DD HH24:MI:SS DY') from t"),
              "2024-05-06 00:00:00 月");
    // Each bad setting is refused with its own code: an invalid format element, an offset of more
    // than 24 hours, a region name as time zone, an unknown date language, and an unknown
    // parameter.
    EXPECT_EQ(s->exec("alter session set NLS_DATE_FORMAT = 'YYYY/QQ'"), -1);
    EXPECT_EQ(s->errorCode(), 1821);
    EXPECT_EQ(s->exec("alter session set TIME_ZONE = '+25:00'"), -1);
    EXPECT_EQ(s->errorCode(), 1874);
    EXPECT_EQ(s->exec("alter session set TIME_ZONE = 'Asia/Tokyo'"), -1);
    EXPECT_EQ(s->errorCode(), 1882);
    EXPECT_EQ(s->exec("alter session set NLS_DATE_LANGUAGE = 'KLINGON'"), -1);
    EXPECT_EQ(s->errorCode(), 12705);
    EXPECT_EQ(s->exec("alter session set NO_SUCH_THING = 'x'"), -1);
    EXPECT_EQ(s->errorCode(), 2248);
    // The ctl command sets the clock that sysdate reads, and the reply must be "ok". The format
    // string reaches to_char as a bind.
    ASSERT_EQ(api.ctl("clock 2024-04-01 09:30:00"), "ok");
    std::vector<Row> rows;
    ASSERT_EQ(s->query("select to_char(sysdate, :X0) from dual \n", rows, {"YYYY-MM-DD"}), 0)
        << s->errorText();
    EXPECT_EQ(*rows[0][0], "2024-04-01");
    // to_date results print in the session date format. Timestamps print with nine fractional
    // digits and keep the two-digit year.
    EXPECT_EQ(s->value("select to_date('06.05.2024', 'DD.MM.YYYY') from dual"), "2024/05/06");
    EXPECT_EQ(
        s->value("select to_timestamp('2024-04-01 10:20:30.5', 'YYYY-MM-DD HH24:MI:SS.FF') x from dual"),
        "24-04-01 10:20:30.500000000");
    ASSERT_EQ(s->exec("create table ts (a timestamp(3), b timestamp(6) with time zone)"), 0)
        << s->errorText();
    ASSERT_EQ(s->exec("insert into ts values ('2024-04-01 10:20:30.123456', '2024-04-01 10:20:30.5 +09:00')"),
              0);
    // timestamp(3) keeps three fractional digits and timestamp(6) keeps six, and the time zone
    // value prints its offset.
    EXPECT_EQ(s->value("select a from ts"), "24-04-01 10:20:30.123");
    EXPECT_EQ(s->value("select b from ts"), "24-04-01 10:20:30.500000 +09:00");
    // Under AMERICAN, MON prints APR and the AM marker prints in English.
    ASSERT_EQ(s->exec("alter session set NLS_DATE_LANGUAGE = 'AMERICAN'"), 0);
    EXPECT_EQ(s->value("select to_char(sysdate, 'DD-MON-YYYY HH:MI AM') from dual"), "01-APR-2024 09:30 AM");
}

// Rows that come through INSERT ... SELECT get the same conversions and checks as bound values.
// '12.34' becomes 12.3 in number(3,1), and 'x' is padded to four characters in char(4).
TEST_F(ValuesTest, InsertSelectChecksEveryRow) {
    ASSERT_EQ(s->exec("create table src (a varchar2(20), b varchar2(20), c varchar2(20))"), 0);
    ASSERT_EQ(s->exec("create table dst (a varchar2(3) not null, b number(3,1), c char(4))"), 0);
    ASSERT_EQ(s->exec("insert into src values ('ab', '12.34', 'x')"), 0);
    ASSERT_EQ(s->exec("insert into dst select a, b, c from src"), 0) << s->errorText();
    EXPECT_EQ(s->value("select b || '[' || c || ']' from dst"), "12.3[x   ]") << "converted and padded";
    // A column list in another order and a parenthesised subquery are both accepted. Column b is
    // left out, so it is NULL in the second row.
    ASSERT_EQ(s->exec("insert into dst (c, a) (select c, a from src)"), 0) << s->errorText();
    EXPECT_EQ(s->value("select count(*) from dst where b is null"), "1");

    // Now src has a second row, 'abcd', which is four bytes against varchar2(3). The statement
    // fails and its first, valid row is undone as well, so dst still holds two rows.
    ASSERT_EQ(s->exec("insert into src values ('abcd', '1', 'x')"), 0);
    EXPECT_EQ(s->exec("insert into dst select a, b, c from src"), -1);
    EXPECT_EQ(s->errorCode(), 12899);
    EXPECT_NE(s->errorText().find("\"SYSTEM\".\"DST\".\"A\" (actual: 4, maximum: 3)"), std::string::npos)
        << s->errorText();
    EXPECT_EQ(s->value("select count(*) from dst"), "2") << "the statement undone";
    ASSERT_EQ(s->exec("delete from src where a = 'abcd'"), 0);

    // A NULL for the not-null column a is refused. Next, b = 999 needs three digits before the
    // point where number(3,1) allows two, and 'x1' is not a number.
    ASSERT_EQ(s->exec("insert into src values (null, '1', 'x')"), 0);
    EXPECT_EQ(s->exec("insert into dst select * from src"), -1);
    EXPECT_EQ(s->errorCode(), 1400);
    ASSERT_EQ(s->exec("update src set a = 'q', b = '999'"), 0);
    EXPECT_EQ(s->exec("insert into dst select * from src"), -1);
    EXPECT_EQ(s->errorCode(), 1438);
    ASSERT_EQ(s->exec("update src set b = 'x1'"), 0);
    EXPECT_EQ(s->exec("insert into dst select * from src"), -1);
    EXPECT_EQ(s->errorCode(), 1722);
    ASSERT_EQ(s->exec("create table dd (d date)"), 0);
    ASSERT_EQ(s->exec("alter session set NLS_DATE_FORMAT = 'YYYY-MM-DD'"), 0);
    // The leading 'x' does not match the format. In the second case the format has the quoted
    // literal "D", and the text puts 'E' where that literal goes, so the two refusals have
    // different codes.
    EXPECT_EQ(s->exec("insert into dd select 'x2024-01-01' from dual"), -1);
    EXPECT_EQ(s->errorCode(), 1858) << s->errorText();
    ASSERT_EQ(s->exec("alter session set NLS_DATE_FORMAT = '\"D\"YYYY-MM-DD'"), 0);
    EXPECT_EQ(s->exec("insert into dd select 'E2024-01-01' from dual"), -1);
    EXPECT_EQ(s->errorCode(), 1861) << s->errorText();
    ASSERT_EQ(s->exec("alter session set NLS_DATE_FORMAT = 'YYYY-MM-DD'"), 0);
    EXPECT_EQ(s->exec("insert into dd select '2024-01-02' from dual"), 0) << s->errorText();
    EXPECT_EQ(s->value("select d from dd"), "2024-01-02");

    // Two values for three target columns, and two values for one listed column, are refused with
    // different codes.
    EXPECT_EQ(s->exec("insert into dst select a, b from src"), -1);
    EXPECT_EQ(s->errorCode(), 947);
    EXPECT_EQ(s->exec("insert into dst (a) select a, b from src"), -1);
    EXPECT_EQ(s->errorCode(), 913);
}

// 'x', 2024-01-15 and 2 give "x-2", due 2024-02-14 (15 January plus 30 days) and half .5. The
// all-NULL row gets "-none" and a NULL due date. With nulls last it is the second row.
TEST_F(ValuesTest, VirtualColumnsUseOracleExpressions) {
    ASSERT_EQ(s->exec("create table v (a varchar2(10), d date, n number, "
                      "label varchar2(30) generated always as (a || '-' || nvl(to_char(n), 'none')) virtual, "
                      "due date as (d + 30), half number as (n / 4))"),
              0)
        << s->errorText();
    ASSERT_EQ(s->exec("alter session set NLS_DATE_FORMAT = 'YYYY-MM-DD'"), 0);
    ASSERT_EQ(s->exec("insert into v (a, d, n) values ('x', '2024-01-15', 2)"), 0) << s->errorText();
    ASSERT_EQ(s->exec("insert into v (a, d, n) values (null, null, null)"), 0) << s->errorText();
    std::vector<Row> rows;
    ASSERT_EQ(s->query("select label, due, half from v order by a nulls last", rows), 0) << s->errorText();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(*rows[0][0], "x-2") << "|| and NVL as Oracle evaluates them";
    EXPECT_EQ(*rows[0][1], "2024-02-14");
    EXPECT_EQ(*rows[0][2], ".5");
    EXPECT_EQ(*rows[1][0], "-none") << "NULL concatenates as empty text";
    EXPECT_FALSE(rows[1][1]);
    EXPECT_EQ(
        s->value("select virtual_column from all_tab_cols where table_name = 'V' and column_name = 'DUE'"),
        "YES");
}

// Only id is given, so every other column takes its expression default. n is (2 + 3) * 2 = 10, s
// is nvl(null, 'z') = 'z', and e's '' default becomes NULL.
TEST_F(ValuesTest, DefaultsUseOracleExpressions) {
    ASSERT_EQ(s->exec("create table df (id number primary key, d date default sysdate not null, "
                      "t varchar2(20) default 'x' || 'y', u varchar2(30) default user null, "
                      "e varchar2(5) default '', n number default (2 + 3) * 2, "
                      "s varchar2(20) default nvl(null, 'z') check (s is not null))"),
              0)
        << s->errorText();
    ASSERT_EQ(s->exec("alter session set NLS_DATE_FORMAT = 'YYYY-MM-DD'"), 0);
    ASSERT_EQ(s->exec("insert into df (id) values (1)"), 0) << s->errorText();
    std::vector<Row> rows;
    ASSERT_EQ(s->query("select d, t, u, e, n, s, to_char(sysdate, 'YYYY-MM-DD'), user from df", rows), 0)
        << s->errorText();
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(rows[0][0]);
    // The same query reads sysdate, so d must print exactly as to_char(sysdate) does under the
    // session format.
    EXPECT_EQ(*rows[0][0], *rows[0][6]) << "a date in the session's format";
    EXPECT_EQ(*rows[0][1], "xy");
    EXPECT_EQ(*rows[0][2], *rows[0][7]);
    EXPECT_FALSE(rows[0][3]) << "empty text is NULL";
    EXPECT_EQ(*rows[0][4], "10");
    EXPECT_EQ(*rows[0][5], "z");
    EXPECT_EQ(s->value("select count(*) from df where d > sysdate - 1"), "1");
    // An explicit NULL is not replaced by the default, so the check on s refuses it.
    EXPECT_EQ(s->exec("insert into df (id, s) values (2, null)"), -1) << "the check after the default stays";
    // The dictionary shows each default as written.
    std::vector<Row> defaults;
    ASSERT_EQ(
        s->query("select column_name, data_default from all_tab_columns where table_name = 'DF' order by "
                 "column_id",
                 defaults),
        0);
    // Column id has no default and shows as "<NULL>". The others must match the text as written,
    // spacing included.
    std::vector<std::string> texts;
    for (auto& r : defaults) texts.push_back(r[1] ? *r[1] : "<NULL>");
    EXPECT_EQ(texts, (std::vector<std::string>{"<NULL>", "sysdate", "'x' || 'y'", "user", "''", "(2 + 3) * 2",
                                               "nvl(null, 'z')"}));
    // The new column w takes 7 * 6 = 42 in the existing row and in the row inserted next. Both
    // rows share g = 'abc', so the single group gives "84abc".
    ASSERT_EQ(s->exec("alter table df add (w number default 7 * 6, g varchar2(9) default 'abc')"), 0)
        << s->errorText();
    EXPECT_EQ(s->value("select data_default from all_tab_cols where table_name = 'DF' and column_name = 'W'"),
              "7 * 6");
    // An expression default fills the rows already there and the rows to come.
    ASSERT_EQ(s->exec("insert into df (id) values (2)"), 0) << s->errorText();
    EXPECT_EQ(s->value("select sum(w) || g from df group by g"), "84abc");
    // A not-null column with a sysdate default, added to a table that has two rows, fills both of
    // them.
    ASSERT_EQ(s->exec("alter table df add (z date default sysdate not null)"), 0) << s->errorText();
    EXPECT_EQ(s->value("select count(*) from df where z > sysdate - 1"), "2");
    // After a drop, recreating the table with the same name shows no defaults from the old
    // columns.
    ASSERT_EQ(s->exec("drop table df"), 0);
    ASSERT_EQ(s->exec("create table df (id number, d date)"), 0);
    EXPECT_EQ(s->value("select count(data_default) from all_tab_columns where table_name = 'DF'"), "0")
        << "nothing left of the dropped table";
}

// Virtual columns with no declared type take their type and length from the expression. a || b is
// 10 + 4 = 14 bytes, upper(a) keeps 10, a date plus a number stays a date, and the literal 'abc'
// is 3 bytes.
TEST_F(ValuesTest, VirtualColumnsWithoutATypeDescribeByTheirExpression) {
    ASSERT_EQ(s->exec("create table vt (a varchar2(10), b char(4), n number(5), d date, "
                      "ab as (a || b), up as (upper(a)), len as (length(a)), tw as (n * 2), due as (d + 1), "
                      "days as (d - d), lit as ('abc'), same as (n), odd as (case when n > 0 then n end))"),
              0)
        << s->errorText();
    std::vector<Row> rows;
    ASSERT_EQ(s->query("select column_name, data_type, data_length, data_default, virtual_column from "
                       "all_tab_cols where table_name = 'VT' and column_id > 4 order by column_id",
                       rows),
              0);
    std::vector<std::string> got;
    // A missing type or length prints "?", so it shows up in the list comparison. column_id > 4
    // skips the four stored columns.
    for (auto& r : rows) got.push_back(*r[0] + " " + (r[1] ? *r[1] : "?") + " " + (r[2] ? *r[2] : "?"));
    EXPECT_EQ(got, (std::vector<std::string>{"AB VARCHAR2 14", "UP VARCHAR2 10", "LEN NUMBER 22",
                                             "TW NUMBER 22", "DUE DATE 7", "DAYS NUMBER 22", "LIT VARCHAR2 3",
                                             "SAME NUMBER 22", "ODD VARCHAR2 4000"}));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(*rows[0][3], "a || b") << "the expression as written";
    EXPECT_EQ(*rows[0][4], "YES");
    // b is char(4), so 'y' is stored as "y   ". a || b therefore reads "xy   ", and n * 2 with n =
    // 3 reads "6".
    ASSERT_EQ(s->exec("insert into vt (a, b, n, d) values ('x', 'y', 3, '2024-01-01')"), 0) << s->errorText();
    ASSERT_EQ(s->query("select ab, up, len, tw from vt", rows), 0) << s->errorText();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(*rows[0][0], "xy   ");
    EXPECT_EQ(*rows[0][1], "X");
    EXPECT_EQ(*rows[0][2], "1");
    EXPECT_EQ(*rows[0][3], "6");
}

namespace {

// Binds values as doubles (SQLT_FLT) into "insert into t (id, x) values (:X0, :X1)", one row each,
// ids 0, 1, ...; every row must pass.
void insertDoubles(Session8& s, const std::vector<double>& values) {
    // Both bound arrays hold one element per row, and the execute runs values.size() iterations in
    // one call. ids are SQLT_INT sb4 values, and xs is a mutable copy of the doubles for the
    // SQLT_FLT bind. A failed ASSERT here returns only from this helper, not from the test that
    // called it.
    Api& api = s.api_;
    OCIStmt* st = nullptr;
    ASSERT_EQ(api.OCIHandleAlloc(s.env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr), 0);
    const std::string sql = "insert into t (id, x) values (:X0, :X1)";
    ASSERT_EQ(api.OCIStmtPrepare(st, s.err, reinterpret_cast<const OraText*>(sql.data()), ub4(sql.size()),
                                 OCI_NTV_SYNTAX, 0),
              0);
    std::vector<sb4> ids(values.size());
    for (size_t k = 0; k < ids.size(); ++k) ids[k] = sb4(k);
    std::vector<double> xs = values;
    OCIBind* b0 = nullptr;
    OCIBind* b1 = nullptr;
    ASSERT_EQ(api.OCIBindByName(st, &b0, s.err, reinterpret_cast<const OraText*>(":X0"), 3, ids.data(),
                                sizeof(sb4), SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, 0),
              0);
    ASSERT_EQ(api.OCIBindByName(st, &b1, s.err, reinterpret_cast<const OraText*>(":X1"), 3, xs.data(),
                                sizeof(double), SQLT_FLT, nullptr, nullptr, nullptr, 0, nullptr, 0),
              0);
    ASSERT_EQ(api.OCIStmtExecute(s.svc, st, s.err, ub4(values.size()), 0, nullptr, nullptr, 0), 0)
        << s.errorText();
    api.OCIHandleFree(st, OCI_HTYPE_STMT);
}

// The significant digits of a number's text.
size_t significantDigits(const std::string& s) {
    // Digits before any exponent are collected, then leading and trailing zeros are stripped.
    // "-.000120" gives "000120", so first is 3, the last non-zero is at 4, and the count is 2.
    // Text with no non-zero digit counts 0.
    std::string digits;
    for (char c : s) {
        if (c == 'e' || c == 'E') break;
        if (c >= '0' && c <= '9') digits += c;
    }
    size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? 0 : digits.find_last_not_of('0') - first + 1;
}

} // namespace

// Every double a NUMBER or BINARY_DOUBLE column keeps is fetched as text that
// strtod reads back as that double, in as many significant digits as the
// shortest text that does (std::to_chars), or as the integer of 64 bits a
// NUMBER keeps exactly: random values of every magnitude,
// and each power of ten with its neighbours one unit in the last place below
// and above (999999999.999999 read back as 1000000000 once).
TEST_F(ValuesTest, NumberTextReadsBackAsTheNumber) {
    // For each power of ten from 1e-129 to 1e125, this adds the power and its neighbours one step
    // toward zero and one step away, each with both signs: 255 × 6 = 1530 values. stod reads the
    // double nearest to each decimal power.
    std::vector<double> values;
    for (int k = -129; k <= 125; ++k) {
        const double p = std::stod("1e" + std::to_string(k));
        for (double v : {p, std::nextafter(p, 0.0), std::nextafter(p, 1e300)}) {
            values.push_back(v);
            values.push_back(-v);
        }
    }
    // These near-all-nines values and thirds sit where printing can round up to a new power of ten
    // or needs the full 15 or more digits.
    for (double v : {999999.999999999, 999999999.999999, 9999999999.99999, 99999999999999.9,
                     0.999999999999999, 123456789.123456, 1.0 / 3, 2.0 / 3})
        values.push_back(v);
    // The fixed seed keeps the values the same on every run. Mantissas lie in [1, 10) and
    // exponents in -125..124. A value is kept only when its magnitude is inside the filter bounds,
    // until there are 4000 values.
    std::mt19937_64 rng(59);
    while (values.size() < 4000) {
        // Any digits at any magnitude the columns keep.
        const double mantissa = std::uniform_real_distribution<double>(1, 10)(rng);
        const double v = mantissa * std::pow(10.0, int(rng() % 250) - 125);
        if (std::fabs(v) < 1e126 && std::fabs(v) > 1e-129) values.push_back(rng() % 2 ? v : -v);
    }
    // Both column types get the same values. Each pass drops its table so that the next pass can
    // create it again.
    for (const char* type : {"number", "binary_double"}) {
        SCOPED_TRACE(type);
        ASSERT_EQ(s->exec(std::string("create table t (id number, x ") + type + ")"), 0) << s->errorText();
        insertDoubles(*s, values);
        std::vector<Row> rows;
        ASSERT_EQ(s->query("select x from t order by id", rows), 0) << s->errorText();
        ASSERT_EQ(rows.size(), values.size());
        int wrong = 0;
        for (size_t k = 0; k < values.size() && wrong < 10; ++k) {
            ASSERT_TRUE(rows[k][0]);
            const std::string& text = *rows[k][0];
            char shortest[40];
            // to_chars in scientific form with no precision gives the shortest text that reads
            // back as the same double; for example, 0.1 gives "1e-01", which has one significant
            // digit. The fetched text must have that many digits.
            const std::string reference(
                shortest,
                std::to_chars(shortest, shortest + 40, values[k], std::chars_format::scientific).ptr);
            char* end = nullptr;
            const double back = std::strtod(text.c_str(), &end);
            // A NUMBER keeps a whole number of 64 bits as that integer, exactly.
            const bool integer = text.find('.') == std::string::npos && std::fabs(values[k]) < 9.2e18;
            // A row fails when its text reads back as a different double, has characters left
            // after the number, or has the wrong digit count. Reporting stops after 10 failures.
            if (back != values[k] || *end ||
                (significantDigits(text) != significantDigits(reference) && !integer)) {
                ADD_FAILURE() << reference << " fetched as " << text;
                ++wrong;
            }
        }
        ASSERT_EQ(s->exec("drop table t"), 0);
    }
}

// A decimal text of at most 15 significant digits is kept as the double
// nearest to it, the one strtod reads from the same text: random digits with
// the point anywhere, leading and trailing zeros, a sign, and integers of up
// to 19 digits; fetched, the text reads back as that double.
TEST_F(ValuesTest, DecimalTextsKeepTheDoubleNearestThem) {
    ASSERT_EQ(s->exec("create table t (id number, x number)"), 0);
    // The fixed texts cover a signed zero, a leading '+', a trailing point, 2^53 + 1 (which has no
    // exact double), and integers of 18 and 19 digits.
    std::vector<std::string> texts = {"0.1",
                                      "-0.0",
                                      "+.5",
                                      "1.",
                                      "0.3",
                                      "9007199254740993",
                                      "900719925474.099",
                                      "123456789012345000",
                                      "-999999999999999",
                                      "1234567890123450000",
                                      "0.000000000000000000001",
                                      "12345678901234.5000"};
    std::mt19937_64 rng(67);
    while (texts.size() < 1500) {
        std::string digits;
        // Each random text has 1 to 15 significant digits starting with a non-zero digit, and 0 to
        // 3 zeros on each side. The point goes anywhere from before the first digit to after the
        // last; at the very end it is written only half the time. Two texts in three have no sign.
        // For example, the digits "0012300" with the point at 3 give "001.2300".
        const int significant = 1 + int(rng() % 15);
        digits += char('1' + rng() % 9);
        for (int k = 1; k < significant; ++k) digits += char('0' + rng() % 10);
        digits = std::string(rng() % 4, '0') + digits + std::string(rng() % 4, '0');
        const size_t point = rng() % (digits.size() + 1);
        std::string text = rng() % 3 ? "" : rng() % 2 ? "-" : "+";
        text += digits.substr(0, point);
        if (point < digits.size() || rng() % 2) text += "." + digits.substr(point);
        texts.push_back(text);
    }
    for (size_t k = 0; k < texts.size(); ++k)
        ASSERT_EQ(s->exec("insert into t (id, x) values (:X0, :X1)", {std::to_string(k), texts[k]}), 0)
            << texts[k] << ": " << s->errorText();
    std::vector<Row> rows;
    ASSERT_EQ(s->query("select x from t order by id", rows), 0) << s->errorText();
    ASSERT_EQ(rows.size(), texts.size());
    int wrong = 0;
    for (size_t k = 0; k < texts.size() && wrong < 10; ++k) {
        ASSERT_TRUE(rows[k][0]);
        // Both sides go through strtod, so "-0.0" read back as "0" still matches, because -0.0 ==
        // 0.0.
        const double want = std::strtod(texts[k].c_str(), nullptr);
        const double got = std::strtod(rows[k][0]->c_str(), nullptr);
        if (got != want) {
            ADD_FAILURE() << texts[k] << " kept as " << *rows[k][0];
            ++wrong;
        }
    }
}

// BINARY_DOUBLE and BINARY_FLOAT take numbers only, each kept as the number it
// reads as; text that is no number is 1722 and a number past the type's range
// 1426, as NUMBER refuses them.
TEST_F(ValuesTest, BinaryNumbersTakeNumbersOnly) {
    ASSERT_EQ(s->exec("create table t (n number, f float, bd binary_double, bf binary_float)"), 0);
    // number and binaryDouble/binaryFloat hold the refusal code for each column kind, or 0 when
    // the text is taken. shown and shownFloat are the texts expected from bd and bf.
    struct Case {
        const char* text;
        int number, binaryDouble, binaryFloat; // the error, or 0
        const char* shown;                     // BINARY_DOUBLE's text when taken
        const char* shownFloat;
    };
    const Case cases[] = {
        {"abc", 1722, 1722, 1722, nullptr, nullptr},
        {"12x", 1722, 1722, 1722, nullptr, nullptr},
        {"1,5", 1722, 1722, 1722, nullptr, nullptr},
        {"1.5.", 1722, 1722, 1722, nullptr, nullptr},
        {"e5", 1722, 1722, 1722, nullptr, nullptr},
        {"1e", 1722, 1722, 1722, nullptr, nullptr},
        {"- 1", 1722, 1722, 1722, nullptr, nullptr},
        {"Inf", 1722, 1722, 1722, nullptr, nullptr},
        {"nan", 1722, 1722, 1722, nullptr, nullptr},
        {"0x10", 1722, 1722, 1722, nullptr, nullptr},
        {"1e400", 1426, 1426, 1426, nullptr, nullptr},
        {"-1e309", 1426, 1426, 1426, nullptr, nullptr},
        {"1e39", 0, 0, 1426, "1000000000000000000000000000000000000000", nullptr},
        {" 1.5 ", 0, 0, 0, "1.5", "1.5"},
        {"0.1", 0, 0, 0, ".1", ".1"},
        {"-2.5e-3", 0, 0, 0, "-.0025", "-.0025"},
        {"999999999.999999", 0, 0, 0, "999999999.999999", "1000000000"},
        {"+7", 0, 0, 0, "7", "7"},
        {"1e-400", 0, 0, 0, "0", "0"},
        {"0.30000000000000004", 1426, 0, 0, ".30000000000000004", ".3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Column f is checked against the NUMBER code, as n is.
        const std::pair<const char*, int> columns[] = {
            {"n", c.number}, {"f", c.number}, {"bd", c.binaryDouble}, {"bf", c.binaryFloat}};
        for (auto& [column, code] : columns) {
            SCOPED_TRACE(column);
            ASSERT_EQ(s->exec("delete from t"), 0);
            const std::string insert = std::string("insert into t (") + column + ") values (:X0)";
            EXPECT_EQ(s->exec(insert, {c.text}), code ? -1 : 0) << s->errorText();
            // After a refusal the table must still be empty. An UPDATE of an existing row holding
            // 1 must then fail with the same code and leave the 1 in place.
            if (code) {
                EXPECT_EQ(s->errorCode(), code);
                EXPECT_EQ(s->value(std::string("select count(*) from t")), "0");
                // The same by an UPDATE of a row that is there.
                ASSERT_EQ(s->exec(std::string("insert into t (") + column + ") values (1)"), 0);
                EXPECT_EQ(s->exec(std::string("update t set ") + column + " = :X0", {c.text}), -1);
                EXPECT_EQ(s->errorCode(), code);
                EXPECT_EQ(s->value(std::string("select ") + column + " from t"), "1");
                continue;
            }
            // Only bd and bf have their text checked. For every column, writing back the shown
            // text must read back unchanged. For example, binary_float's "1000000000" for
            // 999999999.999999 must stay the same.
            const std::string shown = s->value(std::string("select ") + column + " from t");
            if (std::string(column) == "bd") {
                EXPECT_EQ(shown, c.shown);
            }
            if (std::string(column) == "bf") {
                EXPECT_EQ(shown, c.shownFloat);
            }
            // What is shown writes back as the same value.
            ASSERT_EQ(s->exec(std::string("update t set ") + column + " = :X0", {shown}), 0)
                << s->errorText();
            EXPECT_EQ(s->value(std::string("select ") + column + " from t"), shown);
        }
    }
}
