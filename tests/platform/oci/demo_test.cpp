// The demo database and the dictionary views over it.
#include "oci_fixture.h"

#include "platform/oci/testing/sqlite_file.h"

#include <cstring>

using namespace ocitest;

namespace {

// Fixture for the demo-database tests. On top of the shared OCI fixture's api and home, it adds
// only a helper that flattens one column of a result.
class DemoTest : public OciTest {
protected:
    // Runs sql with the given binds and returns the first column of each row as text, with
    // "<NULL>" for a null value. If the query fails, it returns a single "<ERR n>" entry holding
    // the session's error code, so a test can compare rows and errors with one EXPECT_EQ, as the
    // later "<ERR 942>" check does.
    static std::vector<std::string> column(Session8& s, const std::string& sql,
                                           const std::vector<std::string>& binds = {}) {
        std::vector<Row> rows;
        std::vector<std::string> out;
        if (s.query(sql, rows, binds) != 0) {
            out.push_back("<ERR " + std::to_string(s.errorCode()) + ">");
            return out;
        }
        for (auto& r : rows) out.push_back(r[0] ? *r[0] : "<NULL>");
        return out;
    }
};

} // namespace

// Logs on to the demo for the first time, which must build it. It then checks row counts, Japanese
// names and the dictionary views that describe the demo. Finally a second logon as another user
// must find exactly the same contents.
TEST_F(DemoTest, FirstAttachBuildsTheDemoOnce) {
    Session8 s(api);
    ASSERT_EQ(s.logon("demo", "demo", ""), 0) << s.errorText();
    EXPECT_EQ(s.value("select count(*) from big_table"), "200000");
    EXPECT_EQ(s.value("select count(*) from 社員"), "20");
    EXPECT_EQ(s.value("select count(*) from emp"), "20");
    EXPECT_EQ(s.value("select count(*) from demo_emp"), "20");
    EXPECT_EQ(s.value("select 氏名 from 社員 where 社員番号 = 1003"), "髙橋 一郎");
    // The expected maximum is computed in the expression itself: (250000 + 19 * 12500) * 12 =
    // 487500 * 12 = 5850000, compared as the text "5850000".
    EXPECT_EQ(s.value("select max(年収) from 社員_V"), std::to_string((250000 + 19 * 12500) * 12));
    EXPECT_EQ(s.value("select count(*) from all_types"), "20");
    // The query orders by username, so the four names come back in this fixed order.
    EXPECT_EQ(column(s, "select username \nfrom all_users \norder by username \n"),
              (std::vector<std::string>{"DEMO", "SALES", "SYS", "SYSTEM"}));
    // :X0 binds the owner. The list mixes ASCII and Japanese names in the order the query's order
    // by gives, and includes the container table of the materialised view.
    EXPECT_EQ(
        column(s,
               "select a.table_name, a.tablespace_name, 0 as mview_flg \nfrom all_tables a \nwhere a.owner = "
               ":X0 \norder by table_name",
               {"DEMO"}),
        (std::vector<std::string>{"ALL_TYPES", "BIG_TABLE", "LONG_DATA", "LONG_RAW_DATA", "UNSUPPORTED_TYPE",
                                  "受注明細", "社員", "部署別給与_MV"}));
    // Only the materialised view has an entry in all_mview_comments for DEMO.
    EXPECT_EQ(
        column(s,
               "select b.mview_name table_name, b.comments \nfrom all_mview_comments b \nwhere b.owner = "
               ":X0 \n",
               {"DEMO"}),
        (std::vector<std::string>{"部署別給与_MV"}));
    EXPECT_EQ(s.value("select comments from all_mview_comments where owner = 'DEMO'"),
              "部署別の人数と給与合計");
    // The per-group counts of the materialised view add up to the 20 rows of 社員, spread over five
    // groups.
    EXPECT_EQ(s.value("select sum(人数) || '/' || count(*) from 部署別給与_MV"), "20/5");
    EXPECT_EQ(s.value("select iot_type \nfrom all_tables t \nwhere t.owner = 'DEMO' \nand t.table_name = "
                      "'受注明細' \n"),
              "IOT");
    // Joins the primary-key constraint to its index columns; the composite key of the
    // index-organised 受注明細 yields two columns, in key order.
    EXPECT_EQ(
        column(s,
               "select i.column_name \nfrom all_ind_columns i, all_constraints c \nwhere c.owner = "
               "i.table_owner \nand c.table_name = i.table_name \nand c.constraint_name = i.index_name \nand "
               "c.owner = :X0 \nand c.table_name = :X1 \nand c.constraint_type = 'P' \n",
               {"DEMO", "受注明細"}),
        (std::vector<std::string>{"受注番号", "明細番号"}));
    EXPECT_EQ(column(s,
                     "select b.comments \nfrom all_tab_comments b \nwhere b.owner = :X0 \nand b.table_type = "
                     ":X1 \nand "
                     "b.table_name = '社員'",
                     {"DEMO", "TABLE"}),
              (std::vector<std::string>{"社員マスタ"}));
    // The one synonym owned by SALES points into the DEMO schema; the later logon as sales reads
    // 社員 without a schema prefix.
    EXPECT_EQ(column(s, "select table_owner || '.' || table_name from all_synonyms where owner = 'SALES'"),
              (std::vector<std::string>{"DEMO.社員"}));
    EXPECT_EQ(s.value("select value from nls_database_parameters where parameter = 'NLS_CHARACTERSET'"),
              "AL32UTF8");
    // Each Row holds optional strings, so a null precision is tested with has_value rather than by
    // comparing text.
    std::vector<Row> rows;
    ASSERT_EQ(
        s.query("select column_name, data_type, data_length, data_precision, data_scale, char_used from "
                "all_tab_columns where owner = 'DEMO' and table_name = 'ALL_TYPES' order by column_id",
                rows),
        0)
        << s.errorText();
    // ASSERT_GE stops the test before rows[7] is indexed if fewer than ten columns came back.
    ASSERT_GE(rows.size(), 10u);
    // rows[2] is the third column by column_id: a VARCHAR2 declared in characters reports
    // char_used C and data_length 40.
    EXPECT_EQ(*rows[2][0], "C_VARCHAR2_CHAR");
    EXPECT_EQ(*rows[2][2], "40");
    EXPECT_EQ(*rows[2][5], "C");
    // The NVARCHAR2(20) column also reports data_length 40, twice its declared length.
    EXPECT_EQ(*rows[3][2], "40") << "NVARCHAR2(20)";
    // rows[6] is a plain NUMBER with no precision; rows[7] is NUMBER(10,2), reporting precision 10
    // and scale 2.
    EXPECT_FALSE(rows[6][3].has_value()) << "NUMBER has no precision";
    EXPECT_EQ(*rows[7][3], "10");
    EXPECT_EQ(*rows[7][4], "2");
    s.logoff();

    // A second attach changes nothing.
    Session8 again(api);
    // Logs on as sales, naming the demo database. The counts below must match the first session's,
    // so nothing was built twice.
    ASSERT_EQ(again.logon("sales", "sales", "demo"), 0);
    EXPECT_EQ(again.value("select count(*) from 社員"), "20");
    EXPECT_EQ(again.value("select count(*) from all_users"), "4");
    // The materialised view appears twice in all_objects, once as MATERIALIZED VIEW and once as
    // its TABLE, as the dictionary tests also expect.
    EXPECT_EQ(again.value(
                  "select count(*) from all_objects where owner = 'DEMO' and object_name = '部署別給与_MV'"),
              "2");
}

