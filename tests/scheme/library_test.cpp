// The library script and the primitives that need a host around them: the
// dump stays small over long lists, program starts, the clipboard, fatal
// errors inside replacement procedures, continuations without frames.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "scheme_fixture.h"

SchemeCell* sch_capture_continuation(SchemeInterpreter* sc);

namespace {

// Reads the source root from TAVRELIX_SOURCE_DIR and falls back to "../.." relative to the working
// directory. The path comes back as UTF-16 because the loader takes a UTF-16 file name.
std::u16string library_path() {
    const char* s = getenv("TAVRELIX_SOURCE_DIR");
    std::string dir = s ? s : "../..";
    return to_u16(dir + "/scmlib/init.scm");
}

// Every test in this suite starts with the library script already loaded. Both a zero return and
// empty error text are required, so a script that loads with a reported error stops the test at
// setup.
class SchemeLibraryTest : public SchemeTest {
protected:
    void SetUp() override {
        SchemeTest::SetUp();
        ASSERT_EQ(sch_safe_load_file(sc, library_path().c_str()), 0);
        ASSERT_EQ(error(), "");
    }
};

// Names the library script must leave bound once it is loaded. The list holds procedures and also
// syntax such as case, do, when, unless, delay and define-class, and symbol-bound? checks every
// one of them.
const char* const kLibraryNames[] = {"list",
                                     "caar",
                                     "cadr",
                                     "cdar",
                                     "cddr",
                                     "caaar",
                                     "caadr",
                                     "cadar",
                                     "caddr",
                                     "cdaar",
                                     "cdadr",
                                     "cddar",
                                     "cdddr",
                                     "caaaar",
                                     "caaadr",
                                     "caadar",
                                     "caaddr",
                                     "cadaar",
                                     "cadadr",
                                     "caddar",
                                     "cadddr",
                                     "cdaaar",
                                     "cdaadr",
                                     "cdadar",
                                     "cdaddr",
                                     "cddaar",
                                     "cddadr",
                                     "cdddar",
                                     "cddddr",
                                     "list-tail",
                                     "list-ref",
                                     "memq",
                                     "memv",
                                     "member",
                                     "assq",
                                     "assv",
                                     "assoc",
                                     "map",
                                     "for-each",
                                     "call/cc",
                                     "force",
                                     "quotient",
                                     "abs",
                                     "min",
                                     "max",
                                     "zero?",
                                     "positive?",
                                     "negative?",
                                     "odd?",
                                     "even?",
                                     "gcd",
                                     "lcm",
                                     "expt",
                                     "exact?",
                                     "inexact?",
                                     "char=?",
                                     "char<?",
                                     "char>?",
                                     "char<=?",
                                     "char>=?",
                                     "char-ci=?",
                                     "char-ci<?",
                                     "char-ci>?",
                                     "char-ci<=?",
                                     "char-ci>=?",
                                     "char-upcase",
                                     "char-downcase",
                                     "char-alphabetic?",
                                     "char-numeric?",
                                     "char-whitespace?",
                                     "char-upper-case?",
                                     "char-lower-case?",
                                     "string=?",
                                     "string<?",
                                     "string>?",
                                     "string<=?",
                                     "string>=?",
                                     "string-ci=?",
                                     "string-ci<?",
                                     "string-ci>?",
                                     "string-ci<=?",
                                     "string-ci>=?",
                                     "string",
                                     "string->list",
                                     "list->string",
                                     "string-copy",
                                     "string-fill!",
                                     "vector",
                                     "vector->list",
                                     "list->vector",
                                     "vector-fill!",
                                     "call-with-input-file",
                                     "call-with-output-file",
                                     "case",
                                     "do",
                                     "when",
                                     "unless",
                                     "delay",
                                     "define-class"};

} // namespace

