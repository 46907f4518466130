// Environment, logon and transactions in both call sets.
#include "oci_fixture.h"

#include "platform/oci/testing/sqlite_file.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ocitest;

namespace {

// Returns the character-set name a fresh environment reports, so each call picks up NLS_LANG as it
// stands at that moment; gives "<fail>" when the environment cannot be created. Both handles are
// freed before returning, so repeated calls leave nothing allocated.
std::string charset(Api& api) {
    OCIEnv* env = nullptr;
    if (api.OCIEnvCreate(&env, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr) != 0)
        return "<fail>";
    OCIError* err = nullptr;
    api.OCIHandleAlloc(env, reinterpret_cast<void**>(&err), OCI_HTYPE_ERROR, 0, nullptr);
    // Zero-filled so that the returned string ends within the buffer even if the query writes
    // nothing.
    char buf[1024] = {};
    api.OCINlsGetInfo(err, err, reinterpret_cast<OraText*>(buf), sizeof buf, OCI_NLS_CHARSET_NAME);
    api.OCIHandleFree(err, OCI_HTYPE_ERROR);
    api.OCIHandleFree(env, OCI_HTYPE_ENV);
    return buf;
}

// Another process holding a write lock on a file until the object goes (or
// for forMs): on a whole database file, or on its WAL index the locks of a
// process recovering it (writer, checkpointer, recoverer: bytes 120-122)
// with the second copy of the index's header (bytes 48-95) half rewritten.
class OtherProcessLock {
public:
    // A separate process is needed because POSIX record locks belong to a process: a lock taken
    // from the test's own process would not conflict with the locks the library takes in that same
    // process. The constructor returns only after the child reports through the pipe that its lock
    // is in place, so the test never races the lock.
    explicit OtherProcessLock(const std::string& path, bool recovery = false, int forMs = -1) {
        int ready[2];
        // If the pipe or fork fails, pid_ stays non-positive and the destructor does nothing.
        if (::pipe(ready) != 0 || (pid_ = ::fork()) < 0) return;
        if (pid_ == 0) {
            struct flock lock = {};
            lock.l_type = F_WRLCK;
            // In recovery mode only bytes 120-122 of the WAL index are locked (start 120, length
            // 3); otherwise start 0 with length 0 locks the whole file to its end.
            lock.l_start = recovery ? 120 : 0;
            lock.l_len = recovery ? 3 : 0;
            const int fd = ::open(path.c_str(), O_RDWR);
            unsigned char b = 0;
            char ok =
                fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 && (!recovery || ::pread(fd, &b, 1, 56) == 1);
            // XOR with 1 toggles the low bit, so the byte always changes whatever its old value
            // was.
            b ^= 1;
            if (ok && recovery) ok = ::pwrite(fd, &b, 1, 56) == 1;
            // A poll with no descriptors just sleeps for forMs milliseconds; the default -1 sleeps
            // until the destructor kills the child. Nothing is written back, so the flipped byte
            // stays in place.
            if (::write(ready[1], &ok, 1) == 1 && ok) ::poll(nullptr, 0, forMs);
            ::_exit(0);
        }
        char ok = 0;
        // The read blocks until the child has written its status byte; a zero byte means the open,
        // lock or header write failed.
        EXPECT_TRUE(::read(ready[0], &ok, 1) == 1 && ok) << path;
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~OtherProcessLock() {
        // SIGKILL ends the child, and its locks go with it; waitpid then reaps it. A child that
        // has already finished its timed sleep is still a zombie, so kill succeeds and the wait
        // reaps it.
        if (pid_ > 0 && ::kill(pid_, SIGKILL) == 0) ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

} // namespace

// The character set is the part of NLS_LANG after the dot. With the variable unset, the name
// expected here is JA16SJISTILDE, and an unknown name makes environment creation itself fail with
// -1.
TEST_F(OciTest, ClientCharacterSetFromNlsLang) {
    setenv("NLS_LANG", "JAPANESE_JAPAN.AL32UTF8", 1);
    EXPECT_EQ(charset(api), "AL32UTF8");
    setenv("NLS_LANG", "AMERICAN_AMERICA.UTF8", 1);
    EXPECT_EQ(charset(api), "UTF8");
    unsetenv("NLS_LANG");
    EXPECT_EQ(charset(api), "JA16SJISTILDE");
    setenv("NLS_LANG", ".NOSUCH", 1);
    OCIEnv* env = nullptr;
    EXPECT_EQ(api.OCIEnvCreate(&env, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr), -1);
}

TEST_F(OciTest, InitializeThenEnvInit) {
    OCIEnv* env = nullptr;
    // Exercises the older two-step start: process-wide initialization first, then an environment
    // without mode flags, which must still be able to hand out an error handle.
    ASSERT_EQ(api.OCIInitialize(OCI_THREADED | OCI_OBJECT, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(api.OCIEnvInit(&env, 0, 0, nullptr), 0);
    OCIError* err = nullptr;
    EXPECT_EQ(api.OCIHandleAlloc(env, reinterpret_cast<void**>(&err), OCI_HTYPE_ERROR, 0, nullptr), 0);
    EXPECT_EQ(api.OCIHandleFree(env, OCI_HTYPE_ENV), 0);
}

TEST_F(OciTest, LogonFailuresInBothCallSets) {
    {
        Session8 s(api);
        // 12154 is an unresolvable service, 1017 a bad user or password; both unknown users and
        // wrong passwords give the same 1017.
        EXPECT_EQ(s.logon("system", "manager", "NOSUCH"), -1);
        EXPECT_EQ(s.errorCode(), 12154);
        EXPECT_EQ(s.logon("system", "wrong"), -1);
        EXPECT_EQ(s.errorCode(), 1017);
        EXPECT_EQ(s.logon("nobody", "x"), -1);
        EXPECT_EQ(s.errorCode(), 1017);
        EXPECT_EQ(s.logon("system", "manager", "test2"), 0) << "service names are case-insensitive";
    }
    {
        Session8 admin(api);
        ASSERT_EQ(admin.logon("system", "manager"), 0);
        ASSERT_EQ(admin.exec("create user scott identified by Tiger"), 0) << admin.errorText();
        // Locking the account lets the next logons hit 28000 even though the password is right.
        ASSERT_EQ(admin.exec("alter user scott account lock"), 0) << admin.errorText();
    }
    Session8 s(api);
    EXPECT_EQ(s.logon("scott", "Tiger"), -1);
    EXPECT_EQ(s.errorCode(), 28000);
    // The older call set signals failure through a non-zero return and leaves the Oracle error
    // code in lda.rc instead of an error handle.
    Session7 s7(api);
    EXPECT_NE(s7.logon("scott", "Tiger"), 0);
    EXPECT_EQ(s7.lda.rc, 28000);
    Session7 bad(api);
    EXPECT_NE(bad.logon("system", "manager", "NOSUCH"), 0);
    EXPECT_EQ(bad.lda.rc, 12154);
    char text[200];
    // oerhms turns the stored code into message text, including the trailing newline checked
    // below.
    api.oerhms(&bad.lda, sb2(bad.lda.rc), reinterpret_cast<OraText*>(text), sizeof text);
    EXPECT_STREQ(text, "ORA-12154: TNS:could not resolve the connect identifier specified\n");
    Session7 wrong(api);
    EXPECT_NE(wrong.logon("system", "Manager"), 0) << "passwords are exact";
    EXPECT_EQ(wrong.lda.rc, 1017);
    Session7 both(api);
    // The whole user/password@service string can go in the user argument, with the password left
    // empty.
    EXPECT_EQ(both.logon("system/manager@test", ""), 0);
}

TEST_F(OciTest, PasswordWarningLogsOn) {
    // The fixture's control channel arms the 28002 password-expiry warning for SYSTEM.
    ASSERT_EQ(api.ctl("user_warning system 28002"), "ok");
    Session8 s(api);
    // A warning logon returns 1 rather than 0, yet the session works, as the query below shows;
    // the older call set reports success with the code left in lda.rc.
    EXPECT_EQ(s.logon("system", "manager"), 1);
    EXPECT_EQ(s.errorCode(), 28002);
    EXPECT_EQ(s.errorText().rfind("ORA-28002: ", 0), 0u);
    EXPECT_EQ(s.errorText().back(), '\n');
    EXPECT_EQ(s.value("select user from dual"), "SYSTEM");
    Session7 s7(api);
    EXPECT_EQ(s7.logon("system", "manager"), 0);
    EXPECT_EQ(s7.lda.rc, 28002);
}

TEST_F(OciTest, PrivilegedAndExternalLogon) {
    Session8 dba(api);
    ASSERT_EQ(dba.logon("sys", "change_on_install", "TEST", OCI_SYSDBA), 0) << dba.errorText();
    EXPECT_EQ(dba.value("select user from dual"), "SYS");
    ASSERT_EQ(dba.exec("create user plain identified by p"), 0) << dba.errorText();
    struct passwd* pw = getpwuid(getuid());
    std::string os = pw->pw_name;
    // Uppercased so that the quoted name below matches the user name the external logon resolves
    // to.
    for (char& c : os) c = char(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_EQ(dba.exec("create user \"OPS$" + os + "\" identified externally"), 0) << dba.errorText();

    Session8 plain(api);
    EXPECT_EQ(plain.logon("plain", "p", "TEST", OCI_SYSDBA), -1);
    // Without the sysdba grant a privileged logon fails with 1031; once granted, the same user
    // logs on as SYS.
    EXPECT_EQ(plain.errorCode(), 1031);

    Session8 ext(api);
    // An empty user and password request an external logon, which maps to OPS$ plus the OS user
    // name.
    ASSERT_EQ(ext.logon("", ""), 0) << ext.errorText();
    EXPECT_EQ(ext.value("select user from dual"), "OPS$" + os);

    ASSERT_EQ(dba.exec("grant sysdba to plain"), 0);
    Session8 promoted(api);
    EXPECT_EQ(promoted.logon("plain", "p", "TEST", OCI_SYSDBA), 0);
    EXPECT_EQ(promoted.value("select user from dual"), "SYS");
}

TEST_F(OciTest, ServerRelease) {
    Session8 s(api);
    ASSERT_EQ(s.logon("system", "manager"), 0);
    char text[1024];
    ub4 v = 0;
    ASSERT_EQ(api.OCIServerRelease(s.srv, s.err, reinterpret_cast<OraText*>(text), sizeof text,
                                   OCI_HTYPE_SERVER, &v),
              0);
    EXPECT_NE(std::strstr(text, "11.2.0.4.0"), nullptr);
    // The release number packs fields into bits: major from bit 24, release in bits 20-23, update
    // in 12-19, port in 8-11. For 10.2.0.5.0 that gives 10, 2, 0 and 5 as checked below.
    EXPECT_EQ(v >> 24, 11u);
    EXPECT_EQ((v >> 20) & 15, 2u);
    ASSERT_EQ(api.ctl("server_release 10.2.0.5.0"), "ok");
    api.OCIServerRelease(s.srv, s.err, reinterpret_cast<OraText*>(text), sizeof text, OCI_HTYPE_SERVER, &v);
    EXPECT_EQ(v >> 24, 10u);
    EXPECT_EQ((v >> 20) & 15, 2u);
    EXPECT_EQ((v >> 12) & 255, 0u);
    EXPECT_EQ((v >> 8) & 15, 5u);
}

TEST_F(OciTest, SwitchingCallSetsKeepsTheTransaction) {
    Session8 s(api);
    ASSERT_EQ(s.logon("system", "manager"), 0);
    ASSERT_EQ(s.exec("create table t (a number)"), 0) << s.errorText();
    ASSERT_EQ(s.exec("insert into t values (42)"), 0) << s.errorText();
    Lda_Def lda{};
    // The older call-set handle made from the service context shares its session, so the select
    // below sees the uncommitted insert.
    ASSERT_EQ(api.OCISvcCtxToLda(s.svc, s.err, &lda), 0);
    Cda_Def cda{};
    ASSERT_EQ(api.oopen(&cda, &lda, nullptr, -1, -1, nullptr, -1), 0);
    ASSERT_EQ(api.oparse(&cda, reinterpret_cast<OraText*>(const_cast<char*>("select a from t")), -1, 1, 1),
              0);
    char buf[32];
    sb2 ind;
    // Column 1 is fetched as a null-terminated string into buf, which is why the comparison below
    // works on text.
    ASSERT_EQ(api.odefin(&cda, 1, reinterpret_cast<ub1*>(buf), sizeof buf, SQLT_STR, -1, &ind, nullptr, -1,
                         -1, nullptr, nullptr),
              0);
    EXPECT_EQ(api.oexfet(&cda, 1, 0, 0), 0);
    EXPECT_STREQ(buf, "42");
    EXPECT_EQ(cda.ft, OCI_FNCODE_SELECT);
    EXPECT_EQ(api.oclose(&cda), 0);
    // A second close of the same cursor fails with 1001.
    EXPECT_EQ(api.oclose(&cda), 1001);
    OCISvcCtx* back = nullptr;
    ASSERT_EQ(api.OCILdaToSvcCtx(&back, s.err, &lda), 0);
    // Converting back yields the very same service context, not a new one.
    EXPECT_EQ(back, s.svc);
    ASSERT_EQ(api.OCITransRollback(s.svc, s.err, 0), 0);
    // The rollback drops the insert made before switching, while the table itself stays, so the
    // count is 0 rather than an error.
    EXPECT_EQ(s.value("select count(*) from t"), "0");
}

// The databases' WAL files stay from one start to the next, empty: what was
// committed is in the database files themselves once the last session ends,
// and a second session sees each commit meanwhile.
TEST_F(OciTest, WalFilesAreKeptEmptyAndCommitsReachTheDatabase) {
    namespace fs = std::filesystem;
    // Directory holding the database files for the service these logons use.
    const fs::path db = home->dir / "db" / "test";
    {
        Session8 a(api), b(api);
        ASSERT_EQ(a.logon("system", "manager"), 0) << a.errorText();
        ASSERT_EQ(b.logon("system", "manager"), 0) << b.errorText();
        ASSERT_EQ(a.exec("create table kept (a number)"), 0) << a.errorText();
        ASSERT_EQ(a.exec("insert into kept values (7)"), 0) << a.errorText();
        // Session b must not see a's uncommitted row until the commit just after.
        EXPECT_EQ(b.value("select count(*) from kept"), "0");
        ASSERT_EQ(api.OCITransCommit(a.svc, a.err, 0), 0);
        EXPECT_EQ(b.value("select count(*) from kept"), "1");
        // The sequences' database is opened on first use.
        ASSERT_EQ(a.exec("create sequence kept_seq"), 0) << a.errorText();
        EXPECT_EQ(a.value("select kept_seq.nextval from dual"), "1");
        a.logoff();
        b.logoff();
    }
    int walFiles = 0;
    for (const auto& e : fs::directory_iterator(db)) {
        const std::string name = e.path().filename().string();
        // Only files whose names end in -wal are counted; each must be empty and have a matching
        // -shm file.
        if (name.size() < 4 || name.compare(name.size() - 4, 4, "-wal") != 0) continue;
        ++walFiles;
        EXPECT_EQ(fs::file_size(e.path()), 0u) << name;
        EXPECT_TRUE(fs::exists(db / (name.substr(0, name.size() - 4) + "-shm"))) << name;
    }
    // The catalogue, SYSTEM's schema, the sequences at least.
    EXPECT_GE(walFiles, 3);
    // Without its WAL files (a copy of the database files alone) nothing is lost.
    for (const auto& e : fs::directory_iterator(db)) {
        const std::string name = e.path().filename().string();
        // Removes every WAL and shared-memory file, leaving only the database files to prove the
        // commits reached them.
        if (name.find("-wal") != std::string::npos || name.find("-shm") != std::string::npos)
            fs::remove(e.path());
    }
    Session8 c(api);
    ASSERT_EQ(c.logon("system", "manager"), 0) << c.errorText();
    EXPECT_EQ(c.value("select a from kept"), "7");
    // The sequence continues at 2, so its state was also in its database file.
    EXPECT_EQ(c.value("select kept_seq.nextval from dual"), "2");
}

// A database an older build made: its files in rollback-journal mode and the
// catalogue without the tables added since. A logon brings it up to date:
// every file in WAL mode again, the missing tables made, all data kept.
TEST_F(OciTest, OlderDatabaseIsBroughtUpToDate) {
    namespace fs = std::filesystem;
    const fs::path db = home->dir / "db" / "test";
    {
        Session8 a(api);
        ASSERT_EQ(a.logon("system", "manager"), 0) << a.errorText();
        ASSERT_EQ(a.exec("create table kept (a number default 5)"), 0) << a.errorText();
        ASSERT_EQ(a.exec("insert into kept values (7)"), 0) << a.errorText();
        ASSERT_EQ(api.OCITransCommit(a.svc, a.err, 0), 0);
        a.logoff();
    }
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(db))
        if (e.path().extension() == ".db") files.push_back(e.path().string());
    ASSERT_GE(files.size(), 2u);
    for (const std::string& f : files)
        EXPECT_EQ(oci::testing::sqlite_run(f, "pragma journal_mode=delete"), "delete\n") << f;
    const std::string catalog = (db / "catalog.db").string();
    // Dropping these two catalogue tables imitates a catalogue that predates them; successful
    // statements print nothing.
    EXPECT_EQ(oci::testing::sqlite_run(catalog, "drop table col_defaults; drop table mviews"), "");

    Session8 b(api);
    ASSERT_EQ(b.logon("system", "manager"), 0) << b.errorText();
    EXPECT_EQ(b.value("select a from kept"), "7");
    ASSERT_EQ(b.exec("create table later (b number default 3)"), 0) << b.errorText();
    // A column default works again after logon, so the dropped default table was recreated.
    EXPECT_EQ(b.value("select data_default from all_tab_columns where table_name = 'LATER'"), "3");
    EXPECT_EQ(b.value("select count(*) from all_mviews"), "0");
    ASSERT_EQ(b.exec("insert into kept (a) values (8)"), 0) << b.errorText();
    ASSERT_EQ(api.OCITransCommit(b.svc, b.err, 0), 0);
    for (const std::string& f : files)
        EXPECT_EQ(oci::testing::sqlite_run(f, "pragma journal_mode"), "wal\n") << f;
    b.logoff();
    Session8 c(api);
    ASSERT_EQ(c.logon("system", "manager"), 0) << c.errorText();
    // 7 from before the downgrade plus 8 inserted after it gives 15.
    EXPECT_EQ(c.value("select sum(a) from kept"), "15");
}

// A schema file another process holds: the logon waits the busy time and
// fails with 54, or logs on once the lock ends within it; a statement that
// meets a busy file later gives 54, never 942, and the next one works.
TEST_F(OciTest, ABusySchemaFileIsWaitedForAndNeverReadAsMissing) {
    using namespace std::chrono;
    const std::string file = (home->dir / "db" / "test" / "u2.db").string();
    Session8 s(api);
    ASSERT_EQ(s.logon("system", "manager"), 0) << s.errorText();
    s.logoff();
    // Sets the busy wait to 400 ms for this test.
    ASSERT_EQ(api.ctl("busy_wait 400"), "ok");
    {
        OtherProcessLock held(file);
        const auto start = steady_clock::now();
        // With the whole schema file locked for the whole block, logon fails with 54 and only
        // after the full 400 ms wait.
        EXPECT_EQ(s.logon("system", "manager"), -1);
        EXPECT_EQ(s.errorCode(), 54) << s.errorText();
        EXPECT_GE(steady_clock::now() - start, milliseconds(400));
    }
    // This lock lasts only 100 ms, within the 400 ms wait, so the logon succeeds.
    OtherProcessLock ending(file, false, 100);
    ASSERT_EQ(s.logon("system", "manager"), 0) << s.errorText();
    ASSERT_EQ(s.exec("create table t (a number)"), 0) << s.errorText();
    {
        OtherProcessLock recovering(file + "-shm", true);
        // A WAL index that looks mid-recovery must give 54 rather than 942, the missing-table
        // error.
        EXPECT_EQ(s.value("select count(*) from t"), "<ERR 54>");
    }
    EXPECT_EQ(s.value("select count(*) from t"), "0");
}

// The database's files moved, removed or replaced under a session: its
// commit and every later statement but a rollback give 1157 naming the
// file, and nothing goes into the files it has open. Put back where they
// were, the same files serve again; copies put back serve a new logon.
TEST_F(OciTest, FilesMovedOrReplacedUnderASessionServeNothing) {
    namespace fs = std::filesystem;
    const fs::path db = home->dir / "db" / "test", away = home->dir / "db" / "away";
    Session8 s(api);
    ASSERT_EQ(s.logon("system", "manager"), 0) << s.errorText();
    ASSERT_EQ(s.exec("create table t (a number)"), 0) << s.errorText();
    ASSERT_EQ(s.exec("insert into t values (1)"), 0) << s.errorText();
    // Moving the whole directory leaves the session's files open but no longer at their paths.
    fs::rename(db, away);
    EXPECT_EQ(api.OCITransCommit(s.svc, s.err, 0), -1);
    EXPECT_EQ(s.errorText(), "ORA-01157: cannot identify/lock data file " + (db / "catalog.db").string() +
                                 " - the database files were moved or removed\n");
    EXPECT_EQ(s.value("select count(*) from t"), "<ERR 1157>");
    // Only a rollback still succeeds while the files are gone.
    EXPECT_EQ(api.OCITransRollback(s.svc, s.err, 0), 0);
    fs::rename(away, db);
    // Count 0, not 1: the insert was rolled back while the files were away.
    EXPECT_EQ(s.value("select count(*) from t"), "0");
    ASSERT_EQ(s.exec("insert into t values (2)"), 0) << s.errorText();
    ASSERT_EQ(api.OCITransCommit(s.svc, s.err, 0), 0) << s.errorText();
    // SYSTEM's schema replaced by a copy of itself, its WAL files with it.
    fs::create_directory(away);
    for (const char* f : {"u2.db", "u2.db-wal", "u2.db-shm"}) fs::copy(db / f, away / f);
    // Copying then renaming puts new files at the same paths, so the session's open handles no
    // longer match what the paths name.
    for (const char* f : {"u2.db", "u2.db-wal", "u2.db-shm"}) fs::rename(away / f, db / f);
    EXPECT_EQ(s.exec("insert into t values (3)"), -1);
    EXPECT_NE(s.errorText().find("ORA-01157: cannot identify/lock data file " + (db / "u2.db").string()),
              std::string::npos);
    EXPECT_EQ(s.value("select count(*) from t"), "<ERR 1157>");
    Session8 fresh(api);
    ASSERT_EQ(fresh.logon("system", "manager"), 0) << fresh.errorText();
    // Only the committed value 2 survives: 1 was rolled back and 3 failed to insert.
    EXPECT_EQ(fresh.value("select sum(a) from t"), "2");
}