// A demo an older build made (contents version 1: no materialised view) gets
// the later objects at its next attach, once: at the latest version nothing
// is made again.
TEST_F(DemoTest, AnOlderDemoGetsTheLaterObjectsOnce) {
    // The demo's catalog file. The test changes its user_version directly through sqlite_run to
    // make the demo look as if an older build had made it.
    const std::string catalog = (home->dir / "db" / "demo" / "catalog.db").string();
    const std::string mview = "select sum(人数) || '/' || count(*) from 部署別給与_MV";
    {
        Session8 s(api);
        ASSERT_EQ(s.logon("demo", "demo", "demo"), 0) << s.errorText();
        // The view is dropped first, so its presence after the next logon can only come from the
        // upgrade step.
        ASSERT_EQ(s.exec("drop materialized view 部署別給与_MV"), 0) << s.errorText();
        s.logoff();
    }
    // The current contents version reads 3; setting it to 1 marks the demo as predating the
    // materialised view.
    EXPECT_EQ(oci::testing::sqlite_run(catalog, "pragma user_version"), "3\n");
    EXPECT_EQ(oci::testing::sqlite_run(catalog, "pragma user_version = 1"), "");
    {
        Session8 s(api);
        ASSERT_EQ(s.logon("demo", "demo", "demo"), 0) << s.errorText();
        // This logon found version 1, so it made the view again, with its full contents.
        EXPECT_EQ(s.value(mview), "20/5");
        ASSERT_EQ(s.exec("drop materialized view 部署別給与_MV"), 0) << s.errorText();
        s.logoff();
    }
    // The upgrade raised the version back to 3. After this second drop, the next logon has nothing
    // left to redo.
    EXPECT_EQ(oci::testing::sqlite_run(catalog, "pragma user_version"), "3\n");
    Session8 s(api);
    ASSERT_EQ(s.logon("demo", "demo", "demo"), 0) << s.errorText();
    // The view stays gone: the query fails with 942, the same code an unknown table gives in the
    // dictionary tests.
    EXPECT_EQ(s.value(mview), "<ERR 942>");
}