// A second load must also succeed with no error, so the script has to be safe to run over its own
// earlier definitions.
TEST_F(SchemeLibraryTest, LoadsTwiceAndBindsEveryName) {
    ASSERT_EQ(sch_safe_load_file(sc, library_path().c_str()), 0);
    EXPECT_EQ(error(), "");
    // Each failing name is streamed into the message, so one run reports every unbound name rather
    // than only the first.
    for (const char* name : kLibraryNames) {
        EXPECT_EQ(eval(std::string("(symbol-bound? '") + name + ")"), "#t") << name;
    }
    // No primitive was redefined.
    for (int i = 0; i < SCH_OPCODES; ++i) {
        // Table entries with no name have no global binding to check, so they are skipped.
        if (!OpcodeTable[i].name) continue;
        // Every named primitive must still resolve in the global environment to a primitive cell
        // whose stored index equals its table position. A script that rebinds a primitive name to
        // a closure, or to a different opcode, fails one of these three checks.
        SchemeCell** slot = env_lookup(sc, sc->globalEnv, mk_symbol(sc, OpcodeTable[i].name));
        ASSERT_NE(slot, nullptr) << to_utf8(OpcodeTable[i].name);
        EXPECT_TRUE(is_type(*slot, SCH_PRIMITIVE)) << to_utf8(OpcodeTable[i].name);
        EXPECT_EQ((*slot)->a.u32, static_cast<uint32_t>(i));
    }
    // The short name must be the same object as the long one, not a wrapper around it.
    EXPECT_EQ(eval("(eq? call/cc call-with-current-continuation)"), "#t");
}

// Each workload walks a list of 100000 elements. The bound on dump frames shows that the library's
// list procedures do not grow the dump with list length.
TEST_F(SchemeLibraryTest, LongListsRunInSmallDump) {
    // The heap holds 409,600 cells: the elements share one symbol.
    run("(define big (let loop ((i 0) (acc '())) (if (< i 100000) (loop (+ i 1) (cons 'a acc)) acc)))");
    // The list must be built before the workloads are run; otherwise each one fails on an unbound
    // variable.
    ASSERT_EQ(error(), "");
    const char* workloads[] = {
        "(length (map (lambda (x) x) big))",
        "(let ((n 0)) (for-each (lambda (x) (set! n (+ n 1))) big) n)",
        "(vector-length (list->vector big))",
        "(assoc 'b (map list big))",
        "(length (map (lambda (a b c) a) (list-tail big 90000) big big))",
        "(length (string->list (make-string 100000 #\\a)))",
        "(do ((i 0 (+ i 1))) ((= i 100000) i))",
        "(member 'b big)",
    };
    // The high-water mark is reset before each workload, so each bound holds for that workload
    // alone. The value is printed with the failure message to tell a wrong result from a deep
    // dump.
    for (const char* w : workloads) {
        sc->testMaxDumpFrames = 0;
        std::string v = eval(w);
        EXPECT_EQ(error(), "") << w;
        EXPECT_LT(sc->testMaxDumpFrames, 40) << w << " = " << v;
    }
}

// Trace: the first pass gives r = (1 2 3) and n = 1, so k is called with 10. map resumes at the
// second element, giving r = (1 10 3) and n = 2, so k is called with 20. That pass gives (1 20 3)
// with n = 3, which is returned. If map reused cells built by an earlier pass, the first and third
// elements could come out wrong.
TEST_F(SchemeLibraryTest, ContinuationsReenteredThroughMap) {
    // R5RS: map must not mutate what a re-entered continuation already built.
    EXPECT_EQ(
        eval("(let ((k #f) (n 0)) (let ((r (map (lambda (x) (call/cc (lambda (c) (if (= x 2) (set! k c)) "
             "x))) '(1 2 3)))) (set! n (+ n 1)) (if (< n 3) (k (* n 10)) r)))"),
        "(1 20 3)");
}

