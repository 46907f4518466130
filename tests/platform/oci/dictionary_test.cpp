// Dictionary views on a small fixture, and stored units.
#include "oci_fixture.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "platform/oci/testing/sqlite_file.h"

using namespace ocitest;

namespace {

// Column-list query that reads char_used, so it fails once that column is hidden. Its decode picks
// the length to show per type: for NUMBER, the precision plus ",scale" unless the scale is 0 or
// null; for character types, char_length when char_used is C and data_length otherwise; NULL for
// DATE, LOBs and similar types; data_length for anything else.
const char* kNewestColumns =
    "select a.column_id, a.column_name, \n\tdecode(a.data_type_mod, NULL, NULL, a.data_type_mod ||  ' ') || "
    "a.data_type as data_type, \ndecode(a.data_type_owner, NULL, \tdecode(a.data_type,  \n\t\t'NUMBER', "
    "a.data_precision || decode(a.data_scale, 0, NULL, NULL, NULL, ',' || a.data_scale), \n\t\t'FLOAT', "
    "a.data_precision, \n\t\t'BINARY_FLOAT', NULL, \n\t\t'BINARY_DOUBLE', NULL, \n\t\t'NVARCHAR2', "
    "decode(a.char_used, 'C', a.char_length, a.data_length), \n\t\t'NCHAR', decode(a.char_used, 'C', "
    "a.char_length, a.data_length), \n\t\t'VARCHAR2', decode(a.char_used, 'C', a.char_length, "
    "a.data_length), "
    "\n\t\t'CHAR', decode(a.char_used, 'C', a.char_length, a.data_length), \n\t\t'DATE', NULL, "
    "\n\t\t'ROWID', "
    "NULL, \n\t\t'LONG', NULL, \n\t\t'LONG RAW', NULL, \n\t\t'INTERVAL YEAR(2) TO MONTH', NULL, "
    "\n\t\t'INTERVAL "
    "DAY(2) TO SECOND(6)', NULL, \n\t\t'BLOB', NULL, \n\t\t'CLOB', NULL, \n\t\t'NCLOB', NULL, \n\t\t'BFILE', "
    "NULL, \n\t\ta.data_length), NULL) data_length, a.char_used, \n\ta.nullable, a.data_default, b.comments  "
    "\nfrom all_tab_columns a, all_col_comments b \nwhere a.table_name = b.table_name \nand a.column_name = "
    "b.column_name \nand a.owner = b.owner \nand a.owner = :X0 \nand a.table_name = :X1 \norder by "
    "a.column_id";

// Older form of the column list. It has no char_used and takes NVARCHAR2 and NCHAR lengths from
// char_col_decl_length, so it still runs after CHAR_USED is hidden.
const char* kMiddleColumns =
    "select a.column_id, a.column_name, \n\tdecode(a.data_type_mod, NULL, NULL, a.data_type_mod ||  ' ') || "
    "a.data_type as data_type, \ndecode(a.data_type_owner, NULL, \tdecode(a.data_type,  \n\t\t'NUMBER', "
    "a.data_precision || decode(a.data_scale, 0, NULL, NULL, NULL, ',' || a.data_scale), \n\t\t'FLOAT', "
    "a.data_precision, \n\t\t'NVARCHAR2', a.char_col_decl_length, \n\t\t'NCHAR', a.char_col_decl_length, "
    "\n\t\t'DATE', NULL, \n\t\t'ROWID', NULL, \n\t\t'LONG', NULL, \n\t\t'BLOB', NULL, \n\t\t'CLOB', NULL, "
    "\n\t\t'NCLOB', NULL, \n\t\t'BFILE', NULL, \n\t\ta.data_length), NULL) data_length, \n\ta.nullable, "
    "a.data_default, b.comments \nfrom all_tab_columns a, all_col_comments b \nwhere a.table_name = "
    "b.table_name \nand a.column_name = b.column_name \nand a.owner = b.owner \nand a.owner = :X0 \nand "
    "a.table_name = :X1 \norder by a.column_id";

// Gives each test a logged-on SYSTEM session s with a small schema: zeta with a one-column key,
// index-organised alpha with a two-column key, comments, view zeta_v with the expression column
// twice, and synonym al.
class DictionaryTest : public SystemSessionTest {
protected:
    void SetUp() override {
        SystemSessionTest::SetUp();
        // If the base SetUp failed, s is not usable, so nothing is created.
        if (HasFatalFailure()) return;
        // The ASSERT stops SetUp at the first failing statement and prints it with the session's
        // error text.
        for (const char* sql :
             {"create table zeta (id number(10,2) primary key, price number, name varchar2(10 char), born "
              "date, "
              "stamp timestamp(6))",
              "create table alpha (k1 number(4), k2 varchar2(5), v varchar2(20), primary key (k1, k2)) "
              "organization "
              "index",
              "comment on table zeta is 'the zeta table'", "comment on column zeta.name is 'a name'",
              "create view zeta_v as select id, name, price * 2 as twice from zeta",
              "create synonym al for alpha"})
            ASSERT_EQ(s->exec(sql), 0) << sql << ": " << s->errorText();
    }
    // Returns column c of each row as text, with "<NULL>" for null. A failed query yields a single
    // "<ERR n>" entry instead, so errors compare like rows.
    std::vector<std::string> column(const std::string& sql, const std::vector<std::string>& binds = {},
                                    size_t c = 0) {
        std::vector<Row> rows;
        std::vector<std::string> out;
        if (s->query(sql, rows, binds) != 0) return {"<ERR " + std::to_string(s->errorCode()) + ">"};
        for (auto& r : rows) out.push_back(r[c] ? *r[c] : "<NULL>");
        return out;
    }
};

} // namespace