// A demo an older build made names, as its BFILE directory, the temporary
// folder it was built in: its next attach points the directory at the demo's
// own files, once, and leaves any other path as it is.
TEST_F(DemoTest, AnOlderDemoFindsItsFilesAgain) {
    // The expected BFILE directory is the files subfolder of the demo's own folder.
    const std::string demo = (home->dir / "db" / "demo").string();
    const std::string catalog = demo + "/catalog.db";
    const std::string path = "select directory_path from all_directories where directory_name = 'DEMO_DIR'";
    {
        Session8 s(api);
        ASSERT_EQ(s.logon("demo", "demo", "demo"), 0) << s.errorText();
        EXPECT_EQ(s.value(path), demo + "/files");
    }
    // Writes a path for DEMO_DIR straight into the catalog and sets user_version to 2, so the next
    // logon treats the demo as made by an older build.
    auto age = [&](const std::string& dir) {
        EXPECT_EQ(oci::testing::sqlite_run(
                      catalog, "update directories set directory_path = '" + dir +
                                   "' where directory_name = 'DEMO_DIR'; pragma user_version = 2"),
                  "");
    };
    // Two paths of the form ".new-" plus digits, one beside the demo and one elsewhere. Neither
    // folder exists, so each logon points DEMO_DIR back at demo/files.
    for (const std::string& old : {demo + ".new-4242/files", std::string("/elsewhere/demo.new-17/files")}) {
        age(old);
        Session8 s(api);
        ASSERT_EQ(s.logon("demo", "demo", "demo"), 0) << s.errorText();
        EXPECT_EQ(s.value(path), demo + "/files") << old;
    }
    // After the repairs the version reads 3 again.
    EXPECT_EQ(oci::testing::sqlite_run(catalog, "pragma user_version"), "3\n");
    // Folders that are there, and other names, are the user's own.
    std::filesystem::create_directories(home->dir / "db" / "demo.new-99" / "files");
    // demo.new-99/files now exists, ".new-x1" has a non-digit suffix, and the last two have
    // another form. Each must survive a logon unchanged, even though age sets user_version back to
    // 2 every time.
    for (const std::string& own :
         {demo + ".new-99/files", demo + ".new-x1/files", demo + "/mine", std::string("/srv/files")}) {
        age(own);
        Session8 s(api);
        ASSERT_EQ(s.logon("demo", "demo", "demo"), 0) << s.errorText();
        EXPECT_EQ(s.value(path), own);
    }
}