// The recorder script writes to a .part file and renames it, so the polling loop never sees a file
// that exists but is still empty. The embedded quotes must keep "two words" as one argument, so
// the script sees 2 arguments.
TEST_F(SchemeLibraryTest, ProgramStartsAndClipboard) {
    std::string dir = scheme_temp_dir();
    std::string out = dir + "exec_args.txt";
    // An output file left by an earlier run would satisfy the existence check at once, so it is
    // removed first.
    std::filesystem::remove(out);
    std::string script = dir + "record.sh";
    {
        std::ofstream f(script);
        f << "#!/bin/sh\necho \"$#:$1:$2\" > \"" << out << ".part\"\nmv \"" << out << ".part\" \"" << out
          << "\"\n";
    }
    // The shell script has to be executable for win-exec to start it.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // win-exec returns 0 once the program is started; it does not wait for it, hence the poll
    // below.
    EXPECT_EQ(eval("(win-exec \"" + script + "\" \"\\\"two words\\\"\" \"x\")"), "0");
    bool found = false;
    // Polls up to 200 times at 10 ms, about two seconds in all, for the started program to finish
    // its rename.
    for (int i = 0; i < 200 && !found; ++i) {
        found = std::filesystem::exists(out);
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(found);
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "2:two words:x");

    // A program that cannot start yields no value. The message shows the command line as built,
    // with each part followed by a space.
    EXPECT_EQ(eval("(win-exec \"tavrelix-no-such-program\" \"a\")"), "");
    EXPECT_EQ(error(), "Error: win-exec: can not execute \"tavrelix-no-such-program a \"\n");

    // With no clipboard reader installed, the primitive yields an empty string rather than an
    // error.
    EXPECT_EQ(eval("(win-get-clipboard-text)"), "\"\"");
    // The injected text is four letters and one character outside the 16-bit range. A length of 5
    // shows that string-length counts that character once.
    win32bk::SetClipboardTextReader([] { return std::optional<std::u16string>(u"clip\U0001F600"); });
    EXPECT_EQ(eval("(let ((s (win-get-clipboard-text))) (list s (string-length s)))"),
              "(\"clip\xF0\x9F\x98\x80\" 5)");
    // The reader is reset so that later tests see the empty-clipboard behaviour again.
    win32bk::SetClipboardTextReader(nullptr);
    EXPECT_EQ(eval("(win-get-clipboard-text)"), "\"\"");
}

// The replacement procedure asks for 100,000,000 characters. The payload cap is lowered to the
// current use plus 4 MiB, so that allocation fails inside a procedure called back from the regexp
// primitive.
TEST_F(SchemeLibraryTest, NoMemoryInsideReplacementProcedure) {
    run("(define (grow m) (make-string 100000000 #\\a))");
    uint64_t cap = sc->payloadCap;
    sc->payloadCap = sc->payloadBytes + (4u << 20);
    // The out-of-memory error yields F from the load, and the recorder gets one error box.
    SchemeCell* r = sch_safe_load_string(sc, u"(regexp-replace-all #/a/ \"banana\" grow)");
    EXPECT_EQ(r, sc->F);
    EXPECT_EQ(recorder.boxes.size(), 1u);
    // The cap is restored before the checks below, so the follow-up evaluation has room to
    // allocate.
    sc->payloadCap = cap;
    // Both counters back at zero show that the failed callback left no frames or nested runs
    // behind. The final call shows that callbacks still work: each "a" in "banana" becomes "o".
    EXPECT_EQ(sc->dumpCount, 0);
    EXPECT_EQ(sc->runDepth, 0);
    EXPECT_EQ(eval("(regexp-replace-all #/a/ \"banana\" (lambda (m) \"o\"))"), "\"bonono\"");
}

// The dump count is forced to zero, so the captured continuation holds no frames.
TEST_F(SchemeLibraryTest, ContinuationWithoutFrames) {
    sc->dumpCount = 0;
    SchemeCell* k = sch_capture_continuation(sc);
    // The continuation is protected before mk_symbol and env_define allocate, since either could
    // collect an unreferenced cell.
    sch_safe_protect(sc, k);
    env_define(sc, sc->globalEnv, mk_symbol(sc, u"bare-k"), k);
    // A continuation is not a closure, so get-closure-code answers #f rather than failing on an
    // empty frame list.
    EXPECT_EQ(eval("(get-closure-code bare-k)"), "#f");
}