// Table lists, comments and column lengths on the fixture, then how the queries behave after
// api.ctl hides a column or a whole view.
TEST_F(DictionaryTest, ListsAndColumns) {
    EXPECT_EQ(
        column("select a.table_name, a.tablespace_name, 0 as mview_flg \nfrom all_tables a \nwhere a.owner = "
               ":X0 \norder by table_name",
               {"SYSTEM"}),
        (std::vector<std::string>{"ALPHA", "ZETA"}));
    // alpha was created with organization index, so iot_type reads IOT.
    EXPECT_EQ(column("select iot_type \nfrom all_tables t \nwhere t.owner = :X0 \nand t.table_name = :X1 \n",
                     {"SYSTEM", "ALPHA"}),
              (std::vector<std::string>{"IOT"}));
    // Column 1 is comments. The result is sorted because the query has no order by; ALPHA has no
    // comment, so its null reads "<NULL>" and sorts first.
    auto comments =
        column("select b.table_name, b.comments \nfrom all_tab_comments b \nwhere b.owner = :X0 \nand "
               "b.table_type = :X1 \n",
               {"SYSTEM", "TABLE"}, 1);
    std::sort(comments.begin(), comments.end());
    EXPECT_EQ(comments, (std::vector<std::string>{"<NULL>", "the zeta table"}));
    // Column 3 of kNewestColumns, traced per column of zeta: id number(10,2) gives "10,2"; price,
    // a plain number, has a null precision and gives null; name varchar2(10 char) has char_used C
    // and gives char_length 10; born, a DATE, gives NULL; stamp falls through to data_length, 11.
    EXPECT_EQ(column(kNewestColumns, {"SYSTEM", "ZETA"}, 3),
              (std::vector<std::string>{"10,2", "<NULL>", "10", "<NULL>", "11"}));
    // data_type_mod is null for every column, so data_type stands alone; TIMESTAMP(6) carries its
    // precision in the type name.
    EXPECT_EQ(column(kNewestColumns, {"SYSTEM", "ZETA"}, 2),
              (std::vector<std::string>{"NUMBER", "NUMBER", "VARCHAR2", "DATE", "TIMESTAMP(6)"}));
    // The hidden column is checked through a session logged on afterwards, later.
    ASSERT_EQ(api.ctl("hide ALL_TAB_COLUMNS.CHAR_USED"), "ok");
    Session8 later(api);
    ASSERT_EQ(later.logon("system", "manager"), 0);
    std::vector<Row> rows;
    // The newest query names char_used and fails with 904. The middle form, which omits it, still
    // returns all five columns.
    EXPECT_EQ(later.query(kNewestColumns, rows, {"SYSTEM", "ZETA"}), -1);
    EXPECT_EQ(later.errorCode(), 904);
    EXPECT_EQ(later.query(kMiddleColumns, rows, {"SYSTEM", "ZETA"}), 0) << later.errorText();
    EXPECT_EQ(rows.size(), 5u);
    // With all_mviews hidden, the materialised-view list fails with 942 instead of returning no
    // rows.
    ASSERT_EQ(api.ctl("hide ALL_MVIEWS"), "ok");
    EXPECT_EQ(
        later.query(
            "select b.mview_name table_name, 1 as mview_flg \nfrom all_mviews b \nwhere b.owner = :X0 \n",
            rows, {"SYSTEM"}),
        -1);
    EXPECT_EQ(later.errorCode(), 942);
}

// Synonym resolution, the composite key of the IOT, updatable columns of a view, and a synonym
// listed as an object.
TEST_F(DictionaryTest, KeysThroughSynonymsAndUpdatableColumns) {
    // Column 1 is table_name: al points at ALPHA.
    EXPECT_EQ(column("select table_owner, table_name \nfrom all_synonyms \nwhere owner = :X0 \nand "
                     "synonym_name = :X1 \n",
                     {"SYSTEM", "AL"}, 1),
              (std::vector<std::string>{"ALPHA"}));
    // alpha's primary key comes back as its two index columns, in key order.
    EXPECT_EQ(
        column("select i.column_name \nfrom all_ind_columns i, all_constraints c \nwhere c.owner = "
               "i.table_owner \nand c.table_name = i.table_name \nand c.constraint_name = i.index_name \nand "
               "c.owner = :X0 \nand c.table_name = :X1 \nand c.constraint_type = 'P' \n",
               {"SYSTEM", "ALPHA"}),
        (std::vector<std::string>{"K1", "K2"}));
    // Column 1 is updatable: ID and NAME map to zeta columns, while TWICE is price * 2 and reads
    // NO.
    EXPECT_EQ(
        column("select u.column_name, u.updatable, u.insertable, u.deletable \nfrom user_updatable_columns u "
               "\nwhere u.owner = :X0 \nand u.table_name = :X1 \n",
               {"SYSTEM", "ZETA_V"}, 1),
        (std::vector<std::string>{"YES", "YES", "NO"}));
    // al is listed in all_objects with object_type SYNONYM.
    EXPECT_EQ(
        column("select object_name, object_type, '' comments \nfrom all_objects \nwhere owner = :X0 \nand "
               "object_name = :X1 \norder by object_name",
               {"SYSTEM", "AL"}, 1),
        (std::vector<std::string>{"SYNONYM"}));
    // Selecting through the synonym reads alpha, which has no rows yet.
    EXPECT_EQ(s->value("select count(*) from al"), "0");
}