// Describes every column of ALL_TYPES without fetching, and compares each column's OCI type code,
// size, scale and character-set form with a table. It then checks the describe of an unsupported
// type, some stored values and two row counts.
TEST_F(DemoTest, EveryTypeDescribes) {
    Session8 s(api);
    ASSERT_EQ(s.logon("demo", "demo", "DEMO"), 0) << s.errorText();
    // One expected describe per typed column, in column order. scale -1 skips the scale check, and
    // form 2 appears only on the N-prefixed national columns.
    struct Want {
        const char* column;
        ub2 type;
        ub2 size;
        int scale; // -1: not checked
        ub1 form;
    };
    const Want want[] = {{"C_VARCHAR2", 1, 40, -1, 1},       {"C_VARCHAR2_CHAR", 1, 40, -1, 1},
                         {"C_NVARCHAR2", 1, 40, -1, 2},      {"C_CHAR", 96, 10, -1, 1},
                         {"C_NCHAR", 96, 10, -1, 2},         {"C_NUMBER", 2, 22, 129, 1},
                         {"C_NUMBER_P", 2, 22, 2, 1},        {"C_INTEGER", 2, 22, 0, 1},
                         {"C_FLOAT", 2, 22, 129, 1},         {"C_DATE", 12, 7, -1, 1},
                         {"C_TIMESTAMP", 180, 11, 6, 1},     {"C_TIMESTAMP_TZ", 181, 13, 6, 1},
                         {"C_TIMESTAMP_LTZ", 231, 11, 6, 1}, {"C_INTERVAL_YM", 182, 5, -1, 1},
                         {"C_INTERVAL_DS", 183, 11, -1, 1},  {"C_RAW", 23, 16, -1, 1},
                         {"C_ROWID", 11, 10, -1, 1},         {"C_UROWID", 104, 4000, -1, 1},
                         {"C_BINARY_FLOAT", 100, 4, -1, 1},  {"C_BINARY_DOUBLE", 101, 8, -1, 1},
                         {"C_CLOB", 112, 4000, -1, 1},       {"C_NCLOB", 112, 4000, -1, 2},
                         {"C_BLOB", 113, 4000, -1, 1},       {"C_BFILE", 114, 530, -1, 1}};
    // The handle is allocated directly, so the raw OCI describe calls can be driven without the
    // Session8 helpers.
    OCIStmt* st = nullptr;
    api.OCIHandleAlloc(s.env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
    const char* sql = "SELECT ROWID, A.* FROM \"DEMO\".\"ALL_TYPES\" A";
    api.OCIStmtPrepare(st, s.err, reinterpret_cast<const OraText*>(sql), ub4(std::strlen(sql)), 1, 0);
    // OCI_DESCRIBE_ONLY fills the statement's column list without fetching any row.
    ASSERT_EQ(api.OCIStmtExecute(s.svc, st, s.err, 1, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY), 0)
        << s.errorText();
    ub4 n = 0;
    api.OCIAttrGet(st, OCI_HTYPE_STMT, &n, nullptr, OCI_ATTR_PARAM_COUNT, s.err);
    // 27 = ROWID + ID + the 24 entries of want + C_VIRTUAL, which want does not list.
    EXPECT_EQ(n, 27u) << "ROWID, ID, 24 typed columns and the virtual one";
    for (ub4 i = 0; i < sizeof want / sizeof want[0]; ++i) {
        void* p = nullptr;
        // Position 1 is ROWID and position 2 is ID, so want[i] sits at position i + 3; for
        // example, want[0], C_VARCHAR2, is position 3.
        ASSERT_EQ(api.OCIParamGet(st, OCI_HTYPE_STMT, s.err, &p, i + 3), 0);
        char* name = nullptr;
        ub4 len = 0;
        ub2 type = 0, size = 0;
        sb2 scale = 0;
        ub1 form = 0;
        // The name comes back as a pointer and a length, which is why it is compared as
        // std::string(name, len).
        api.OCIAttrGet(p, OCI_DTYPE_PARAM, &name, &len, OCI_ATTR_NAME, s.err);
        api.OCIAttrGet(p, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, s.err);
        api.OCIAttrGet(p, OCI_DTYPE_PARAM, &size, nullptr, OCI_ATTR_DATA_SIZE, s.err);
        api.OCIAttrGet(p, OCI_DTYPE_PARAM, &scale, nullptr, OCI_ATTR_SCALE, s.err);
        api.OCIAttrGet(p, OCI_DTYPE_PARAM, &form, nullptr, OCI_ATTR_CHARSET_FORM, s.err);
        EXPECT_EQ(std::string(name, len), want[i].column);
        EXPECT_EQ(type, want[i].type) << want[i].column;
        EXPECT_EQ(size, want[i].size) << want[i].column;
        if (want[i].scale >= 0) {
            EXPECT_EQ(scale, want[i].scale) << want[i].column;
        }
        EXPECT_EQ(form, want[i].form) << want[i].column;
    }
    // FLOAT(126) reads precision 126; NUMBER(10,2) 10.
    for (auto [pos, precision] : {std::pair<ub4, sb2>{11, 126}, {9, 10}}) {
        // Positions follow the same i + 3 rule: C_FLOAT is want[8], position 11, and C_NUMBER_P is
        // want[6], position 9.
        void* p = nullptr;
        ASSERT_EQ(api.OCIParamGet(st, OCI_HTYPE_STMT, s.err, &p, pos), 0);
        sb2 got = 0;
        api.OCIAttrGet(p, OCI_DTYPE_PARAM, &got, nullptr, OCI_ATTR_PRECISION, s.err);
        EXPECT_EQ(got, precision) << pos;
    }
    // Frees the describe handle before st is reused for the second statement.
    api.OCIHandleFree(st, OCI_HTYPE_STMT);
    // MLSLABEL describes as 106.
    api.OCIHandleAlloc(s.env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
    // The column of unsupported_type must still describe, with type 106.
    const char* label = "select label from unsupported_type";
    api.OCIStmtPrepare(st, s.err, reinterpret_cast<const OraText*>(label), ub4(std::strlen(label)), 1, 0);
    ASSERT_EQ(api.OCIStmtExecute(s.svc, st, s.err, 1, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY), 0);
    {
        void* p = nullptr;
        ub2 type = 0;
        ASSERT_EQ(api.OCIParamGet(st, OCI_HTYPE_STMT, s.err, &p, 1), 0);
        api.OCIAttrGet(p, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, s.err);
        EXPECT_EQ(type, 106);
    }
    api.OCIHandleFree(st, OCI_HTYPE_STMT);
    // Stored non-ASCII values, including a character outside the basic plane, must read back
    // unchanged; c_virtual is the computed column.
    EXPECT_EQ(s.value("select c_varchar2_char from all_types where id = 1"), "ｶﾅ①～髙1");
    EXPECT_EQ(s.value("select c_nvarchar2 from all_types where id = 1"), "𠮷野家1");
    EXPECT_EQ(s.value("select c_virtual from all_types where id = 1"), "山田 太郎様");
    // Four rows of ALL_TYPES have a null C_VARCHAR2.
    EXPECT_EQ(s.value("select count(*) from all_types where c_varchar2 is null"), "4");
    std::vector<Row> rows;
    // The same ROWID-plus-star query must run on the index-organised table and on the view. rows
    // is overwritten by each query.
    ASSERT_EQ(s.query("SELECT ROWID, A.* FROM \"DEMO\".\"受注明細\" A", rows), 0) << s.errorText();
    EXPECT_EQ(rows.size(), 30u);
    ASSERT_EQ(s.query("SELECT ROWID, A.* FROM \"DEMO\".\"社員_V\" A", rows), 0) << s.errorText();
    EXPECT_EQ(rows.size(), 20u);
}

// Runs the object and column lists with their comment forms, finds the virtual column, and checks
// that the updatable-column report for 社員_V agrees with what an update through it does.
TEST_F(DemoTest, CompletionAndDocumentQueries) {
    Session8 s(api);
    ASSERT_EQ(s.logon("demo", "demo", "DEMO"), 0) << s.errorText();
    std::vector<Row> rows;
    // Two forms of the object list, one reading comments through a correlated subquery and one
    // with an empty literal; both must run and return at least ten objects.
    for (const char* comments : {", (select comments from all_tab_comments b where a.owner = b.owner and "
                                 "a.object_name = b.table_name and "
                                 "a.object_type = b.table_type) as comments \n",
                                 ", '' as comments \n"}) {
        std::string sql =
            std::string("select distinct object_name, object_name as org_object_name, \n\tobject_type \n") +
            comments + "from all_objects a \nwhere owner = :X0 \n";
        ASSERT_EQ(s.query(sql, rows, {"DEMO"}), 0) << s.errorText();
        EXPECT_GE(rows.size(), 10u);
    }
    ASSERT_EQ(
        s.query(
            "select distinct column_name, column_name as org_column_name, data_type \nfrom all_tab_columns "
            "\nwhere owner = :X0",
            rows, {"DEMO"}),
        0)
        << s.errorText();
    EXPECT_GE(rows.size(), 30u);
    // virtual_column = 'YES' narrows ALL_TYPES to its one computed column.
    ASSERT_EQ(s.query("select column_name from all_tab_cols c where c.owner = :X0 and c.table_name = :X1 and "
                      "c.virtual_column = 'YES' ",
                      rows, {"DEMO", "ALL_TYPES"}),
              0)
        << s.errorText();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(*rows[0][0], "C_VIRTUAL");
    ASSERT_EQ(
        s.query(
            "select u.column_name, u.updatable, u.insertable, u.deletable \nfrom user_updatable_columns u "
            "\nwhere u.owner = :X0 \nand u.table_name = :X1 \n",
            rows, {"DEMO", "社員_V"}),
        0);
    // 社員_V has five columns, and only 年収 is reported not updatable; the update below must then
    // fail on exactly that column.
    ASSERT_EQ(rows.size(), 5u);
    for (auto& r : rows) EXPECT_EQ(*r[1], *r[0] == "年収" ? "NO" : "YES") << *r[0];
    // exec returns -1 on failure; 1733 is the same code the dictionary tests expect for a view
    // column that is an expression.
    EXPECT_EQ(s.exec("update \"DEMO\".\"社員_V\" set \"年収\" = :X0 where \"社員番号\" = 1001", {"1"}), -1);
    EXPECT_EQ(s.errorCode(), 1733) << "the column it says is not updatable";
    // The session time zone reads as six characters, the form of an offset such as +09:00.
    EXPECT_EQ(s.value("select sessiontimezone from dual").size(), 6u);
}

// Sets a Shift-JIS client character set before the session is made, then writes and reads text in
// that encoding. The table name, column name and value are all given as the bytes the comments
// name.
TEST_F(DemoTest, JapaneseTextUnderShiftJis) {
    // The third argument 1 makes setenv replace any NLS_LANG already set.
    setenv("NLS_LANG", "JAPANESE_JAPAN.JA16SJISTILDE", 1);
    Session8 s(api);
    ASSERT_EQ(s.logon("demo", "demo", "DEMO"), 0) << s.errorText();
    // "～①ｶﾅ髙" as Windows' code page 932 writes it.
    const std::string text = "\x81\x60\x87\x40\xb6\xc5\xfb\xfc";
    std::string update = "update \x8e\xd0\x88\xf5 set \x94\xf5\x8d\x6c = :X0 where 1 = 1"; // 社員, 備考
    // where 1 = 1 updates every row, so max() over the column can only return the one value
    // written.
    ASSERT_EQ(s.exec(update, {text}), 0) << s.errorText();
    // The value must come back as the very same bytes, so nothing is lost converting to the stored
    // form and back.
    EXPECT_EQ(s.value("select max(\x94\xf5\x8d\x6c) from \x8e\xd0\x88\xf5"), text);
    // Rolling back undoes the update of every row.
    ASSERT_EQ(s.exec("rollback"), 0);
}
