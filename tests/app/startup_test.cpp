// Start-up and exit: the command-line logon, the login dialog at start, the
// client library and its environment, the start-up thread, the status panes
// and the settings written at exit. One case per process (CTest runs them so).
#include "app_fixture.h"

#include <atomic>
#include <chrono>
#include <iterator>
#include <random>
#include <thread>

#include "app/apphooks.h"
#include "app/mainfrm.h"
#include "editor/sqltoken.h"
#include "res/resource.h"
#include "win32/process.h"

namespace apptest {
namespace {

// Adds helpers to AppTest for reading the main frame's title, its status panes and the process
// environment after Start.
class StartupTest : public AppTest {
public:
    // Valid only after Start has made a main window; otherwise m_pMainWnd may be null.
    CMainFrame* Frame() { return static_cast<CMainFrame*>(theApp.m_pMainWnd); }
    // The zeroed 512-unit buffer gives an empty string if the read fails and cuts longer titles at
    // 511 units.
    std::u16string Title() {
        char16_t buf[512] = {};
        ::GetWindowTextW(Frame()->m_hWnd, buf, 512);
        return buf;
    }
    std::u16string Pane(UINT id) {
        // Pane texts are set during idle processing, so pending idle work is run before reading.
        tvtest::RunUntilIdle();
        int index = Frame()->m_wndStatusBar.CommandToIndex(id);
        return index < 0 ? u"<none>" : std::u16string(Frame()->m_wndStatusBar.GetPaneText(index));
    }
    static std::u16string Env(const char* name) {
        const char* v = getenv(name);
        // "<unset>" keeps an absent variable apart from an empty one.
        return v ? Wide(v) : u"<unset>";
    }
};

TEST(LogonArgument, ValuesSplitIntoUserPasswordAndService) {
    // Prepends the program name as the first word, sets the process arguments, then parses the
    // command line rebuilt from them and returns user, password, service and the API mode.
    auto parse = [](std::vector<std::u16string> args) {
        args.insert(args.begin(), u"tavrelix");
        SetProcessArgumentsW(args);
        LogonArgument a;
        EXPECT_TRUE(ParseLogonArgument(GetCommandLineW(), &a));
        return std::vector<std::u16string>{std::u16string(a.user), std::u16string(a.password),
                                           std::u16string(a.service), a.oci7 ? u"OCI7" : u"OCI8"};
    };
    using V = std::vector<std::u16string>;
    EXPECT_EQ(parse({u"LOGON=scott/tiger@db"}), (V{u"scott", u"tiger", u"db", u"OCI8"}));
    // One argument with a blank and a quote: the command line quotes it.
    EXPECT_EQ(parse({u"LOGON=a b/c\"d@x"}), (V{u"a b", u"c\"d", u"x", u"OCI8"}));
    // With no slash or at sign the whole value is the user, and password and service are empty.
    EXPECT_EQ(parse({u"LOGON=u"}), (V{u"u", u"", u"", u"OCI8"}));
    // The password ends at the first at sign after the slash, so "u/p/q@s@t" gives password "p/q"
    // and service "s@t".
    EXPECT_EQ(parse({u"LOGON=u/p/q@s@t"}), (V{u"u", u"p/q", u"s@t", u"OCI8"}));
    // An at sign before any slash ends the user, so "u@s/x" gives no password and service "s/x".
    EXPECT_EQ(parse({u"LOGON=u@s/x"}), (V{u"u", u"", u"s/x", u"OCI8"}));
    // A trailing ":OCI7" is cut from the service and selects the OCI7 mode.
    EXPECT_EQ(parse({u"LOGON=u/p@s:OCI7"}), (V{u"u", u"p", u"s", u"OCI7"}));
    // With ":OCI7" appearing twice the service is kept whole and the mode stays OCI8.
    EXPECT_EQ(parse({u"LOGON=u/p@a:OCI7b:OCI7"}), (V{u"u", u"p", u"a:OCI7b:OCI7", u"OCI8"}));
    // The LOGON= word is found among other words, and those words do not disturb it.
    EXPECT_EQ(parse({u"-FONT=x", u"LOGON=u/p@s", u"file.tvx"}), (V{u"u", u"p", u"s", u"OCI8"}));

    // Quoted by hand: a protected quote and a pair of backslashes; an unterminated quote runs to the end.
    EXPECT_EQ(std::u16string(GetLogonArgument(u"\"a b/c\\\"d\\\\e@x\" next")), u"a b/c\"d\\e@x");
    EXPECT_EQ(std::u16string(GetLogonArgument(u"\"u/p@never closed")), u"u/p@never closed");
    // An unquoted word ends at the first blank.
    EXPECT_EQ(std::u16string(GetLogonArgument(u"u/p@s rest")), u"u/p@s");
    // Three backslashes and a quote give one backslash (from the pair) and a quote.
    EXPECT_EQ(std::u16string(UnescapeLogonArgument(u"a\\\\\\\"b")), u"a\\\"b");
    LogonArgument none;
    // With no LOGON= word parsing fails.
    EXPECT_FALSE(ParseLogonArgument(u"tavrelix other", &none));
}

// Words as a shell passes them (any backslashes, quotes, blanks and tabs):
// the LOGON= word's parts come back from the command line the program
// rebuilds, and so does every other word, split by the C runtime's rules.
TEST(LogonArgument, EveryWordTheShellPassesComesBack) {
    // Letters, a CJK character, a character outside the BMP (a surrogate pair in UTF-16), blank,
    // tab, backslash, quote, equals and dash: the cases that quoting and splitting must handle.
    static const char16_t* const pieces[] = {u"a",  u"Z",  u"社", u"\U0001F600", u" ",
                                             u"\t", u"\\", u"\"", u"=",          u"-"};
    // The fixed seed makes all 3000 rounds repeat exactly, so a failing line can be reproduced.
    std::mt19937 rng(20261213);
    // A word has 0 to 7 pieces; extra adds characters to the pool, so the password may hold
    // slashes and the service slashes and at signs, matching what the split above allows in each
    // part.
    auto word = [&](const std::u16string& extra) {
        std::u16string w;
        const size_t n = rng() % 8;
        for (size_t i = 0; i < n; ++i) {
            const size_t k = rng() % (std::size(pieces) + extra.size());
            w += k < std::size(pieces) ? std::u16string(pieces[k])
                                       : std::u16string(1, extra[k - std::size(pieces)]);
        }
        return w;
    };
    // A word that is no NAME=value (those the program reads by its own rules).
    auto plain = [](std::u16string w) {
        std::erase(w, u'=');
        return w;
    };
    for (int round = 0; round < 3000; ++round) {
        const std::u16string user = word(u""), password = word(u"/"), service = word(u"/@");
        std::vector<std::u16string> args = {u"tavrelix"};
        // Zero to two plain words go before the LOGON= word and zero to two after it, so its
        // position varies.
        for (size_t k = rng() % 3; k > 0; --k) args.push_back(plain(word(u"/@")));
        args.push_back(u"LOGON=" + user + u"/" + password + u"@" + service);
        for (size_t k = rng() % 3; k > 0; --k) args.push_back(plain(word(u"/@")));
        // The arguments are joined into a quoted command line, which both the program's parser and
        // SplitCommandLine must take apart again.
        SetProcessArgumentsW(args);
        const std::u16string line = GetCommandLineW();
        LogonArgument a;
        ASSERT_TRUE(ParseLogonArgument(line.c_str(), &a)) << Narrow(CString(line.c_str()));
        EXPECT_EQ(std::u16string(a.user), user) << Narrow(CString(line.c_str()));
        EXPECT_EQ(std::u16string(a.password), password) << Narrow(CString(line.c_str()));
        EXPECT_EQ(std::u16string(a.service), service) << Narrow(CString(line.c_str()));
        // An equal count shows no word was merged with or split into another.
        const std::vector<std::u16string> split = SplitCommandLine(line);
        ASSERT_EQ(split.size(), args.size()) << Narrow(CString(line.c_str()));
        for (size_t k = 0; k < args.size(); ++k)
            if (args[k].rfind(u"LOGON=", 0) != 0) {
                EXPECT_EQ(split[k], args[k]) << Narrow(CString(line.c_str()));
            }
    }
    // Two backslashes and a blank in the password.
    SetProcessArgumentsW({u"tavrelix", u"LOGON=scott/a\\\\b c@DEMO"});
    LogonArgument a;
    ASSERT_TRUE(ParseLogonArgument(GetCommandLineW(), &a));
    // Both backslashes come back although the blank makes the command line quote the word.
    EXPECT_EQ(std::u16string(a.password), u"a\\\\b c");
}

TEST_F(StartupTest, LogonOnTheCommandLineConnectsWithoutADialog) {
    ASSERT_TRUE(Start({u"LOGON=DEMO/demo@DEMO"}));
    EXPECT_EQ(g_connected, 1);
    EXPECT_NE(g_session, nullptr);
    EXPECT_EQ(g_use_oci7_api, 0);
    EXPECT_EQ(g_cur_connect_mode, 1);
    EXPECT_EQ(std::u16string(g_session_title), u"DEMO@DEMO");
    // The title starts with user@service followed by " - "; the full title is printed if this
    // fails.
    EXPECT_EQ(Title().rfind(u"DEMO@DEMO - ", 0), 0u) << WideToUtf8(Title().c_str());
    EXPECT_EQ(Pane(ID_INDICATOR_SESSION), u"DEMO@DEMO");
    // The token was not taken for a file to open.
    EXPECT_EQ(std::u16string(Frame()->GetActiveDocument()->GetPathName()), u"");
    // A connection from the command line shows no message box.
    EXPECT_TRUE(tvtest::Boxes().empty());
}

TEST_F(StartupTest, TheOracleSevenSuffixShowsInTheTitleAndPane) {
    // The suffix sets the OCI7 flag both globally and on the session, and the session pane adds "
    // OCI7".
    ASSERT_TRUE(Start({u"LOGON=DEMO/demo@DEMO:OCI7"}));
    EXPECT_EQ(g_use_oci7_api, 1);
    EXPECT_EQ(g_session->oci7, 1);
    EXPECT_EQ(Pane(ID_INDICATOR_SESSION), u"DEMO@DEMO OCI7");
}

TEST_F(StartupTest, AMatchingSavedConnectionPutsItsNotesInTheTitle) {
    // Saved entry 0 has the same user and service as the LOGON word, so its notes lead the title
    // with user@service in parentheses.
    PutInt(u"CONNECT_INFO", u"COUNT", 1);
    PutInt(u"CONNECT_INFO", u"ENCODE_VER", 2);
    PutStr(u"CONNECT_INFO", u"USER-0", u"DEMO");
    PutStr(u"CONNECT_INFO", u"TNS-0", u"DEMO");
    PutStr(u"CONNECT_INFO", u"NOTES-0", u"notes");
    ASSERT_TRUE(Start({u"LOGON=DEMO/demo@DEMO"}));
    EXPECT_EQ(Title().rfind(u"notes(DEMO@DEMO) - ", 0), 0u) << WideToUtf8(Title().c_str());
}

// The start-up thread used to be left running when the dialog was
// cancelled: the program's end raced the interpreter and the keywords.
TEST_F(StartupTest, CancelOfTheDialogEndsOnlyAfterTheStartupThreadWasJoined) {
    // release lets the hooked thread go on once the dialog is showing; finished records that it
    // reached its end.
    std::atomic<bool> release{false}, finished{false};
    // The hook holds the start-up thread until release, then runs 200 ms more, so it is still
    // running when Cancel is clicked.
    apphooks::startupThreadBegins = [&] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        finished = true;
    };
    bool seen = false;
    tvtest::ExpectDialog(IDD_LOGIN, [&](HWND dlg) {
        seen = true;
        EXPECT_FALSE(finished.load());
        release = true;
        tvtest::ClickControl(dlg, IDCANCEL);
        return true;
    });
    // finished being true after Start returns false shows Start waited for the thread, which
    // needed 200 ms after the Cancel click.
    EXPECT_FALSE(Start());
    EXPECT_TRUE(seen);
    EXPECT_TRUE(finished.load());
    EXPECT_EQ(g_connected, 0);
    // Clearing the hook stops it from running again in this process.
    apphooks::startupThreadBegins = nullptr;
}

TEST_F(StartupTest, WithoutAClientLibraryThereIsNoDialogAndNoSession) {
    // With no client library one message box appears; Start still succeeds, with no module, no
    // session and an empty session pane.
    fs::remove(bin / "liboci.so");
    tvtest::AnswerBox(IDOK);
    ASSERT_TRUE(Start());
    EXPECT_EQ(g_oci_module, nullptr);
    EXPECT_EQ(g_connected, 0);
    ASSERT_EQ(tvtest::Boxes().size(), 1u);
    EXPECT_EQ(Pane(ID_INDICATOR_SESSION), u"");
}

TEST_F(StartupTest, PreloadCreatesTheEnvironmentAndEnds) {
    // This password makes Start only prepare the client environment and return false before a main
    // window exists.
    EXPECT_FALSE(Start({u"LOGON=DEMO/xPRELOADx@DEMO"}));
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
    EXPECT_EQ(g_oci_env_ready, 1);
    EXPECT_EQ(g_session, nullptr);
}

TEST_F(StartupTest, UnicodeSessionsNeedAClientOfNinePointTwo) {
    fs::remove(bin / "liboci.so");
    // A version 9 client, below 9.2, leaves NLS_LANG and NLS_NCHAR unset and the code page at 0.
    fs::create_symlink(fs::path(ORACLE_VARIANT_DIR) / "v9" / "liboci.so", bin / "liboci.so");
    ASSERT_TRUE(Start({u"LOGON=DEMO/demo@DEMO"}));
    EXPECT_EQ(Env("NLS_LANG"), u"<unset>");
    EXPECT_EQ(Env("NLS_NCHAR"), u"<unset>");
    EXPECT_EQ(g_oci_code_page, 0);
}

// With the default client in bin (version 11 or later, see below), both NLS variables name UTF-8
// character sets and the code page is 65001, the UTF-8 code page.
TEST_F(StartupTest, UnicodeSessionsOnAnElevenClient) {
    ASSERT_TRUE(Start({u"LOGON=DEMO/demo@DEMO"}));
    EXPECT_EQ(Env("NLS_LANG"), u"JAPANESE_JAPAN.AL32UTF8");
    EXPECT_EQ(Env("NLS_NCHAR"), u"AL32UTF8");
    EXPECT_EQ(g_oci_code_page, 65001);
}

TEST_F(StartupTest, TheClientPathSettingLoadsThatClient) {
    fs::remove(bin / "liboci.so");
    // The OCI_PATH_64 setting loads the client from its directory even though bin has none, and
    // the connection still works.
    PutStr(u"APPLICATION", u"OCI_PATH_64", Wide(fs::path(ORACLE_VARIANT_DIR) / "v9").c_str());
    ASSERT_TRUE(Start({u"LOGON=DEMO/demo@DEMO"}));
    EXPECT_NE(g_oci_module, nullptr);
    EXPECT_LT(oci_get_dll_version(nullptr), 9.2);
    EXPECT_EQ(g_connected, 1);
}

TEST_F(StartupTest, AMissingClientPathIsIgnored) {
    // A path that does not exist falls back to the client in bin, version 11 or later.
    PutStr(u"APPLICATION", u"OCI_PATH_64", Wide((root / "no-such-dir").string()).c_str());
    ASSERT_TRUE(Start({u"LOGON=DEMO/demo@DEMO"}));
    EXPECT_EQ(g_connected, 1);
    EXPECT_GE(oci_get_dll_version(nullptr), 11.0);
}

TEST_F(StartupTest, AFailedThreadCreationEndsTheStart) {
    // Failing the first thread creation shows one box with the error text and makes Start return
    // false; the counter is reset afterwards.
    win32test::FailThreadStarts(1);
    tvtest::AnswerBox(IDOK);
    EXPECT_FALSE(Start({u"LOGON=DEMO/demo@DEMO"}));
    win32test::FailThreadStarts(0);
    ASSERT_EQ(tvtest::Boxes().size(), 1u);
    EXPECT_EQ(tvtest::Boxes()[0].text, u"スレッド作成エラー");
}

TEST_F(StartupTest, ExitWritesTheCalculationTypeAndTheDataLock) {
    ASSERT_TRUE(Start({u"LOGON=DEMO/demo@DEMO"}));
    // Values changed after start are written by Exit under APPLICATION and SESSION; Exit also
    // unloads the client and disconnects.
    AppSettings.GRID_CALC_TYPE = 3;
    AppSettings.DATA_LOCK = 1;
    Exit();
    EXPECT_EQ(GetInt(u"APPLICATION", u"GRID_CALC_TYPE"), 3);
    EXPECT_EQ(GetInt(u"SESSION", u"DATA_LOCK"), 1);
    EXPECT_EQ(g_oci_module, nullptr);
    EXPECT_EQ(g_connected, 0);
}

TEST_F(StartupTest, TheStatusBarHasSixPanesOrSevenWithTheEndPane) {
    ASSERT_TRUE(Start({u"LOGON=DEMO/demo@DEMO"}));
    // Six panes by default with no END pane; SetStatusIndicators(TRUE) adds it as the seventh, at
    // index 6.
    EXPECT_EQ(Frame()->m_wndStatusBar.GetCount(), 6);
    EXPECT_EQ(Frame()->m_wndStatusBar.CommandToIndex(ID_INDICATOR_END), -1);
    UINT id = 0, style = 0;
    int width = 0;
    Frame()->m_wndStatusBar.GetPaneInfo(2, id, style, width);
    EXPECT_EQ(id, static_cast<UINT>(ID_INDICATOR_SESSION));
    EXPECT_EQ(width, 150);
    Frame()->m_wndStatusBar.GetPaneInfo(1, id, style, width);
    EXPECT_EQ(width, 120);
    ASSERT_TRUE(Frame()->SetStatusIndicators(TRUE));
    EXPECT_EQ(Frame()->m_wndStatusBar.GetCount(), 7);
    EXPECT_EQ(Frame()->m_wndStatusBar.CommandToIndex(ID_INDICATOR_END), 6);
}

TEST_F(StartupTest, TheEndKeySettingGivesTheSeventhPaneAtStart) {
    // With this setting the seven-pane bar is made at start, without a call to
    // SetStatusIndicators.
    PutInt(u"GRID", u"END_KEY_LIKE_EXCEL", 1);
    ASSERT_TRUE(Start({u"LOGON=DEMO/demo@DEMO"}));
    EXPECT_EQ(Frame()->m_wndStatusBar.GetCount(), 7);
}

} // namespace
} // namespace apptest
