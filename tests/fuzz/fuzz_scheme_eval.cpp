// Scheme scripts of any kind evaluated with the library loaded, under a
// budget: the heap is bounded by its segments and the payload cap, and the
// cancel key reads as held once the script has run a fixed number of
// applications. The interpreter answers afterwards and its heap is sound.
// First, expressions drawn from the same bytes whose values a model knows
// (fuzz_scheme::ValueGen) are written by the interpreter: it prints what the
// model computed.
#include "fuzz_scheme.h"

namespace {

// Holds the text the interpreter wrote for the current model expression; it is global because the
// output callback receives only the interpreter, the text and a count.
std::u16string g_written;

// Appends the whole NUL-terminated text and ignores the count argument; it is the output port's
// writer only while the model expressions run.
void capture(SchemeInterpreter*, const char16_t* text, uint32_t) { // NUL-terminated
    g_written += text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs over 20000 bytes are skipped before any interpreter is built.
    if (size > 20000) return 0;
    // Stored first because the same text is loaded at the end, after the model expressions.
    fuzz_scheme::input() = fuzz_scheme::text_of(data, size);
    fuzz_scheme::Interpreter in(1 << 20, false);
    // A library text of 1000 units or fewer fails here, before loading it.
    fuzz_check(fuzz_scheme::library().size() > 1000, "library text");
    sch_safe_load_string(in.sc, fuzz_scheme::library().c_str());
    // Reads the same bytes as the script text, so one input drives both parts.
    fuzz_scheme::ValueGen values(data, size);
    port_of(in.sc->outport)->output = capture;
    // Takes at most six expressions; the first is always taken, even when the generator is
    // exhausted from the start, and later ones only while it is not.
    for (int i = 0; i < 6 && (i == 0 || !values.exhausted()); i++) {
        const fuzz_scheme::ValueGen::Expr e = values.expression();
        // Wrapping the expression in write sends its value through the output port to capture.
        const std::string script = "(write " + e.text + ")";
        // Cleared so the comparison sees only this script's output.
        g_written.clear();
        // The budget is renewed before each expression, so one expression's spending does not
        // carry into the next.
        fuzz_scheme::set_budget(1 << 20, false);
        sch_safe_load_string(
            in.sc,
            fuzz_scheme::text_of(reinterpret_cast<const uint8_t*>(script.data()), script.size()).c_str());
        // The model's text goes through the same conversion as the script, so both sides compare
        // as UTF-16.
        const std::u16string want =
            fuzz_scheme::text_of(reinterpret_cast<const uint8_t*>(e.written.data()), e.written.size());
        // The script and both texts are printed before the check fails, so the failing case shows
        // in the log.
        if (g_written != want)
            std::fprintf(stderr, "%s\nwrote %s, not %s\n", script.c_str(),
                         fuzz_scheme::ascii(g_written).c_str(), e.written.c_str());
        fuzz_check(g_written == want, "the value written is not the model's");
    }
    // Output is discarded from here, so the fuzz script cannot add to g_written.
    port_of(in.sc->outport)->output = fuzz_scheme::discard;
    fuzz_scheme::set_budget(fuzz_scheme::kPolls);
    // The fuzz script runs in the same interpreter after the model expressions, under the polling
    // budget.
    sch_safe_load_string(in.sc, fuzz_scheme::input().c_str());
    in.check_heap();
    in.check_usable();
    return 0;
}

// Joins the pieces with no separator, so fragments such as "(", ")" and "(define x " can leave the
// script unbalanced.
std::string fuzz_generate(std::mt19937_64& rng) {
    static const char* const pieces[] = {"(define (f x) (if (< x 1) 0 (+ 1 (f (- x 1)))))",
                                         "(f 50)",
                                         "(call-with-current-continuation (lambda (k) ",
                                         "(k 1)",
                                         ")",
                                         "(",
                                         "(let loop ((i 0)) (if (< i 100) (loop (+ i 1)) i))",
                                         "(make-vector 10 'a)",
                                         "(vector-ref (make-vector 2 0) 5)",
                                         "(string-append \"a\" \"b\")",
                                         "(car '())",
                                         "(list 1 2 3)",
                                         "(map (lambda (x) (* x x)) '(1 2 3))",
                                         "(apply + '(1 2))",
                                         "(error \"x\")",
                                         "(define x ",
                                         "x",
                                         "'sym",
                                         "(set! x 3)",
                                         "(begin)",
                                         "(lambda args args)",
                                         "(dynamic-wind (lambda () 1) (lambda () 2) (lambda () 3))",
                                         "(rxmatch #/a+/ \"caab\")",
                                         "(string->symbol \"a b\")",
                                         "(exit)",
                                         "(quasiquote (1 (unquote (+ 1 1))))",
                                         "(values 1 2)",
                                         "(call-with-values (lambda () (values 1 2)) +)",
                                         "#t",
                                         "1.5",
                                         "\"\xE3\x81\x82\"",
                                         " "};
    std::string s;
    // From 0 to 19 pieces; 0 gives an empty script.
    size_t n = rng() % 20;
    for (size_t i = 0; i < n; i++) s += pieces[rng() % (sizeof(pieces) / sizeof(pieces[0]))];
    return s;
}
const uint64_t fuzz_default_count = 300;