// A procedure that compiles with errors is still created and marked INVALID. It is reported as a
// warning both by the OCI8 exec and by the OCI7 cursor calls.
TEST_F(DictionaryTest, ProcedureWithErrorsWarnsInBothCallSets) {
    EXPECT_EQ(s->exec("create or replace procedure ok_proc is begin null; end ok_proc;"), 0)
        << s->errorText();
    // exec returns 1, not -1, for success with a warning; the error code set alongside is 24344.
    EXPECT_EQ(s->exec("create or replace procedure bad_proc is begin null;"), 1);
    EXPECT_EQ(s->errorCode(), 24344);
    EXPECT_EQ(s->value("select status from all_objects where object_name = 'BAD_PROC'"), "INVALID");
    // Turns the OCI8 service context into an OCI7 login data area, so the same session can run
    // OCI7 cursor calls.
    Lda_Def lda{};
    ASSERT_EQ(api.OCISvcCtxToLda(s->svc, s->err, &lda), 0);
    Cda_Def cda{};
    api.oopen(&cda, &lda, nullptr, -1, -1, nullptr, -1);
    // Length -1 passes the statement as a null-terminated string. The PL/SQL body is incomplete,
    // so compiling it produces errors.
    api.oparse(
        &cda,
        reinterpret_cast<OraText*>(const_cast<char*>("create procedure p7 is begin if 1 then null; end")), -1,
        1, 1);
    // oexec returns 0: the create succeeds, and the compile errors show only in the warning flags.
    EXPECT_EQ(api.oexec(&cda), 0);
    // Both the general warning bit and the PL/SQL compile bit must be set in cda.wrn.
    EXPECT_EQ(cda.wrn & (OCI7_WARN_ANY | OCI7_WARN_PLSQL_COMPILE), OCI7_WARN_ANY | OCI7_WARN_PLSQL_COMPILE);
    api.oclose(&cda);
}

// Stored source lines of a procedure, replacing and dropping it, and selecting from a procedure by
// name or through synonyms.
TEST_F(DictionaryTest, ProcedureSourceAndSynonymsOfProcedures) {
    // The trailing "/" line ends the unit and is not stored as a source line.
    ASSERT_EQ(s->exec("create or replace procedure src_proc is\nbegin\n  null;\nend src_proc;\n/\n"), 0)
        << s->errorText();
    std::vector<Row> rows;
    ASSERT_EQ(s->query("select line, text, type from all_source where name = 'SRC_PROC' order by line", rows),
              0)
        << s->errorText();
    // Four stored lines: each keeps its newline except the last, "end src_proc;", which is
    // numbered 4.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(*rows[0][1], "procedure src_proc is\n");
    EXPECT_EQ(*rows[2][1], "  null;\n");
    EXPECT_EQ(*rows[3][0], "4");
    EXPECT_EQ(*rows[3][1], "end src_proc;");
    EXPECT_EQ(*rows[0][2], "PROCEDURE");
    // After create or replace with a one-line body, only that one line is stored.
    ASSERT_EQ(s->exec("create or replace procedure src_proc is begin null; end;"), 0);
    EXPECT_EQ(s->value("select count(*) from all_source where name = 'SRC_PROC'"), "1") << "replaced";

    // A private and a public synonym for the procedure. Selecting from either, or from the
    // procedure itself, gives 4044, while an unknown name gives 942.
    ASSERT_EQ(s->exec("create synonym sp for src_proc"), 0) << s->errorText();
    ASSERT_EQ(s->exec("create public synonym psp for system.src_proc"), 0) << s->errorText();
    EXPECT_EQ(s->value("select * from sp"), "<ERR 4044>");
    EXPECT_EQ(s->value("select * from psp"), "<ERR 4044>");
    EXPECT_EQ(s->value("select * from src_proc"), "<ERR 4044>");
    EXPECT_EQ(s->value("select * from no_such_thing"), "<ERR 942>");
    // Dropping the procedure removes its source rows, and sp then fails with 942, like an unknown
    // name.
    ASSERT_EQ(s->exec("drop procedure src_proc"), 0) << s->errorText();
    EXPECT_EQ(s->value("select count(*) from all_source where name = 'SRC_PROC'"), "0");
    EXPECT_EQ(s->value("select * from sp"), "<ERR 942>");
}

