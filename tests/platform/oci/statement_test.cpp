// Statements through both call sets: binds, array DML, fetch rules, describe.
#include "oci_fixture.h"

#include <cstring>

using namespace ocitest;

namespace {

// Adds to the system-session fixture a helper that loads table big with a known number of rows
// through one array insert, so the fetch and DML tests start from fixed data.
class StatementTest : public SystemSessionTest {
protected:
    // Creates big and inserts ids 1..rows with names "name1".."nameN" in a single OCIStmtExecute
    // whose iteration count is rows. Calling it twice in one test fails at create table. An ASSERT
    // failure returns only from this helper.
    void fill(int rows) {
        ASSERT_EQ(s->exec("create table big (id number(10) primary key, name varchar2(20))"), 0)
            << s->errorText();
        std::vector<std::string> ids, names;
        // Each column is one flat buffer of fixed-size slots. Slot sizes are 12 for id, enough for
        // a 10-digit number plus NUL, and 21 for name, a 20-character varchar2 plus NUL. Element i
        // starts at i*12 and i*21.
        std::vector<char> idBuf(size_t(rows) * 12), nameBuf(size_t(rows) * 21);
        for (int i = 0; i < rows; ++i) {
            std::string id = std::to_string(i + 1), name = "name" + id;
            // The NUL terminator is copied too, because SQLT_STR reads each slot as a
            // null-terminated string.
            std::memcpy(&idBuf[size_t(i) * 12], id.c_str(), id.size() + 1);
            std::memcpy(&nameBuf[size_t(i) * 21], name.c_str(), name.size() + 1);
        }
        OCIStmt* st = nullptr;
        api.OCIHandleAlloc(s->env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
        const char* sql = "insert into big (id, name) values (:X0, :X1)";
        api.OCIStmtPrepare(st, s->err, reinterpret_cast<const OraText*>(sql), ub4(std::strlen(sql)), 1, 0);
        OCIBind *b0 = nullptr, *b1 = nullptr;
        // No array-of-struct skip is set, so OCI steps through idBuf by value_sz (12). The slot
        // size and this length must stay equal.
        api.OCIBindByName(st, &b0, s->err, reinterpret_cast<const OraText*>(":X0"), 3, idBuf.data(), 12,
                          SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, 0);
        // The placeholder is written in lower case here and still binds :X1, because placeholder
        // names are matched without regard to case.
        api.OCIBindByName(st, &b1, s->err, reinterpret_cast<const OraText*>(":x1"), 3, nameBuf.data(), 21,
                          SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, 0);
        // With iters equal to rows, the statement runs once per slot in the bound arrays.
        ASSERT_EQ(api.OCIStmtExecute(s->svc, st, s->err, ub4(rows), 0, nullptr, nullptr, 0), 0)
            << s->errorText();
        ub4 count = 0;
        // ROW_COUNT after an array execute is the total over all iterations, not the count of the
        // last one.
        api.OCIAttrGet(st, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_ROW_COUNT, s->err);
        EXPECT_EQ(count, ub4(rows));
        api.OCIHandleFree(st, OCI_HTYPE_STMT);
        // Commits so later sessions, including the Oracle 7 logons in the tests, see the rows.
        ASSERT_EQ(api.OCITransCommit(s->svc, s->err, 0), 0);
    }
};

} // namespace

// Fetches 250 rows in batches of 100. The first two batches are full and return OCI_SUCCESS (0).
// The third gets only 50 rows and returns OCI_NO_DATA (100) while still delivering them. ROW_COUNT
// is cumulative: 100, 200, 250.
TEST_F(StatementTest, ArrayFetchReturnsNoDataOnlyOnAShortBatch) {
    fill(250);
    OCIStmt* st = nullptr;
    api.OCIHandleAlloc(s->env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
    const char* sql = "select id, name from big order by id";
    api.OCIStmtPrepare(st, s->err, reinterpret_cast<const OraText*>(sql), ub4(std::strlen(sql)), 1, 0);
    // An iteration count of 0 for a query executes it without fetching, which lets the defines be
    // set up afterwards.
    ASSERT_EQ(api.OCIStmtExecute(s->svc, st, s->err, 0, 0, nullptr, nullptr, 0), 0);
    std::vector<char> ids(100 * 12), names(100 * 21);
    std::vector<sb2> ind(100);
    OCIDefine *d0 = nullptr, *d1 = nullptr;
    // The indicator array is given for column 1 only; names come back without indicators.
    api.OCIDefineByPos(st, &d0, s->err, 1, ids.data(), 12, SQLT_STR, ind.data(), nullptr, nullptr, 0);
    api.OCIDefineByPos(st, &d1, s->err, 2, names.data(), 21, SQLT_STR, nullptr, nullptr, nullptr, 0);
    std::vector<sword> results;
    std::vector<ub4> counts;
    for (int k = 0; k < 3; ++k) {
        // Each call overwrites the slots from 0. After the third call, slots 0..49 hold rows
        // 201..250, and slots 50..99 still hold rows 151..200.
        results.push_back(api.OCIStmtFetch2(st, s->err, 100, OCI_FETCH_NEXT, 0, 0));
        ub4 c = 0;
        api.OCIAttrGet(st, OCI_HTYPE_STMT, &c, nullptr, OCI_ATTR_ROW_COUNT, s->err);
        counts.push_back(c);
    }
    EXPECT_EQ(results, (std::vector<sword>{0, 0, 100}));
    EXPECT_EQ(counts, (std::vector<ub4>{100, 200, 250}));
    // Slot 49 after the short batch is row 250: ids byte offset 49*12 = 588, names byte offset
    // 49*21 = 1029.
    EXPECT_STREQ(&ids[49 * 12], "250");
    EXPECT_STREQ(&names[49 * 21], "name250");
    api.OCIHandleFree(st, OCI_HTYPE_STMT);

    // The same through the Oracle 7 calls.
    Session7 s7(api);
    ASSERT_EQ(s7.logon("system", "manager"), 0);
    Cda_Def cda{};
    // Opens an Oracle 7 cursor on the logon data area of the separate Session7 logon.
    ASSERT_EQ(api.oopen(&cda, &s7.lda, nullptr, -1, -1, nullptr, -1), 0);
    // A length of -1 means the text is null-terminated; the same query text is reused.
    ASSERT_EQ(api.oparse(&cda, reinterpret_cast<OraText*>(const_cast<char*>(sql)), -1, 1, 1), 0);
    // Only column 1 is defined, reusing the ids buffer and indicators from the OCI8 part.
    api.odefin(&cda, 1, reinterpret_cast<ub1*>(ids.data()), 12, SQLT_STR, -1, ind.data(), nullptr, -1, -1,
               nullptr, nullptr);
    // oexfet executes and fetches the first 100 rows in one call. cda.rpc counts rows processed
    // cumulatively, like ROW_COUNT.
    EXPECT_EQ(api.oexfet(&cda, 100, 0, 0), 0);
    EXPECT_EQ(cda.rpc, 100u);
    EXPECT_EQ(api.ofen(&cda, 100), 0);
    EXPECT_EQ(cda.rpc, 200u);
    // The Oracle 7 short batch fails with rc 1403 but still delivers its 50 rows, so rpc reaches
    // 250. OCI8 reports the same end with 100.
    EXPECT_NE(api.ofen(&cda, 100), 0);
    EXPECT_EQ(cda.rc, 1403);
    EXPECT_EQ(cda.rpc, 250u);
    EXPECT_EQ(api.oclose(&cda), 0);
}

// With 200 rows, both batches are full and succeed. The third fetch finds nothing and gives 1403
// with rpc staying at 200. A fourth fetch past the end gives 1002, fetch out of sequence.
TEST_F(StatementTest, ExactMultipleEndsWithAnEmptyBatchThenOutOfSequence) {
    fill(200);
    Session7 s7(api);
    ASSERT_EQ(s7.logon("system", "manager"), 0);
    Cda_Def cda{};
    api.oopen(&cda, &s7.lda, nullptr, -1, -1, nullptr, -1);
    // No order by is needed, because only return codes and counts are checked.
    api.oparse(&cda, reinterpret_cast<OraText*>(const_cast<char*>("select id from big")), -1, 1, 1);
    std::vector<char> ids(100 * 12);
    api.odefin(&cda, 1, reinterpret_cast<ub1*>(ids.data()), 12, SQLT_STR, -1, nullptr, nullptr, -1, -1,
               nullptr, nullptr);
    EXPECT_EQ(api.oexfet(&cda, 100, 0, 0), 0);
    EXPECT_EQ(api.ofen(&cda, 100), 0);
    EXPECT_NE(api.ofen(&cda, 100), 0);
    EXPECT_EQ(cda.rc, 1403);
    EXPECT_EQ(cda.rpc, 200u);
    EXPECT_NE(api.ofen(&cda, 100), 0);
    EXPECT_EQ(cda.rc, 1002);
    api.oclose(&cda);
}

TEST_F(StatementTest, NullAndTruncatedValues) {
    ASSERT_EQ(s->exec("create table t (a varchar2(40), b varchar2(40))"), 0);
    // Column a gets five kana, 3 bytes each in the default session's encoding, 15 bytes in all.
    // The second value is empty, which the fetch of b shows arrives as NULL.
    ASSERT_EQ(s->exec("insert into t (a, b) values (:X0, :X1)", {"あいうえお", ""}), 0) << s->errorText();
    OCIStmt* st = nullptr;
    api.OCIHandleAlloc(s->env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
    const char* sql = "select a, b from t";
    api.OCIStmtPrepare(st, s->err, reinterpret_cast<const OraText*>(sql), ub4(std::strlen(sql)), 1, 0);
    ASSERT_EQ(api.OCIStmtExecute(s->svc, st, s->err, 0, 0, nullptr, nullptr, 0), 0);
    // a holds 7 bytes plus NUL. Only two whole 3-byte characters (6 bytes) fit, so the cut falls
    // on a character boundary rather than mid-character.
    char a[8], b[16];
    // The 0xA5 pattern lets the check below prove that fetching a NULL writes no byte of b.
    std::memset(b, 0xA5, sizeof b);
    sb2 ia = 0, ib = 0;
    ub2 ca = 0, cb = 0;
    OCIDefine *d0 = nullptr, *d1 = nullptr;
    // The indicator receives the full length and the column return code receives the per-column
    // status.
    api.OCIDefineByPos(st, &d0, s->err, 1, a, sizeof a, SQLT_STR, &ia, nullptr, &ca, 0);
    api.OCIDefineByPos(st, &d1, s->err, 2, b, sizeof b, SQLT_STR, &ib, nullptr, &cb, 0);
    // One fetch that both truncates and meets a NULL returns OCI_SUCCESS_WITH_INFO (1), with error
    // 24345 on the error handle.
    EXPECT_EQ(api.OCIStmtFetch2(st, s->err, 1, OCI_FETCH_NEXT, 0, 0), 1);
    EXPECT_EQ(s->errorCode(), 24345);
    EXPECT_STREQ(a, "あい");
    // On truncation the indicator holds the untruncated length, 15, and the return code is 1406.
    EXPECT_EQ(ia, 15);
    EXPECT_EQ(ca, 1406);
    // A NULL gives indicator -1 and return code 1405.
    EXPECT_EQ(ib, -1);
    EXPECT_EQ(cb, 1405);
    for (unsigned char c : b) EXPECT_EQ(c, 0xA5);
    // The table has one row, so the next fetch returns OCI_NO_DATA.
    EXPECT_EQ(api.OCIStmtFetch2(st, s->err, 1, OCI_FETCH_NEXT, 0, 0), 100);
    api.OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(StatementTest, MissingTableOffsetInCallerBytes) {
    EXPECT_EQ(s->exec("select * from nosuch where x = 1"), -1);
    EXPECT_EQ(s->errorCode(), 942);
    // The offset is zero-based in bytes: "select * from " is 14 bytes, so 14 is where "nosuch"
    // starts.
    EXPECT_EQ(s->lastOffset(), 14);
    // Drops the fixture session, then sets NLS_LANG before creating the next session so that
    // session uses the Shift-JIS client character set. setenv changes the whole process
    // environment.
    s.reset();
    setenv("NLS_LANG", "JAPANESE_JAPAN.JA16SJISTILDE", 1);
    Session8 sj(api);
    ASSERT_EQ(sj.logon("system", "manager"), 0);
    // "select 'あい' from nosuch": the two kana are 4 bytes in CP932, 6 in UTF-8.
    std::string sql = "select '\x82\xa0\x82\xa2' from nosuch";
    // The literal is 4 bytes in the client encoding. The offset is 8 ("select '") + 4 + 7 ("' from
    // ") = 19. Counted in UTF-8 it would be 21, so the offset is in caller bytes.
    EXPECT_EQ(sj.exec(sql), -1);
    EXPECT_EQ(sj.errorCode(), 942);
    EXPECT_EQ(sj.lastOffset(), 19);
}

TEST_F(StatementTest, TextsStayWithinTheirBuffers) {
    // "select 1 from" is 13 bytes and fails at its end; the offset must point inside the text, not
    // past it.
    EXPECT_EQ(s->exec("select 1 from"), -1);
    EXPECT_LT(s->lastOffset(), 13) << "the offset lies inside the text";
    s.reset();
    setenv("NLS_LANG", "JAPANESE_JAPAN.JA16SJISTILDE", 1);
    Session8 sj(api);
    ASSERT_EQ(sj.logon("system", "manager"), 0);
    // The message names a column in Japanese; a 56-byte buffer cuts it at a whole character.
    ASSERT_EQ(sj.exec("create table t (\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8 varchar2(1))"), 0)
        << sj.errorText();
    // Inserting 'xx' into a varchar2(1) column fails with 12899, whose message names the Japanese
    // column.
    EXPECT_EQ(sj.exec("insert into t values ('xx')"), -1);
    // The 'Z' fill marks bytes OCIErrorGet did not write; strlen below relies on it writing a NUL.
    char buf[56];
    std::memset(buf, 'Z', sizeof buf);
    sb4 code = 0;
    ASSERT_EQ(
        api.OCIErrorGet(sj.err, 1, nullptr, &code, reinterpret_cast<OraText*>(buf), 56, OCI_HTYPE_ERROR), 0);
    EXPECT_EQ(code, 12899);
    size_t n = std::strlen(buf);
    // 56 bytes leave room for 55 characters of text plus NUL. Only 54 are used, because the 55th
    // byte would start a two-byte character with no room for its second byte.
    EXPECT_EQ(n, 54u) << buf;
    // No half character at the end: count lead bytes from the start.
    size_t k = 0;
    // Walks the text, treating 0x81..0x9F as lead bytes of two-byte characters. If the last byte
    // were a lone lead byte, k would end at n+1, not n.
    while (k < n)
        k += (static_cast<unsigned char>(buf[k]) >= 0x81 && static_cast<unsigned char>(buf[k]) <= 0x9f) ? 2
                                                                                                        : 1;
    EXPECT_EQ(k, n);
}

TEST_F(StatementTest, BindsAreReadAtExecute) {
    ASSERT_EQ(s->exec("create table t (a number, b varchar2(5))"), 0);
    OCIStmt* st = nullptr;
    api.OCIHandleAlloc(s->env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
    const char* sql = "insert into t (a, b) values (:v, :X1)";
    api.OCIStmtPrepare(st, s->err, reinterpret_cast<const OraText*>(sql), ub4(std::strlen(sql)), 1, 0);
    int value = 1;
    // An empty SQLT_STR value is inserted as NULL, as the final queries check.
    char text[6] = "";
    OCIBind *b0 = nullptr, *b1 = nullptr, *b2 = nullptr;
    // :V binds the placeholder :v, since names are matched without regard to case.
    ASSERT_EQ(api.OCIBindByName(st, &b0, s->err, reinterpret_cast<const OraText*>(":V"), 2, &value, 4,
                                SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, 0),
              0);
    // A name absent from the statement is refused at bind time with 1036, before any execute.
    EXPECT_EQ(api.OCIBindByName(st, &b2, s->err, reinterpret_cast<const OraText*>(":nosuch"), 7, &value, 4,
                                SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, 0),
              -1);
    EXPECT_EQ(s->errorCode(), 1036);
    // Executing with :X1 still unbound fails with 1008. The failure leaves the statement usable
    // for the later execute.
    EXPECT_EQ(api.OCIStmtExecute(s->svc, st, s->err, 1, 0, nullptr, nullptr, 0), -1);
    EXPECT_EQ(s->errorCode(), 1008);
    api.OCIBindByName(st, &b1, s->err, reinterpret_cast<const OraText*>(":X1"), 3, text, sizeof text,
                      SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, 0);
    // value changes after its bind. The row gets 7, which shows that bound buffers are read at
    // execute time, not bind time.
    value = 7;
    ASSERT_EQ(api.OCIStmtExecute(s->svc, st, s->err, 1, 0, nullptr, nullptr, 0), 0) << s->errorText();
    api.OCIHandleFree(st, OCI_HTYPE_STMT);
    EXPECT_EQ(s->value("select a from t"), "7");
    // The b column came from the empty text buffer, which shows up as NULL.
    EXPECT_EQ(s->value("select b from t"), "<NULL>");
    EXPECT_EQ(s->value("select count(*) from t where b is null"), "1");
}

TEST_F(StatementTest, ArrayInsertStopsAtTheFailingRow) {
    ASSERT_EQ(s->exec("create table t (a number(5), b varchar2(10) not null, c number)"), 0);
    const int rows = 50;
    // Slot sizes are 8 for a, 11 for b and 8 for c. Row i holds a=i, b="b"+i, c=2*i, so row 35 has
    // a=35.
    std::vector<char> a(rows * 8), b(rows * 11), c(rows * 8);
    std::vector<sb2> ib(rows, 0);
    for (int i = 0; i < rows; ++i) {
        std::string va = std::to_string(i), vb = "b" + va, vc = std::to_string(i * 2);
        std::memcpy(&a[size_t(i) * 8], va.c_str(), va.size() + 1);
        std::memcpy(&b[size_t(i) * 11], vb.c_str(), vb.size() + 1);
        std::memcpy(&c[size_t(i) * 8], vc.c_str(), vc.size() + 1);
    }
    // Only row 36 is NULL in b, which is declared not null, so the array stops there.
    ib[36] = -1;
    OCIStmt* st = nullptr;
    api.OCIHandleAlloc(s->env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
    // Each placeholder sits on its own line, so the line holding the error offset tells which
    // value failed.
    std::string sql = "insert into \"SYSTEM\".\"T\" (\"A\", \"B\", \"C\") \nvalues (:X0, \n:X1, \n:X2)";
    api.OCIStmtPrepare(st, s->err, reinterpret_cast<const OraText*>(sql.data()), ub4(sql.size()), 1, 0);
    OCIBind* bh[3] = {};
    api.OCIBindByName(st, &bh[0], s->err, reinterpret_cast<const OraText*>(":X0"), 3, a.data(), 8, SQLT_STR,
                      nullptr, nullptr, nullptr, 0, nullptr, 0);
    api.OCIBindByName(st, &bh[1], s->err, reinterpret_cast<const OraText*>(":X1"), 3, b.data(), 11, SQLT_STR,
                      ib.data(), nullptr, nullptr, 0, nullptr, 0);
    api.OCIBindByName(st, &bh[2], s->err, reinterpret_cast<const OraText*>(":X2"), 3, c.data(), 8, SQLT_STR,
                      nullptr, nullptr, nullptr, 0, nullptr, 0);
    // The whole execute fails with 1400, and the message names the column as "SYSTEM"."T"."B".
    EXPECT_EQ(api.OCIStmtExecute(s->svc, st, s->err, rows, 0, nullptr, nullptr, 0), -1);
    EXPECT_EQ(s->errorCode(), 1400);
    EXPECT_NE(s->errorText().find("(\"SYSTEM\".\"T\".\"B\")"), std::string::npos) << s->errorText();
    ub4 count = 0;
    ub2 offset = 0;
    api.OCIAttrGet(st, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_ROW_COUNT, s->err);
    api.OCIAttrGet(st, OCI_HTYPE_STMT, &offset, nullptr, OCI_ATTR_PARSE_ERROR_OFFSET, s->err);
    // Iterations 0..35 succeeded, so 36 rows were processed before row 36 failed.
    EXPECT_EQ(count, 36u);
    // The offset lies on line 3, the second value: "line - 2" names column 1 (B).
    int line = 1;
    // Counts the newlines before the offset; line starts at 1.
    for (ub2 k = 0; k < offset; ++k) line += sql[k] == '\n';
    EXPECT_EQ(line, 3);
    EXPECT_EQ(sql.compare(offset, 3, ":X1"), 0);
    api.OCIHandleFree(st, OCI_HTYPE_STMT);
    // The rows before the failing one stay inserted: the error does not undo earlier iterations.
    // The highest a is therefore 35.
    EXPECT_EQ(s->value("select count(*) from t"), "36");
    EXPECT_EQ(s->value("select max(a) from t"), "35");
}

TEST_F(StatementTest, ReturningRowidFindsTheRow) {
    ASSERT_EQ(s->exec("create table t (a varchar2(10))"), 0);
    OCIStmt* st = nullptr;
    api.OCIHandleAlloc(s->env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
    std::string sql = "insert into \"SYSTEM\".\"T\" (\"A\") \nvalues (:X0) \nreturning rowid into :rid";
    api.OCIStmtPrepare(st, s->err, reinterpret_cast<const OraText*>(sql.data()), ub4(sql.size()), 1, 0);
    char value[] = "hello";
    // The row id comes back as text into a 24-byte SQLT_STR buffer.
    char rid[24];
    OCIBind *b0 = nullptr, *b1 = nullptr;
    api.OCIBindByName(st, &b0, s->err, reinterpret_cast<const OraText*>(":X0"), 3, value, sizeof value,
                      SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, 0);
    api.OCIBindByName(st, &b1, s->err, reinterpret_cast<const OraText*>(":rid"), 4, rid, sizeof rid, SQLT_STR,
                      nullptr, nullptr, nullptr, 0, nullptr, 0);
    ASSERT_EQ(api.OCIStmtExecute(s->svc, st, s->err, 1, 0, nullptr, nullptr, 0), 0) << s->errorText();
    // The returned row id text is 18 characters long.
    EXPECT_EQ(std::strlen(rid), 18u);
    api.OCIHandleFree(st, OCI_HTYPE_STMT);
    std::vector<Row> rows;
    // Both the quoted "ROWID" and the plain rowid spelling must find the row. Row is read as a
    // list of optional strings.
    ASSERT_EQ(s->query("select a from \"SYSTEM\".\"T\" where \"ROWID\" = :X0", rows, {rid}), 0)
        << s->errorText();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(*rows[0][0], "hello");
    ASSERT_EQ(s->query("select a from t where rowid = :X0", rows, {rid}), 0);
    EXPECT_EQ(rows.size(), 1u);
    // Text that is not a row id is refused with 1410.
    EXPECT_EQ(s->query("select a from t where rowid = :X0", rows, {"not-a-rowid"}), -1);
    EXPECT_EQ(s->errorCode(), 1410);

    // A row id that does not fit its buffer fails and undoes the insert.
    api.OCIHandleAlloc(s->env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
    api.OCIStmtPrepare(st, s->err, reinterpret_cast<const OraText*>(sql.data()), ub4(sql.size()), 1, 0);
    // An 8-byte buffer cannot hold the 18-character row id plus NUL.
    char small[8];
    api.OCIBindByName(st, &b0, s->err, reinterpret_cast<const OraText*>(":X0"), 3, value, sizeof value,
                      SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, 0);
    api.OCIBindByName(st, &b1, s->err, reinterpret_cast<const OraText*>(":rid"), 4, small, sizeof small,
                      SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, 0);
    // The execute fails. The count of 1 afterwards shows that the second insert was undone, not
    // kept.
    EXPECT_EQ(api.OCIStmtExecute(s->svc, st, s->err, 1, 0, nullptr, nullptr, 0), -1);
    api.OCIHandleFree(st, OCI_HTYPE_STMT);
    EXPECT_EQ(s->value("select count(*) from t"), "1");
}

TEST_F(StatementTest, UpdateCountsRowsAndNamesTheFunction) {
    fill(20);
    ASSERT_EQ(s->exec("update big set name = 'x' where id <= 7"), 0);
    ub4 count = 0;
    ub2 code = 0;
    // The statement attributes are read from the session's own s->stmt, which exec just used: the
    // update touched ids 1..7.
    api.OCIAttrGet(s->stmt, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_ROW_COUNT, s->err);
    api.OCIAttrGet(s->stmt, OCI_HTYPE_STMT, &code, nullptr, OCI_ATTR_SQLFNCODE, s->err);
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(code, OCI_FNCODE_UPDATE);
    // This deletes ids 19 and 20, but only the function code is checked here.
    ASSERT_EQ(s->exec("delete from big where id > 18"), 0);
    api.OCIAttrGet(s->stmt, OCI_HTYPE_STMT, &code, nullptr, OCI_ATTR_SQLFNCODE, s->err);
    EXPECT_EQ(code, OCI_FNCODE_DELETE);
    // Oracle 7: an UPDATE through oexec sets rows processed and the function type.
    Lda_Def lda{};
    // Converts the OCI8 service context into an Oracle 7 logon area on the same session, so the
    // cursor below sees the same data.
    ASSERT_EQ(api.OCISvcCtxToLda(s->svc, s->err, &lda), 0);
    Cda_Def cda{};
    api.oopen(&cda, &lda, nullptr, -1, -1, nullptr, -1);
    api.oparse(&cda, reinterpret_cast<OraText*>(const_cast<char*>("update big set name = 'y' where id <= 7")),
               -1, 1, 1);
    // oexec sets rpc to the 7 rows updated, and ft to the same function code that OCI8 reports.
    EXPECT_EQ(api.oexec(&cda), 0);
    EXPECT_EQ(cda.rpc, 7u);
    EXPECT_EQ(cda.ft, OCI_FNCODE_UPDATE);
    api.oclose(&cda);
}

// Describes the query without running it: ROWID plus the five columns of A.*, six in all.
TEST_F(StatementTest, DescribeOnlyOfTheRowidQuery) {
    ASSERT_EQ(s->exec("create table t (id number(10,2) not null, name varchar2(30), price number, "
                      "code char(3), born date)"),
              0);
    const char* sql = "SELECT ROWID, A.* FROM \"SYSTEM\".\"T\" A";
    OCIStmt* st = nullptr;
    api.OCIHandleAlloc(s->env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
    api.OCIStmtPrepare(st, s->err, reinterpret_cast<const OraText*>(sql), ub4(std::strlen(sql)), 1, 0);
    ASSERT_EQ(api.OCIStmtExecute(s->svc, st, s->err, 1, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY), 0)
        << s->errorText();
    ub4 n = 0;
    api.OCIAttrGet(st, OCI_HTYPE_STMT, &n, nullptr, OCI_ATTR_PARAM_COUNT, s->err);
    // The count of 6 covers ROWID plus the five table columns.
    ASSERT_EQ(n, 6u);
    struct Want {
        const char* name;
        ub2 type, size;
        int precision, scale;
        int nullable;
    };
    // number(10,2) gives precision 10 and scale 2. A bare number gives precision 0 and scale -127,
    // seen here as 129. NOT NULL gives nullable 0. ROWID has size 10 and date has size 7.
    const Want want[] = {{"ROWID", SQLT_RID, 10, 0, 0, 1}, {"ID", SQLT_NUM, 22, 10, 2, 0},
                         {"NAME", SQLT_CHR, 30, 0, 0, 1},  {"PRICE", SQLT_NUM, 22, 0, 129, 1},
                         {"CODE", SQLT_AFC, 3, 0, 0, 1},   {"BORN", SQLT_DAT, 7, 0, 0, 1}};
    for (ub4 i = 0; i < n; ++i) {
        void* p = nullptr;
        ASSERT_EQ(api.OCIParamGet(st, OCI_HTYPE_STMT, s->err, &p, i + 1), 0);
        ub2 type = 0, size = 0;
        sb2 precision = 0;
        sb2 scale = 0; // one byte is written: -127 reads 129
        ub1 nullable = 0;
        char* name = nullptr;
        ub4 len = 0;
        api.OCIAttrGet(p, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, s->err);
        api.OCIAttrGet(p, OCI_DTYPE_PARAM, &size, nullptr, OCI_ATTR_DATA_SIZE, s->err);
        api.OCIAttrGet(p, OCI_DTYPE_PARAM, &name, &len, OCI_ATTR_NAME, s->err);
        api.OCIAttrGet(p, OCI_DTYPE_PARAM, &precision, nullptr, OCI_ATTR_PRECISION, s->err);
        api.OCIAttrGet(p, OCI_DTYPE_PARAM, &scale, nullptr, OCI_ATTR_SCALE, s->err);
        api.OCIAttrGet(p, OCI_DTYPE_PARAM, &nullable, nullptr, OCI_ATTR_IS_NULL, s->err);
        EXPECT_EQ(std::string(name, len), want[i].name);
        EXPECT_EQ(type, want[i].type) << want[i].name;
        EXPECT_EQ(size, want[i].size) << want[i].name;
        // Precision and scale are compared only for numbers; for other types they are not checked.
        if (type == SQLT_NUM) {
            EXPECT_EQ(precision, want[i].precision) << want[i].name;
            EXPECT_EQ(scale, want[i].scale) << want[i].name;
        }
        EXPECT_EQ(nullable, want[i].nullable) << want[i].name;
    }
    api.OCIHandleFree(st, OCI_HTYPE_STMT);

    // Oracle 7 describe: names, and 1007 past the last column.
    Lda_Def lda{};
    api.OCISvcCtxToLda(s->svc, s->err, &lda);
    Cda_Def cda{};
    api.oopen(&cda, &lda, nullptr, -1, -1, nullptr, -1);
    api.oparse(&cda, reinterpret_cast<OraText*>(const_cast<char*>(sql)), -1, 1, 1);
    // cbufl set to 3 limits the name to 3 bytes and also receives the length that was returned.
    sb4 dbsize = 0, cbufl = 3, dsize = 0;
    sb2 dbtype = 0, prec = 0, scale = 0, nullok = 0;
    sb1 cbuf[8] = {};
    // Position 3 is NAME, after ROWID and ID, and it comes back cut to "NAM".
    EXPECT_EQ(api.odescr(&cda, 3, &dbsize, &dbtype, cbuf, &cbufl, &dsize, &prec, &scale, &nullok), 0);
    EXPECT_EQ(cbufl, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(cbuf), 3), "NAM");
    EXPECT_EQ(dbtype, SQLT_CHR);
    // Position 7 is past the six select-list items, so odescr fails with rc 1007.
    EXPECT_NE(api.odescr(&cda, 7, &dbsize, &dbtype, cbuf, &cbufl, &dsize, &prec, &scale, &nullok), 0);
    EXPECT_EQ(cda.rc, 1007);
    api.oclose(&cda);
}

TEST_F(StatementTest, SelectListNamesAndTypes) {
    OCIStmt* st = nullptr;
    api.OCIHandleAlloc(s->env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
    // The trailing newline after dual is part of the text and must still parse.
    const char* sql =
        "select user, 0 as mview_flg, 'X' as \"ROWID\", 'abc', nvl(null, 'q') x, 1 + 2, '' from dual \n";
    api.OCIStmtPrepare(st, s->err, reinterpret_cast<const OraText*>(sql), ub4(std::strlen(sql)), 1, 0);
    ASSERT_EQ(api.OCIStmtExecute(s->svc, st, s->err, 1, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY), 0)
        << s->errorText();
    // The expected names follow these rules: user becomes USER, aliases are uppercased, a quoted
    // alias keeps its case, and literals keep their quotes. The expression 1 + 2 is named without
    // its spaces.
    const char* names[] = {"USER", "MVIEW_FLG", "ROWID", "'abc'", "X", "1+2", "''"};
    // String literals describe as fixed char whose size is the literal's length: 'abc' is 3 and
    // 'X' is 1. The empty literal is varchar with size 0. user and nvl describe as varchar of size
    // 4000.
    const ub2 types[] = {SQLT_CHR, SQLT_NUM, SQLT_AFC, SQLT_AFC, SQLT_CHR, SQLT_NUM, SQLT_CHR};
    const ub2 sizes[] = {4000, 22, 1, 3, 4000, 22, 0};
    for (ub4 i = 0; i < 7; ++i) {
        void* p = nullptr;
        ASSERT_EQ(api.OCIParamGet(st, OCI_HTYPE_STMT, s->err, &p, i + 1), 0);
        char* name = nullptr;
        ub4 len = 0;
        ub2 type = 0, size = 0;
        api.OCIAttrGet(p, OCI_DTYPE_PARAM, &name, &len, OCI_ATTR_NAME, s->err);
        api.OCIAttrGet(p, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, s->err);
        api.OCIAttrGet(p, OCI_DTYPE_PARAM, &size, nullptr, OCI_ATTR_DATA_SIZE, s->err);
        EXPECT_EQ(std::string(name, len), names[i]);
        EXPECT_EQ(type, types[i]) << names[i];
        EXPECT_EQ(size, sizes[i]) << names[i];
    }
    api.OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(StatementTest, ControlInjectsFailures) {
    // Makes the next OCIStmtExecute fail with 1013. The following exec succeeds, so the injection
    // applies only once.
    ASSERT_EQ(api.ctl("fail OCIStmtExecute 1013"), "ok");
    EXPECT_EQ(s->exec("select 1 from dual"), -1);
    EXPECT_EQ(s->errorCode(), 1013);
    EXPECT_EQ(s->exec("select 1 from dual"), 0);
    ASSERT_EQ(s->exec("create table t (a number)"), 0);
    // Makes iteration 2 of the next array execute fail with 1013.
    ASSERT_EQ(api.ctl("fail_iteration 2 1013"), "ok");
    std::vector<char> a(5 * 4, '\0');
    // Five 4-byte slots holding "1".."5", each followed by zero bytes.
    for (int i = 0; i < 5; ++i) a[size_t(i) * 4] = char('1' + i);
    OCIStmt* st = nullptr;
    api.OCIHandleAlloc(s->env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
    const char* sql = "insert into t values (:X0)";
    api.OCIStmtPrepare(st, s->err, reinterpret_cast<const OraText*>(sql), ub4(std::strlen(sql)), 1, 0);
    OCIBind* b = nullptr;
    api.OCIBindByName(st, &b, s->err, reinterpret_cast<const OraText*>(":X0"), 3, a.data(), 4, SQLT_STR,
                      nullptr, nullptr, nullptr, 0, nullptr, 0);
    EXPECT_EQ(api.OCIStmtExecute(s->svc, st, s->err, 5, 0, nullptr, nullptr, 0), -1);
    ub4 count = 0;
    api.OCIAttrGet(st, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_ROW_COUNT, s->err);
    // Iterations 0 and 1 completed before iteration 2 failed, so ROW_COUNT is 2.
    EXPECT_EQ(count, 2u);
    api.OCIHandleFree(st, OCI_HTYPE_STMT);
    // An unrecognised control command answers with a failure text, not "ok".
    EXPECT_EQ(api.ctl("bogus"), "fail: unknown command");
}

TEST_F(StatementTest, LostSessionRollsBackAndRefusesLaterCalls) {
    ASSERT_EQ(s->exec("create table t (a number)"), 0);
    ASSERT_EQ(s->exec("insert into t values (1)"), 0);
    Session8 other(api);
    ASSERT_EQ(other.logon("system", "manager"), 0);
    // Lets one more OCIStmtExecute through, then loses the session of the next caller.
    ASSERT_EQ(api.ctl("lose_session OCIStmtExecute after 1"), "ok");
    EXPECT_EQ(other.exec("select 1 from dual"), 0); // the other session's call is let through
    // Row 1 is still uncommitted. The lost call gives 3113, and every later call on that session
    // gives 3114, the commit included.
    EXPECT_EQ(s->exec("insert into t values (2)"), -1);
    EXPECT_EQ(s->errorCode(), 3113);
    EXPECT_EQ(s->exec("select 1 from dual"), -1);
    EXPECT_EQ(s->errorCode(), 3114);
    EXPECT_EQ(api.OCITransCommit(s->svc, s->err, 0), -1);
    EXPECT_EQ(s->errorCode(), 3114);
    // Rolled back and unlocked: the other session writes at once.
    EXPECT_EQ(other.value("select count(*) from t"), "0");
    // The insert succeeds at once, which shows that the lost session released its locks when it
    // rolled back.
    EXPECT_EQ(other.exec("insert into t values (3)"), 0) << other.errorText();
    EXPECT_EQ(other.exec("commit"), 0);
    // A fresh logon works.
    Session8 fresh(api);
    // A new logon after the loss works normally and sees only row 3.
    ASSERT_EQ(fresh.logon("system", "manager"), 0);
    EXPECT_EQ(fresh.value("select count(*) from t"), "1");

    // Oracle 7: the loss at ocom, then every cursor call of that logon gives 3114.
    Session7 s7(api);
    ASSERT_EQ(s7.logon("system", "manager"), 0);
    Cda_Def cda{};
    api.oopen(&cda, &s7.lda, nullptr, -1, -1, nullptr, -1);
    const char* sql = "insert into t values (4)";
    // Oracle 7 part: inserts row 4 uncommitted, then loses the session at the commit call.
    ASSERT_EQ(api.oparse(&cda, reinterpret_cast<OraText*>(const_cast<char*>(sql)), -1, 1, 1), 0);
    ASSERT_EQ(api.oexec(&cda), 0);
    ASSERT_EQ(api.ctl("lose_session ocom"), "ok");
    // The commit itself fails with 3113 on the logon area.
    EXPECT_NE(api.ocom(&s7.lda), 0);
    EXPECT_EQ(s7.lda.rc, 3113);
    // Later calls on the same logon fail with 3114, both through the cursor (rc in the cda) and
    // through the logon (rc in the lda).
    EXPECT_NE(api.oexec(&cda), 0);
    EXPECT_EQ(cda.rc, 3114);
    EXPECT_NE(api.orol(&s7.lda), 0);
    EXPECT_EQ(s7.lda.rc, 3114);
    api.oclose(&cda);
    // The count is still 1, so the uncommitted row 4 was rolled back.
    EXPECT_EQ(fresh.value("select count(*) from t"), "1");
    // lose_session without an entry point answers with its usage text.
    EXPECT_EQ(api.ctl("lose_session"), "fail: lose_session <entry point> [after <n>]");
}

// Array DML whose values are converted before the step gives what the text
// as translated gives (checks run in it, as a row delay makes every row
// run): the same status, error, position, row count and table, for values
// that convert and values each check refuses, row ids of the table, of
// another table and none, a value refused in a row no row id finds, and a
// duplicate key the step refuses.
TEST_F(StatementTest, ValuesConvertedBeforeTheStepGiveWhatTheChecksGive) {
    // Columns cover number scale and precision, not null, char, date, raw and timestamp
    // conversions. The primary key on id gives the duplicate-key case.
    ASSERT_EQ(s->exec("create table t (id number(5) primary key, n number(6,2), v varchar2(5) not null, "
                      "c char(3), d date, r raw(2), ts timestamp(3))"),
              0);
    ASSERT_EQ(s->exec("create table other (x number)"), 0);
    ASSERT_EQ(s->exec("insert into other values (1)"), 0);
    ASSERT_EQ(s->exec("alter session set nls_date_format = 'YYYY/MM/DD HH24:MI'"), 0);
    ASSERT_EQ(s->exec("commit"), 0);
    // A valid row id from a different table, used to test row ids that match nothing in t.
    const std::string otherRowid = s->value("select rowid from other");
    // Runs sql over rows of values (":X0".., "" NULL) and describes all it gives.
    auto run = [&](const std::string& sql, const std::vector<std::vector<std::string>>& rows) {
        // Every row must have the same width as rows[0], and rows must not be empty. Each value
        // gets a 40-byte slot, so it may be at most 39 bytes long.
        const size_t width = rows[0].size(), room = 40;
        // The buffers are column-major: all rows of column c are contiguous, starting at
        // c*rows*room, so each column binds as one array.
        std::vector<char> buf(rows.size() * width * room);
        std::vector<sb2> ind(rows.size() * width);
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < width; ++c) {
                // With 3 rows, column 2 of row 1 lands at (2*3+1)*40 = 280.
                std::memcpy(&buf[(c * rows.size() + r) * room], rows[r][c].c_str(), rows[r][c].size() + 1);
                // An empty value binds as NULL through indicator -1 instead of as text.
                ind[c * rows.size() + r] = rows[r][c].empty() ? -1 : 0;
            }
        OCIStmt* st = nullptr;
        api.OCIHandleAlloc(s->env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
        api.OCIStmtPrepare(st, s->err, reinterpret_cast<const OraText*>(sql.data()), ub4(sql.size()), 1, 0);
        for (size_t c = 0; c < width; ++c) {
            OCIBind* b = nullptr;
            std::string name = ":X" + std::to_string(c);
            // The bind name is built as ":X" plus the column index, so the SQL must number its
            // placeholders from :X0.
            api.OCIBindByName(st, &b, s->err, reinterpret_cast<const OraText*>(name.data()), sb4(name.size()),
                              &buf[c * rows.size() * room], sb4(room), SQLT_STR, &ind[c * rows.size()],
                              nullptr, nullptr, 0, nullptr, 0);
        }
        // Runs once per row. The result records the return code, error text, ROW_COUNT and error
        // offset, followed by the table contents.
        sword rc = api.OCIStmtExecute(s->svc, st, s->err, ub4(rows.size()), 0, nullptr, nullptr, 0);
        ub4 count = 0;
        ub2 offset = 0;
        api.OCIAttrGet(st, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_ROW_COUNT, s->err);
        api.OCIAttrGet(st, OCI_HTYPE_STMT, &offset, nullptr, OCI_ATTR_PARSE_ERROR_OFFSET, s->err);
        // Error text is included only when the execute did not succeed.
        std::string out = std::to_string(rc) + " " + (rc ? s->errorText() : "") + " rows " +
                          std::to_string(count) + " at " + std::to_string(offset) + ":";
        api.OCIHandleFree(st, OCI_HTYPE_STMT);
        std::vector<Row> table;
        // to_char with an explicit format keeps the output independent of nls_date_format. Order
        // by id makes the text comparable between runs.
        s->query("select id, n, v, c, to_char(d, 'YYYY-MM-DD HH24:MI:SS'), r, ts from t order by id", table);
        for (const Row& row : table)
            for (const auto& v : row) out += " " + v.value_or("-");
        return out;
    };
    // Both ways, the second after the first was rolled back.
    auto both = [&](const std::string& sql, const std::vector<std::vector<std::string>>& rows) {
        // The first run is the default path, where values are converted before the step.
        std::string converted = run(sql, rows);
        // Rolls back so the checked run starts from the same table state.
        EXPECT_EQ(api.OCITransRollback(s->svc, s->err, 0), 0);
        // delay_rows 1 makes every row run, so the checks run in the translated text. It is reset
        // to 0 afterwards so later runs use the default path.
        EXPECT_EQ(api.ctl("delay_rows 1"), "ok");
        std::string checked = run(sql, rows);
        EXPECT_EQ(api.ctl("delay_rows 0"), "ok");
        EXPECT_EQ(api.OCITransRollback(s->svc, s->err, 0), 0);
        // Status, error, offset, count and table must all match exactly.
        EXPECT_EQ(converted, checked) << sql;
    };
    // The values clause is on its own line, so the offsets of the two paths are compared on the
    // same layout.
    const std::string insert =
        "insert into t (id, n, v, c, d, r, ts) \nvalues (:X0, :X1, :X2, :X3, :X4, :X5, :X6)";
    const std::vector<std::string> good = {
        "1", "12.345", "abc", "x", "2021-03-04 05:06:07", "0aF", "2021-03-04 05:06:07.12345"};
    // Each row a value of its own in the second row.
    const std::vector<std::pair<size_t, std::string>> bad = {{0, "1"},
                                                             {1, "1x"},
                                                             {1, "12345.6"},
                                                             {2, "abcdef"},
                                                             {2, ""},
                                                             {3, "long"},
                                                             {4, "2021/13/01 00:00"},
                                                             {4, "yesterday"},
                                                             {4, "2021/03/04 05:06"},
                                                             {5, "zz"},
                                                             {6, "2021-02-30 00:00:00"},
                                                             {1, " -1.5e2 "},
                                                             {4, ""}};
    // Rows one and three are good, with ids 1 and 3. Row two has id 2 with one value replaced, so
    // each failure falls in the middle row.
    for (const auto& [col, value] : bad) {
        std::vector<std::string> second = good;
        // {0, "1"} overrides this id with the first row's id, which gives the duplicate key case.
        second[0] = "2";
        second[col] = value;
        std::vector<std::string> third = good;
        third[0] = "3";
        both(insert, {good, second, third});
    }
    // Inserts and keeps ids 1 and 2, the second with NULL d, r and ts, so the updates and deletes
    // have row ids to use. The check looks only for return code 0.
    ASSERT_EQ(run(insert, {good, {"2", "1", "b", "c", "", "", ""}}).substr(0, 2), "0 ");
    ASSERT_EQ(s->exec("commit"), 0);
    std::vector<Row> ids;
    ASSERT_EQ(s->query("select rowid from t order by id", ids), 0);
    // row1 and row2 are the row ids of ids 1 and 2, taken in id order.
    const std::string row1 = *ids[0][0], row2 = *ids[1][0];
    // One update uses the plain rowid form and the other the quoted "ROWID" form. They set n and v
    // respectively.
    for (const std::string& update : {std::string("update t \nset n = :X0 \nwhere rowid = :X1"),
                                      std::string("update t \nset v = :X0 \nwhere \"ROWID\" = :X1")}) {
        // The batch mixes a row id of t, one of table other, and a NULL row id with a refused
        // value, followed by a good row.
        both(update, {{"7.5", row1}, {"abcdef", otherRowid}, {"1x", ""}, {"8", row2}});
        // "AAAA" is not a valid row id, and it sits between two good rows.
        both(update, {{"7.5", row1}, {"9", "AAAA"}, {"8", row2}});
        // The refused value comes in the first row.
        both(update, {{"1x", row2}, {"8", row1}});
    }
    // Mixes another table's row id, row ids of t and invalid text.
    both("delete from t where rowid = :X0", {{otherRowid}, {row2}, {"nonsense"}, {row1}});
    // A NULL row id comes before a valid one.
    both("delete from t where rowid = :X0", {{""}, {row1}});
}