// Only "1" comes out. exit in the loaded file stops the rest of that file (2 and 4) and also the
// loader's caller (3), and leaves no dump frames or error.
TEST_F(SchemeLibraryTest, ExitInLoadedFileStopsTheLoader) {
    std::string dir = scheme_temp_dir();
    std::string inner = dir + "exit_inner.scm";
    std::ofstream(inner) << "(display 1) (begin (exit) (display 2)) (display 4)";
    EXPECT_EQ(run("(load \"" + inner + "\") (display 3)"), "1");
    EXPECT_EQ(error(), "");
    EXPECT_EQ(sc->dumpCount, 0);
    // The next run starts afresh.
    EXPECT_EQ(run("(display 5)"), "5");
    // A host call's own exit frame ends only that call.
    SchemeCell* f = sch_safe_load_string(sc, u"(lambda () 7)");
    // sch_safe_call returns the integer normally. exitRequest staying 0 shows that the call's own
    // exit frame did not leave a pending exit for later runs.
    SchemeCell* v = sch_safe_call(sc, f);
    EXPECT_EQ(v->a.ival, 7);
    EXPECT_EQ(sc->exitRequest, 0);
}

// Rules shown by the cases: blanks between arguments are dropped, and a trailing blank adds no
// empty argument. Quotes group blanks into one argument. Two backslashes before a quote become one
// backslash while the quote opens a group, so c\\"d e" gives c\d e. One backslash before a quote
// gives a literal quote. Backslashes not followed by a quote stay as written. A bare "" is an
// empty argument, and input of only blanks gives no arguments.
TEST(SchemeCommandLine, SplitsByWindowsRules) {
    using V = std::vector<std::u16string>;
    EXPECT_EQ(SplitCommandLine(u"prog file "), (V{u"prog", u"file"}));
    EXPECT_EQ(SplitCommandLine(u"\"C:\\a b\\p.exe\" x"), (V{u"C:\\a b\\p.exe", u"x"}));
    EXPECT_EQ(SplitCommandLine(u"p \"a b\" c\\\\\"d e\" f\\\"g"), (V{u"p", u"a b", u"c\\d e", u"f\"g"}));
    EXPECT_EQ(SplitCommandLine(u"p a\\\\b \"\""), (V{u"p", u"a\\\\b", u""}));
    EXPECT_EQ(SplitCommandLine(u"  "), V{});
}

// Vector and list conversions: construction results, independence from the source list, errors for
// improper input, and element order at every length up to 40.
TEST_F(SchemeLibraryTest, VectorListConversions) {
    EXPECT_EQ(eval("(list (list->vector '(1 a \"s\")) (list->vector '()) (vector) (vector 1 (list 2)))"),
              "(#(1 a \"s\") #() #() #(1 (2)))");
    // A fresh vector: changing the list afterwards leaves it alone.
    EXPECT_EQ(eval("(define l (list 1 2)) (define v (list->vector l)) (set-car! l 9) (list v (vector? v))"),
              "(#(1 2) #t)");
    // The error names length, so list->vector checks its argument with length. An improper list, a
    // cyclic list and a non-list all fail there.
    EXPECT_EQ(eval("(list->vector '(1 2 . 3))"), "");
    EXPECT_EQ(error(), "Error: length: list required: (1 2 . 3)\n");
    // clear() resets the captured error before the next failing call, so each error check sees
    // only its own message.
    clear();
    // The cdr of the second pair is pointed back at the list head, making a cycle. Only the start
    // of the message is checked, since the printed irritant is cyclic.
    EXPECT_EQ(eval("(define c (list 1 2)) (set-cdr! (cdr c) c) (list->vector c)"), "");
    EXPECT_NE(error().find("Error: length: list required:"), std::string::npos) << error();
    clear();
    EXPECT_EQ(eval("(list->vector 5)"), "");
    EXPECT_EQ(error(), "Error: length: list required: 5\n");
    clear();
    EXPECT_EQ(
        eval("(list (vector->list #(1 (2) \"x\")) (vector->list #()) (vector->list (make-vector 9 0)))"),
        "((1 (2) \"x\") () (0 0 0 0 0 0 0 0 0))");
    // A 1000-element list taken through vector, list and vector again must still equal the
    // original.
    EXPECT_EQ(eval("(equal? (vector->list (list->vector (vector->list (make-vector 1000 'e)))) "
                   "(vector->list (make-vector 1000 'e)))"),
              "#t");
    // Every length up to a few turns of the loop, each element in its place.
    EXPECT_EQ(
        eval("(define (upto n) (let loop ((i (- n 1)) (acc '())) (if (< i 0) acc (loop (- i 1) (cons i "
             "acc))))) (define (numbered n) (let ((v (make-vector n))) (let loop ((i 0)) (if (< i n) (begin "
             "(vector-set! v i i) (loop (+ i 1))) v)))) (let loop ((n 0) (bad '())) (if (> n 40) bad (loop "
             "(+ n 1) (if (equal? (vector->list (numbered n)) (upto n)) bad (cons n bad)))))"),
        "()");
    // vector->list checks its argument through vector-length, so the error names that procedure.
    EXPECT_EQ(eval("(vector->list 5)"), "");
    EXPECT_EQ(error(), "Error: vector-length: vector required: 5\n");
    // The procedure takes its vector and ignores what follows, as a procedure
    // of one parameter does; without one it has too few.
    EXPECT_EQ(eval("(list (vector->list #(a b) 'extra) (closure? vector->list))"), "((a b) #t)");
    // Calling it with no argument reports too few arguments, the same as any closure of one
    // parameter.
    EXPECT_EQ(eval("(vector->list)"), "");
    EXPECT_EQ(error(), "Error: few arguments\n");
}