// Rowids through a key-preserved view and of an index-organised table, and which writes through
// views succeed or fail with which code.
TEST_F(DictionaryTest, RowidsOfViewsAndIndexOrganisedTables) {
    ASSERT_EQ(s->exec("insert into zeta (id, name, price) values (1, 'one', 10)"), 0) << s->errorText();
    ASSERT_EQ(s->exec("insert into alpha values (7, 'k', 'seven')"), 0) << s->errorText();
    std::vector<Row> rows;
    ASSERT_EQ(s->query("SELECT ROWID, A.* FROM \"SYSTEM\".\"ZETA_V\" A", rows), 0) << s->errorText();
    ASSERT_EQ(rows.size(), 1u);
    // Four columns: ROWID, ID, NAME and TWICE. TWICE is price * 2 = 20 for the price of 10.
    ASSERT_EQ(rows[0].size(), 4u) << "ROWID, ID, NAME, TWICE: the hidden row id column stays hidden";
    EXPECT_EQ(*rows[0][3], "20");
    std::string viewRowid = *rows[0][0];
    ASSERT_EQ(s->query("SELECT ROWID, A.* FROM \"SYSTEM\".\"ZETA\" A", rows), 0);
    // The view's rowid equals the base row's, so it can be bound back into a where clause on the
    // view.
    EXPECT_EQ(*rows[0][0], viewRowid) << "a key-preserved view gives the base row's id";
    ASSERT_EQ(s->query("select name from zeta_v where \"ROWID\" = :X0", rows, {viewRowid}), 0)
        << s->errorText();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(*rows[0][0], "one");

    ASSERT_EQ(s->query("SELECT ROWID, A.* FROM \"SYSTEM\".\"ALPHA\" A", rows), 0) << s->errorText();
    ASSERT_EQ(rows.size(), 1u);
    // The IOT's rowid is a logical one beginning with '*', and binding it finds the row again.
    std::string urowid = *rows[0][0];
    EXPECT_EQ(urowid[0], '*');
    ASSERT_EQ(s->query("select v from alpha where rowid = :X0", rows, {urowid}), 0) << s->errorText();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(*rows[0][0], "seven");
    // Selecting rowid over a join of two tables fails.
    EXPECT_EQ(s->exec("select rowid from zeta z, alpha a"), -1);

    // DML through the key-preserved view reaches the table; a join view refuses it.
    ASSERT_EQ(s->exec("update \"SYSTEM\".\"ZETA_V\" \nset \"NAME\" = :X0 \nwhere \"ROWID\" = :X1 \n",
                      {"uno", viewRowid}),
              0)
        << s->errorText();
    // The update by rowid through zeta_v reached zeta.
    EXPECT_EQ(s->value("select name from zeta where id = 1"), "uno");
    // A view column that is an expression is written by no table column: 1733; one the view lacks, 904.
    ASSERT_EQ(s->exec("create view zeta_p as select name, id from zeta"), 0) << s->errorText();
    // Each write with its expected code, 0 for success. Writing twice, even through a positional
    // insert, gives 1733. price is in zeta but not in zeta_v, so it gives 904, like a name that
    // exists nowhere. zeta_p lists name before id, so its positional insert stores 'two' as the
    // name of row 2.
    const std::pair<const char*, int> writes[] = {{"update zeta_v set twice = 4 where id = 1", 1733},
                                                  {"insert into zeta_v (id, twice) values (2, 4)", 1733},
                                                  {"insert into zeta_v values (2, 'two', 4)", 1733},
                                                  {"update zeta_v set price = 4", 904},
                                                  {"update zeta_v set nothing = 4", 904},
                                                  {"insert into zeta_p values ('two', 2)", 0}};
    // On failure the session's error code is compared; a successful exec compares 0.
    for (const auto& [sql, code] : writes)
        EXPECT_EQ(s->exec(sql) ? s->errorCode() : 0, code) << sql << ": " << s->errorText();
    EXPECT_EQ(s->value("select name from zeta where id = 2"), "two");
    // both_v joins zeta and alpha with no join condition, and a delete through it fails with 1732.
    ASSERT_EQ(s->exec("create view both_v as select z.id, a.v from zeta z, alpha a"), 0) << s->errorText();
    EXPECT_EQ(s->exec("delete from both_v"), -1);
    EXPECT_EQ(s->errorCode(), 1732);
}

// Sequence values, currval and last_number, then a unique index and its removal, then dropping the
// sequence.
TEST_F(DictionaryTest, SequencesAndIndexes) {
    ASSERT_EQ(s->exec("create sequence zeta_seq start with 100 increment by 5"), 0) << s->errorText();
    // currval before any nextval in the session fails with 8002.
    EXPECT_EQ(s->value("select zeta_seq.currval from dual"), "<ERR 8002>");
    EXPECT_EQ(s->value("select zeta_seq.nextval from dual"), "100");
    // The schema-qualified name reaches the same sequence: 100, then 105. currval then repeats 105
    // without advancing.
    EXPECT_EQ(s->value("select system.zeta_seq.nextval from dual"), "105");
    EXPECT_EQ(s->value("select zeta_seq.currval from dual"), "105");
    ASSERT_EQ(s->exec("insert into zeta (id, name) values (zeta_seq.nextval, 'seq')"), 0) << s->errorText();
    // The insert's nextval takes the next step, 110.
    EXPECT_EQ(s->value("select id from zeta where name = 'seq'"), "110");
    // last_number reads 115, one increment past the last value handed out.
    EXPECT_EQ(s->value("select last_number from all_sequences where sequence_name = 'ZETA_SEQ'"), "115");
    ASSERT_EQ(s->exec("create unique index zeta_name_ix on zeta (name)"), 0) << s->errorText();
    EXPECT_EQ(s->value("select uniqueness from all_indexes where index_name = 'ZETA_NAME_IX'"), "UNIQUE");
    // The unique index rejects a second 'seq' with code 1. After the index is dropped, the same
    // insert succeeds.
    EXPECT_EQ(s->exec("insert into zeta (id, name) values (1000, 'seq')"), -1);
    EXPECT_EQ(s->errorCode(), 1);
    ASSERT_EQ(s->exec("drop index zeta_name_ix"), 0) << s->errorText();
    EXPECT_EQ(s->exec("insert into zeta (id, name) values (1000, 'seq')"), 0);
    ASSERT_EQ(s->exec("drop sequence zeta_seq"), 0);
    // After the sequence is dropped, nextval fails with 2289.
    EXPECT_EQ(s->value("select zeta_seq.nextval from dual"), "<ERR 2289>");
}

// Adding columns with a default, then rejecting a duplicate column name and a table with two
// long-type columns.
TEST_F(DictionaryTest, AlterTableAddsColumns) {
    ASSERT_EQ(s->exec("alter table zeta add (extra varchar2(5) default 'x', more number(3))"), 0)
        << s->errorText();
    // The new columns follow the five originals in column_id order.
    EXPECT_EQ(column("select column_name from all_tab_columns where table_name = 'ZETA' order by column_id"),
              (std::vector<std::string>{"ID", "PRICE", "NAME", "BORN", "STAMP", "EXTRA", "MORE"}));
    ASSERT_EQ(s->exec("insert into zeta (id) values (5)"), 0);
    // The row inserted without extra takes its default 'x'.
    EXPECT_EQ(s->value("select extra from zeta where id = 5"), "x");
    // Adding a column whose name already exists fails; a table with both a long and a long raw
    // column fails with 1754.
    EXPECT_EQ(s->exec("alter table zeta add name varchar2(3)"), -1);
    EXPECT_EQ(s->exec("create table two_longs (a long, b long raw)"), -1);
    EXPECT_EQ(s->errorCode(), 1754);
}

// Creating, describing, commenting on, protecting and dropping a materialised view, then a
// deferred one built over a star list.
TEST_F(DictionaryTest, MaterializedViews) {
    ASSERT_EQ(s->exec("insert into zeta (id, price, name) values (1, 10, 'a')"), 0) << s->errorText();
    ASSERT_EQ(s->exec("insert into zeta (id, price, name) values (2, 32, 'a')"), 0) << s->errorText();
    // Built immediately from the two rows, both named 'a': n is 2 and total is 10 + 32 = 42.
    ASSERT_EQ(s->exec("create materialized view zeta_mv build immediate refresh complete on demand as "
                      "select name, count(*) as n, sum(price) total from zeta group by name"),
              0)
        << s->errorText();
    // A copy made at creation: later rows of the master do not show.
    ASSERT_EQ(s->exec("insert into zeta (id, price, name) values (3, 1, 'b')"), 0);
    // The 'b' row inserted after creation does not show, so the only row is "a=2/42".
    EXPECT_EQ(column("select name || '=' || n || '/' || total from zeta_mv"),
              (std::vector<std::string>{"a=2/42"}));
    // The materialised view is listed both as MATERIALIZED VIEW and as its container TABLE, and
    // all_tables includes it.
    EXPECT_EQ(column("select object_type from all_objects where owner = :X0 and object_name = :X1 order by 1",
                     {"SYSTEM", "ZETA_MV"}),
              (std::vector<std::string>{"MATERIALIZED VIEW", "TABLE"}));
    EXPECT_EQ(column("select table_name from all_tables where owner = :X0 order by table_name", {"SYSTEM"}),
              (std::vector<std::string>{"ALPHA", "ZETA", "ZETA_MV"}));
    // name reads as VARCHAR2 40 while zeta declares varchar2(10 char); count and sum read as
    // NUMBER 22.
    EXPECT_EQ(column("select data_type || ' ' || data_length from all_tab_columns where owner = :X0 and "
                     "table_name = :X1 order by column_id",
                     {"SYSTEM", "ZETA_MV"}),
              (std::vector<std::string>{"VARCHAR2 40", "NUMBER 22", "NUMBER 22"}));
    std::vector<Row> rows;
    // The view and its container share the name. query holds the select text as written after
    // "as".
    ASSERT_EQ(s->query("select owner, mview_name, container_name, query, refresh_mode, refresh_method, "
                       "build_mode from all_mviews where owner = :X0",
                       rows, {"SYSTEM"}),
              0)
        << s->errorText();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(*rows[0][1], "ZETA_MV");
    EXPECT_EQ(*rows[0][2], "ZETA_MV");
    EXPECT_EQ(*rows[0][3], "select name, count(*) as n, sum(price) total from zeta group by name");
    // on demand, refresh complete and build immediate read as DEMAND, COMPLETE and IMMEDIATE.
    EXPECT_EQ(*rows[0][4] + " " + *rows[0][5] + " " + *rows[0][6], "DEMAND COMPLETE IMMEDIATE");
    // all_snapshots names the master as owner.table: SYSTEM.ZETA.
    EXPECT_EQ(column("select name || ' ' || table_name || ' ' || master_owner || '.' || master from "
                     "all_snapshots where owner = :X0",
                     {"SYSTEM"}),
              (std::vector<std::string>{"ZETA_MV ZETA_MV SYSTEM.ZETA"}));

    // Comments: in the view's own list and as a TABLE comment.
    EXPECT_EQ(
        column("select b.mview_name table_name, b.comments \nfrom all_mview_comments b \nwhere b.owner = "
               ":X0 \n",
               {"SYSTEM"}, 1),
        (std::vector<std::string>{"<NULL>"}));
    // Before this statement the view's entry in all_mview_comments is null; afterwards it carries
    // the comment.
    ASSERT_EQ(s->exec("comment on materialized view zeta_mv is 'totals by name'"), 0) << s->errorText();
    EXPECT_EQ(
        column("select b.mview_name table_name, b.comments \nfrom all_mview_comments b \nwhere b.owner = "
               ":X0 \n",
               {"SYSTEM"}, 1),
        (std::vector<std::string>{"totals by name"}));
    // The same comment also shows in all_tab_comments, under table_type TABLE.
    EXPECT_EQ(column("select table_type || ' ' || comments from all_tab_comments where owner = :X0 and "
                     "table_name = :X1",
                     {"SYSTEM", "ZETA_MV"}),
              (std::vector<std::string>{"TABLE totals by name"}));

    // Read-only, dropped only as what it is.
    EXPECT_EQ(s->exec("delete from zeta_mv"), -1);
    // A delete fails with 1732, as the join view's did. A materialised-view comment on the plain
    // table zeta gives 12003, drop table on the view gives 12083, and creating it again gives 955.
    EXPECT_EQ(s->errorCode(), 1732);
    EXPECT_EQ(s->exec("comment on materialized view zeta is 'x'"), -1);
    EXPECT_EQ(s->errorCode(), 12003);
    EXPECT_EQ(s->exec("drop table zeta_mv"), -1);
    EXPECT_EQ(s->errorCode(), 12083);
    EXPECT_EQ(s->exec("create materialized view zeta_mv as select * from zeta"), -1);
    EXPECT_EQ(s->errorCode(), 955);
    // Dropping it clears all_objects, all_mviews and all_mview_comments. A second drop then fails
    // with 12003.
    ASSERT_EQ(s->exec("drop materialized view zeta_mv"), 0) << s->errorText();
    EXPECT_EQ(column("select count(*) from all_objects where object_name = 'ZETA_MV'"),
              (std::vector<std::string>{"0"}));
    EXPECT_EQ(column("select count(*) from all_mviews"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(column("select count(*) from all_mview_comments"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(s->exec("drop materialized view zeta_mv"), -1);
    EXPECT_EQ(s->errorCode(), 12003);

    // Deferred: empty until refreshed, its columns from a star list.
    ASSERT_EQ(s->exec("create materialized view alpha_mv build deferred as select * from alpha"), 0)
        << s->errorText();
    // build deferred leaves the view empty and marked UNUSABLE; its columns come from expanding *
    // over alpha.
    EXPECT_EQ(s->value("select count(*) from alpha_mv"), "0");
    EXPECT_EQ(s->value("select staleness from all_mviews where mview_name = 'ALPHA_MV'"), "UNUSABLE");
    EXPECT_EQ(
        column("select column_name from all_tab_columns where table_name = 'ALPHA_MV' order by column_id"),
        (std::vector<std::string>{"K1", "K2", "V"}));
}

// Runs each list query with its binds and checks the exact row count. A sequence, an index and a
// materialised view are added first, so those lists have rows.
TEST_F(DictionaryTest, EveryListQueryRuns) {
    ASSERT_EQ(s->exec("create sequence zeta_seq start with 5"), 0) << s->errorText();
    ASSERT_EQ(s->exec("create index zeta_name on zeta (name)"), 0) << s->errorText();
    ASSERT_EQ(s->exec("create materialized view zeta_mv as select id, name from zeta"), 0) << s->errorText();
    // One list query, its binds in :X0, :X1 order, and the number of rows expected.
    struct Query {
        const char* sql;
        std::vector<std::string> binds;
        size_t rows;
    };
    // A count of 0 is expected for clusters, database links, triggers and snapshot logs, which
    // SetUp never makes. The query for remote synonyms binds :X1 as an empty string, read back as
    // its comments column.
    const Query queries[] = {
        {"select cluster_name, cluster_type, tablespace_name \nfrom all_clusters \nwhere owner = :X0 \norder "
         "by "
         "cluster_name",
         {"SYSTEM"},
         0},
        {"select db_link, username, host \nfrom all_db_links \nwhere owner = :X0 \norder by db_link",
         {"SYSTEM"},
         0},
        {"select index_name, uniqueness, table_owner, table_name, tablespace_name \nfrom all_indexes \nwhere "
         "owner "
         "= :X0 \norder by index_name",
         {"SYSTEM"},
         3},
        {"select trigger_name, table_owner, table_name, trigger_type, triggering_event, status \nfrom "
         "all_triggers "
         "\nwhere owner = :X0 \norder by trigger_name",
         {"SYSTEM"},
         0},
        {"select name, table_name, master_view, master_owner, master,  \n\tmaster_link, last_refresh \nfrom "
         "all_snapshots \nwhere owner = :X0 \norder by name",
         {"SYSTEM"},
         1},
        {"select master, log_table, log_trigger, current_snapshots \nfrom all_snapshot_logs \nwhere "
         "log_owner = "
         ":X0 \norder by log_table",
         {"SYSTEM"},
         0},
        {"select object_name, \n\t(select s.last_number from all_sequences s where s.sequence_owner = "
         "o.owner "
         "and s.sequence_name = o.object_name) last_number, \n\tstatus, last_ddl_time, created \nfrom "
         "all_objects "
         "o \nwhere owner = :X0 \nand object_type = :X1 \norder by object_name",
         {"SYSTEM", "SEQUENCE"},
         1},
        {"select object_name, status, last_ddl_time, created \nfrom all_objects \nwhere owner = :X0 \nand "
         "object_type = :X1 \norder by object_name",
         {"SYSTEM", "MATERIALIZED VIEW"},
         1},
        {"select a.view_name \nfrom all_views a \nwhere a.owner = :X0 \norder by view_name", {"SYSTEM"}, 1},
        {"select b.table_name view_name, b.comments \nfrom all_tab_comments b \nwhere b.owner = :X0 \nand "
         "b.table_type = :X1 \n",
         {"SYSTEM", "VIEW"},
         1},
        {"select a.synonym_name, a.table_owner, a.table_name, a.db_link \nfrom all_synonyms a \nwhere "
         "a.owner = "
         ":X0 \nand a.db_link is null \n",
         {"SYSTEM"},
         1},
        {"select b.table_name, b.comments \nfrom all_tab_comments b \nwhere b.owner = :X0 \n", {"SYSTEM"}, 4},
        {"select a.synonym_name, :X1 comments, a.table_owner, a.table_name, a.db_link \nfrom all_synonyms a "
         "\nwhere a.owner = :X0 \nand a.db_link is not null \n",
         {"SYSTEM", ""},
         0},
        {"select a.column_id, a.column_name, a.data_type, \n\tdecode(a.data_type,  \n\t\t'NUMBER', "
         "a.data_precision || decode(a.data_scale, 0, NULL, NULL, NULL, ',' || a.data_scale), "
         "\n\t\t'NVARCHAR2', "
         "data_length / 2, \n\t\t'DATE', NULL, \n\t\t'ROWID', NULL, \n\t\t'LONG', NULL, \n\t\ta.data_length) "
         "data_length, \n\ta.nullable, a.data_default, b.comments \nfrom all_tab_columns a, all_col_comments "
         "b "
         "\nwhere a.table_name = b.table_name \nand a.column_name = b.column_name \nand a.owner = b.owner "
         "\nand "
         "a.owner = :X0 \nand a.table_name = :X1 \norder by a.column_id",
         {"SYSTEM", "ZETA"},
         5},
        {"select i.column_name \nfrom all_ind_columns i, all_constraints c \nwhere c.owner = i.table_owner "
         "\nand "
         "c.table_name = i.table_name \nand c.index_name = i.index_name \nand c.owner = :X0 \nand "
         "c.table_name = "
         ":X1 \nand c.constraint_type = 'P' \n",
         {"SYSTEM", "ZETA"},
         1},
        {"select value from nls_session_parameters \nwhere parameter = :X0", {"NLS_DATE_FORMAT"}, 1},
        {"select sessiontimezone from dual", {}, 1},
        {"select value \nfrom nls_database_parameters \nwhere parameter = :X0 \n",
         {"NLS_NCHAR_CHARACTERSET"},
         1},
    };
    // ASSERT stops at the first query that fails to run and prints it; a wrong row count fails
    // only that expectation.
    for (const Query& q : queries) {
        std::vector<Row> rows;
        ASSERT_EQ(s->query(q.sql, rows, q.binds), 0) << q.sql << ": " << s->errorText();
        EXPECT_EQ(rows.size(), q.rows) << q.sql;
    }
    // A sequence that starts at 5 and has never been used reports last_number 5.
    EXPECT_EQ(s->value("select last_number from all_sequences where sequence_name = 'ZETA_SEQ'"), "5");
    // alter session changes the value nls_session_parameters then reports.
    EXPECT_EQ(s->exec("alter session set NLS_DATE_FORMAT = 'YYYY-MM-DD'"), 0);
    EXPECT_EQ(s->value("select value from nls_session_parameters \nwhere parameter = 'NLS_DATE_FORMAT'"),
              "YYYY-MM-DD");
}

// A materialised view over a view and one over expressions, with the column names and types each
// one gets, and the error for a duplicate column name.
TEST_F(DictionaryTest, MaterializedViewColumnsFromViewsAndExpressions) {
    // The view over zeta_v takes zeta_v's names, including the expression column TWICE, and can be
    // read with rowid.
    ASSERT_EQ(s->exec("create materialized view v_mv as select * from zeta_v"), 0) << s->errorText();
    std::vector<Row> rows;
    ASSERT_EQ(s->query("select * from v_mv", rows), 0) << s->errorText();
    EXPECT_EQ(column("select column_name from all_tab_columns where table_name = 'V_MV' order by column_id"),
              (std::vector<std::string>{"ID", "NAME", "TWICE"}));
    ASSERT_EQ(s->query("select rowid, a.* from v_mv a", rows), 0) << s->errorText();
    // Two columns both named id fail with 957.
    EXPECT_EQ(s->exec("create materialized view d_mv as select id, id from zeta"), -1);
    EXPECT_EQ(s->errorCode(), 957);
    // The column types are inferred from the expressions: sysdate gives DATE, systimestamp gives
    // TIMESTAMP(6) WITH TIME ZONE, and a string literal gives CHAR.
    EXPECT_EQ(
        s->exec(
            "create materialized view e_mv as select id, sysdate as now, systimestamp ts, 'ab' k from zeta"),
        0)
        << s->errorText();
    EXPECT_EQ(column("select data_type from all_tab_columns where table_name = 'E_MV' order by column_id"),
              (std::vector<std::string>{"NUMBER", "DATE", "TIMESTAMP(6) WITH TIME ZONE", "CHAR"}));
}

// The dictionary views are temporary, each made at its first use: catalog.db
// holds none (those an older build kept there go at the next logon, which
// then answers through its own); a view first read inside a transaction
// answers after that transaction or a savepoint is rolled back, also through
// a statement executed before the rollback and again after it; a logon
// writes nothing to catalog.db once the older views are gone.
TEST_F(DictionaryTest, ViewsAreTemporaryAndSurviveRollbacks) {
    namespace fs = std::filesystem;
    // The test database's catalog file, read directly through sqlite_run to see what is stored in
    // it.
    const std::string catalog = (home->dir / "db" / "test" / "catalog.db").string();
    // Counts the views stored in the file itself; 0 here and later shows that the dictionary views
    // are not kept there.
    const std::string views = "select count(*) from sqlite_schema where type = 'view'";
    EXPECT_EQ(oci::testing::sqlite_run(catalog, views), "0\n");

    // The insert opens a transaction before all_tables is first read, so that view is first made
    // inside it.
    ASSERT_EQ(s->exec("insert into zeta (id, name) values (1, 'one')"), 0) << s->errorText();
    EXPECT_EQ(column("select table_name from all_tables where owner = 'SYSTEM' order by 1"),
              (std::vector<std::string>{"ALPHA", "ZETA"}));
    // A statement of its own, run before and after the rollback.
    OCIStmt* st = nullptr;
    // st is prepared once and run before and after the rollback, so an existing statement must
    // keep working too.
    ASSERT_EQ(api.OCIHandleAlloc(s->env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr), 0);
    const std::string count = "select count(*) from all_indexes where table_name = 'ZETA'";
    ASSERT_EQ(api.OCIStmtPrepare(st, s->err, reinterpret_cast<const OraText*>(count.data()),
                                 ub4(count.size()), OCI_NTV_SYNTAX, 0),
              0);
    // Executes st with zero iterations, defines column 1 into buf as a null-terminated string, and
    // fetches one row. It returns "<ERR n>" if the execute fails and "<NO ROW>" if the fetch
    // fails.
    auto run = [&] {
        char buf[32] = {};
        sb2 ind = 0;
        OCIDefine* d = nullptr;
        if (api.OCIStmtExecute(s->svc, st, s->err, 0, 0, nullptr, nullptr, 0) != 0)
            return "<ERR " + std::to_string(s->errorCode()) + ">";
        api.OCIDefineByPos(st, &d, s->err, 1, buf, sizeof buf, SQLT_STR, &ind, nullptr, nullptr, 0);
        if (api.OCIStmtFetch2(st, s->err, 1, OCI_FETCH_NEXT, 0, 0) != 0) return std::string("<NO ROW>");
        return std::string(buf);
    };
    EXPECT_EQ(run(), "1");
    // The rollback removes the inserted row, yet the views first used inside the transaction still
    // answer, through st and through new queries.
    ASSERT_EQ(api.OCITransRollback(s->svc, s->err, 0), 0);
    EXPECT_EQ(column("select count(*) from zeta"), std::vector<std::string>{"0"});
    EXPECT_EQ(run(), "1");
    EXPECT_EQ(column("select table_name from all_tables where owner = 'SYSTEM' order by 1"),
              (std::vector<std::string>{"ALPHA", "ZETA"}));
    // NLS_TERRITORY reads JAPAN in this session.
    EXPECT_EQ(column("select value from nls_session_parameters where parameter = 'NLS_TERRITORY'"),
              std::vector<std::string>{"JAPAN"});

    // Back to a savepoint set before the first read of a view.
    ASSERT_EQ(s->exec("insert into zeta (id, name) values (2, 'two')"), 0) << s->errorText();
    // The savepoint comes before the first read of all_constraints, and rolling back to it must
    // leave that view answering.
    ASSERT_EQ(s->exec("savepoint before_read"), 0) << s->errorText();
    EXPECT_EQ(column("select constraint_type from all_constraints where table_name = 'ZETA'"),
              std::vector<std::string>{"P"});
    ASSERT_EQ(s->exec("rollback to savepoint before_read"), 0) << s->errorText();
    EXPECT_EQ(column("select constraint_type from all_constraints where table_name = 'ZETA'"),
              std::vector<std::string>{"P"});
    // Committing keeps the second insert; the first one was rolled back, so one row remains.
    ASSERT_EQ(api.OCITransCommit(s->svc, s->err, 0), 0);
    EXPECT_EQ(column("select count(*) from zeta"), std::vector<std::string>{"1"});
    api.OCIHandleFree(st, OCI_HTYPE_STMT);
    s->logoff();

    // Views an older build made in catalog.db, one with another text.
    const std::string schemaVersion = "pragma schema_version";
    // Stores two views in the catalog as an older build would, one of them with other text:
    // all_users returns only 'OLD'.
    EXPECT_EQ(oci::testing::sqlite_run(catalog, "create view \"ALL_USERS\" as select 'OLD' as USERNAME; "
                                                "create view \"DUAL\" as select 'X' as DUMMY"),
              "");
    Session8 again(api);
    ASSERT_EQ(again.logon("system", "manager"), 0) << again.errorText();
    // The next logon removes them and answers through its own views: SYSTEM is found, and the
    // catalog again holds no views.
    EXPECT_EQ(again.value("select count(*) from all_users where username = 'SYSTEM'"), "1");
    EXPECT_EQ(again.value("select count(*) from all_tables where table_name = 'ZETA'"), "1");
    EXPECT_EQ(oci::testing::sqlite_run(catalog, views), "0\n");
    again.logoff();

    // Nothing is written at the next logon.
    const std::string before = oci::testing::sqlite_run(catalog, schemaVersion);
    Session8 third(api);
    ASSERT_EQ(third.logon("system", "manager"), 0) << third.errorText();
    // An empty -wal file shows the logon wrote nothing to the catalog.
    EXPECT_EQ(fs::file_size(catalog + "-wal"), 0u);
    // dual still answers X, now through the driver's own view.
    EXPECT_EQ(third.value("select dummy from dual"), "X");
    EXPECT_EQ(oci::testing::sqlite_run(catalog, schemaVersion), before);
}

// The session's parameters are the session's, not the transaction's: one set
// inside a transaction that is then rolled back still reads as set, as the
// session goes on using it. The parameters read in the order of their names.
TEST_F(DictionaryTest, SessionParametersOutliveARollback) {
    const std::string params = "select parameter from nls_session_parameters";
    // Nine parameters at first; the order the query returns must already be sorted by name.
    const std::vector<std::string> before = column(params);
    ASSERT_EQ(before.size(), 9u);
    EXPECT_TRUE(std::is_sorted(before.begin(), before.end()));
    // The insert starts a transaction, so both alter session statements run inside it.
    ASSERT_EQ(s->exec("insert into zeta (id, born) values (1, to_date('2024-05-06', 'YYYY-MM-DD'))"), 0)
        << s->errorText();
    ASSERT_EQ(s->exec("alter session set nls_date_format = 'YYYY/MM/DD'"), 0) << s->errorText();
    ASSERT_EQ(s->exec("alter session set time_zone = '+09:00'"), 0) << s->errorText();
    // The rollback undoes the insert but not the date format or the time zone.
    ASSERT_EQ(api.OCITransRollback(s->svc, s->err, 0), 0);
    EXPECT_EQ(column("select count(*) from zeta"), std::vector<std::string>{"0"});
    // to_char with no format uses the session's date format, so 2024-05-06 reads as 2024/05/06.
    EXPECT_EQ(column("select to_char(to_date('2024-05-06', 'YYYY-MM-DD')) from dual"),
              std::vector<std::string>{"2024/05/06"});
    EXPECT_EQ(column("select value from nls_session_parameters where parameter = 'NLS_DATE_FORMAT'"),
              std::vector<std::string>{"YYYY/MM/DD"});
    // Setting time_zone adds TIME_ZONE to the list, making ten names, still in sorted order.
    std::vector<std::string> after = before;
    after.push_back("TIME_ZONE");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(column(params), after);
    EXPECT_EQ(column("select value from nls_database_parameters where parameter = 'NLS_NCHAR_CHARACTERSET'"),
              std::vector<std::string>{"AL16UTF16"});
    // A hidden column is gone from them as from the other views.
    ASSERT_EQ(api.ctl("hide NLS_SESSION_PARAMETERS.VALUE"), "ok");
    // With VALUE hidden, select * returns only the parameter column, and naming value fails with
    // 904.
    std::vector<Row> rows;
    EXPECT_EQ(s->query("select * from nls_session_parameters where parameter = 'NLS_SORT'", rows), 0)
        << s->errorText();
    EXPECT_EQ(rows, (std::vector<Row>{Row{std::string("NLS_SORT")}}));
    EXPECT_EQ(s->query("select value from nls_session_parameters", rows), -1);
    EXPECT_EQ(s->errorCode(), 904);
}