// The string comparisons, applied through the general steps and in place
// (an if test over variables): results, the pairs compared left to right up
// to the first that fails, and the errors of each.
TEST_F(SchemeLibraryTest, StringComparisons) {
    // One call under test. value is the printed result and error the exact error text expected
    // after it.
    struct Row {
        const char* call;
        const char* value; // "" when it fails
        const char* error;
    };
    const Row rows[] = {
        {"(string=? \"ab\" \"ab\")", "#t", ""},
        {"(string=? \"ab\" \"aB\")", "#f", ""},
        {"(string<? \"ab\" \"b\")", "#t", ""},
        {"(string<? \"b\" \"b\")", "#f", ""},
        {"(string>? \"b\" \"ab\")", "#t", ""},
        {"(string<=? \"b\" \"b\")", "#t", ""},
        {"(string>=? \"a\" \"b\")", "#f", ""},
        {"(string<? \"\" \"a\")", "#t", ""},
        {"(string-ci=? \"Ab\" \"aB\")", "#t", ""},
        {"(string-ci<? \"a\" \"B\")", "#t", ""},
        {"(string-ci>? \"a\" \"B\")", "#f", ""},
        {"(string-ci<=? \"B\" \"b\")", "#t", ""},
        {"(string-ci>=? \"a\" \"B\")", "#f", ""},
        {"(string<? \"a\" \"b\" \"c\")", "#t", ""},
        {"(string<? \"a\" \"c\" \"b\")", "#f", ""},
        {"(string=? \"a\" \"a\" \"a\" \"a\")", "#t", ""},
        // The first failing pair answers; the arguments after it are not checked.
        {"(string=? \"a\" \"b\" 1)", "#f", ""},
        {"(string=? \"a\" \"a\" 1)", "", "Error: _string-cmp?: string required: 1\n"},
        {"(string<? 'x \"a\")", "", "Error: _string-cmp?: string required: x\n"},
        {"(string<? \"a\" 'y)", "", "Error: _string-cmp?: string required: y\n"},
        {"(string-ci=? \"a\" \"A\" 2)", "", "Error: _string-cmp-ci?: string required: 2\n"},
        {"(string=? \"a\")", "", "Error: few arguments\n"},
        {"(string-ci>? )", "", "Error: few arguments\n"},
        {"(apply string>=? '(\"c\" \"b\" \"b\"))", "#t", ""},
        {"(string-ci<? \"ab[\" \"ABa\")", "#t", ""},
        {"(string>? \"ab\" \"abc\")", "#f", ""},
        // Code points, not units: a lone high surrogate before U+E000 is
        // below the pair U+1F600 it shares its first unit with.
        {"(string<? (chars #xD83D #xE000) (chars #xD83D #xDE00))", "#t", ""},
        {"(string<? (chars 120 #xD83D #xDE00) (chars 120 #xD83D #xDE01))", "#t", ""},
        {"(string>? (chars #xFFFF) (chars #xD83D #xDE00))", "#f", ""},
    };
    // chars builds a string from code points, so the rows can hold surrogates and supplementary
    // characters without literal text.
    run("(define (chars . l) (list->string (map integer->char l)))");
    for (const Row& row : rows) {
        // Each call is run three ways: plain, as the body of a lambda, and as the test of an if.
        // All three must give the same value and the same error.
        for (const char* form : {"%s", "(let ((f (lambda () %s))) (f))", "(if %s #t #f)"}) {
            // snprintf truncates rather than overruns if a form grew past 256 bytes.
            char text[256];
            snprintf(text, sizeof text, form, row.call);
            // The error text is cleared before each variant, so an error from one row cannot
            // appear as another row's error.
            clear();
            EXPECT_EQ(eval(text), row.value) << text;
            EXPECT_EQ(error(), row.error) << text;
        }
    }
    // In place, over variables: strings compare there, anything else meets the
    // same error through the general steps.
    run("(define a \"p\") (define b \"q\") (define n 3)");
    // Trace: "p" < "q" gives 1, "p" equals "P" ignoring case gives 1, and "p" > "q" is false,
    // giving 2.
    EXPECT_EQ(eval("(list (if (string<? a b) 1 2) (if (string-ci=? a \"P\") 1 2) (if (string>? a b) 1 2))"),
              "(1 1 2)");
    // A non-string variable in the if-test position must fail with the same message as the general
    // call.
    EXPECT_EQ(eval("(if (string=? a n) 1 2)"), "");
    EXPECT_EQ(error(), "Error: _string-cmp?: string required: 3\n");
}

// string-length, string-ref, substring and string-set! count code points: a
// surrogate pair is one character, a lone surrogate one as well. The strings
// are long enough for runs of plain units and the characters around them to
// meet every position a 16-unit step can leave off at; each model is a list
// of code points, the results written from it here.
TEST_F(SchemeLibraryTest, StringIndexesCountCodePoints) {
    using Model = std::vector<uint32_t>;
    // Prints m[from..to) as a parenthesised list of code points, the form refs returns. For
    // example, from 0 to 2 over plain text gives "(97 98)".
    auto list = [](const Model& m, size_t from, size_t to) {
        std::string s = "(";
        for (size_t i = from; i < to; ++i) {
            if (i > from) s += ' ';
            s += std::to_string(m[i]);
        }
        s += ')';
        return s;
    };
    // Plain text cycles a through z, so each position holds a known code point, starting with 97
    // at index 0.
    auto plain = [](size_t n) {
        Model m;
        for (size_t i = 0; i < n; ++i) m.push_back(u'a' + i % 26);
        return m;
    };
    struct Row {
        const char* name;
        // put overwrites chosen positions of the 40 plain characters. The "every one" row instead
        // replaces all 40 with 0x10000 + i, so every character is a surrogate pair.
        std::vector<std::pair<size_t, uint32_t>> put; // over plain text of 40
    };
    const Row rows[] = {
        {"plain", {}},
        {"pairs", {{0, 0x1F600}, {15, 0x1F60F}, {16, 0x10400}, {31, 0x10FFFF}, {39, 0x1F639}}},
        {"pair at 17", {{17, 0x20000}}},
        {"lone", {{7, 0xD83D}, {20, 0xDE00}, {33, 0xDBFF}}},
        {"every one", {}},
    };
    // refs walks string-ref from the last index down to 0, consing each code point onto the front,
    // so the list comes out in index order.
    run("(define (chars . l) (list->string (map integer->char l)))"
        "(define (refs s) (let loop ((k (- (string-length s) 1)) (acc '()))"
        "  (if (< k 0) acc (loop (- k 1) (cons (char->integer (string-ref s k)) acc)))))");
    // check compares the string s against model m. It covers its length, every character, an index
    // one past the end, a set of substrings, and a substring end one past the end.
    auto check = [&](const Model& m, const std::string& what) {
        const size_t n = m.size();
        EXPECT_EQ(eval("(string-length s)"), std::to_string(n)) << what;
        EXPECT_EQ(eval("(refs s)"), list(m, 0, n)) << what;
        // Index n + 1 lies past the end and must be refused.
        EXPECT_EQ(eval("(string-ref s " + std::to_string(n + 1) + ")"), "") << what;
        EXPECT_EQ(error(), "Error: out of string buffer\n") << what;
        clear();
        // The ranges start and end at 0, 1, 15, 16, 17 and n, plus the empty ranges (n, n) and (5,
        // 5), so they begin and end on both sides of the 16th and 32nd characters.
        const std::pair<size_t, size_t> ranges[] = {{0, n},  {1, 17}, {15, 33}, {16, 32},
                                                    {17, n}, {n, n},  {5, 5}};
        for (auto [a, b] : ranges) {
            std::string call = "(substring s " + std::to_string(a) + " " + std::to_string(b) + ")";
            std::string want = "(";
            want += std::to_string(b - a);
            want += ' ';
            want += list(m, a, b);
            want += ')';
            // Each substring is checked through its own length and its code points, so a substring
            // that is right in length but shifted would still fail.
            EXPECT_EQ(eval("(let ((t " + call + ")) (list (string-length t) (refs t)))"), want)
                << what << call;
        }
        EXPECT_EQ(eval("(substring s 3 " + std::to_string(n + 1) + ")"), "") << what;
        EXPECT_EQ(error(), "Error: out of string buffer\n") << what;
        clear();
    };
    for (const Row& row : rows) {
        Model m = plain(40);
        for (auto [at, cp] : row.put) m[at] = cp;
        if (std::string(row.name) == "every one")
            for (size_t i = 0; i < m.size(); ++i) m[i] = 0x10000 + i;
        clear();
        // list() returns "(97 98 ...)". substr(1) drops the opening parenthesis, so the text reads
        // "(define s (chars 97 98 ...))" and the list's closing parenthesis closes the chars call.
        run("(define s (chars " + list(m, 0, m.size()).substr(1) + ")");
        ASSERT_EQ(error(), "") << row.name;
        check(m, row.name);
        // A pair in place of a plain character, a plain one in place of a
        // pair (or of a lone surrogate): the later indexes move with them.
        const std::pair<size_t, uint32_t> sets[] = {{2, 0x1F4A9}, {16, u'z'}, {33, 0x10001}, {39, u'q'}};
        for (auto [at, cp] : sets) {
            m[at] = cp;
            // The model is updated first, and the string is changed to match it.
            run("(string-set! s " + std::to_string(at) + " (integer->char " + std::to_string(cp) + "))");
            check(m, std::string(row.name) + " after string-set! at " + std::to_string(at));
        }
    }
    // A NUL ends what the indexes reach: string-ref reaches the NUL itself.
    clear();
    // A NUL at index 20 makes string-length 20, and string-ref still reaches index 20 itself.
    // substring 2 20 gives 18 characters. Index 21 and substring end 21 are refused as past the
    // end.
    run("(define s (make-string 40 #\\a)) (string-set! s 20 (integer->char 0))");
    EXPECT_EQ(
        eval("(list (string-length s) (char->integer (string-ref s 20)) (string-length (substring s 2 20)))"),
        "(20 0 18)");
    EXPECT_EQ(eval("(string-ref s 21)"), "");
    EXPECT_EQ(error(), "Error: out of string buffer\n");
    clear();
    EXPECT_EQ(eval("(substring s 0 21)"), "");
    EXPECT_EQ(error(), "Error: out of string buffer\n");
}
