// Evaluator, special forms and the basic primitives, driven by script text.
#include "scheme_fixture.h"

// Each call's printed value is compared with the expected text. A failing call prints as an empty
// string, and error() then holds the message. Extra arguments to a closure are ignored, as in the
// second case. A rest parameter collects the leftovers. An :optional default may refer to earlier
// parameters. An optional with no default and no argument is #<undef>.
TEST_F(SchemeTest, ApplicationAndParameters) {
    EXPECT_EQ(eval("((lambda (a b) a) 1)"), "");
    EXPECT_EQ(error(), "Error: few arguments\n");
    EXPECT_EQ(eval("((lambda (a) a) 1 2)"), "1");
    EXPECT_EQ(eval("((lambda (a . r) r) 1 2 3)"), "(2 3)");
    EXPECT_EQ(eval("((lambda (a :optional (b (+ a 1))) b) 1)"), "2");
    EXPECT_EQ(eval("((lambda (a :optional (b (+ a 1))) b) 1 7)"), "7");
    EXPECT_EQ(eval("((lambda (a :optional b c) (list a b c)) 1 2)"), "(1 2 #<undef>)");
    // An optional's default sees the optional bound before it: a = 1, so b = (+ 1 1) = 2, and the
    // empty rest gives ().
    EXPECT_EQ(eval("((lambda (:optional (a 1) (b (+ a 1)) . r) (list a b r)))"), "(1 2 ())");
    EXPECT_EQ(eval("(foo)"), "");
    EXPECT_EQ(error(), "Error: unbounded variable foo\n");
    EXPECT_EQ(eval("(1 2)"), "");
    EXPECT_EQ(error(), "Error: illegal function 1\n");
    // The output "012" shows the order of evaluation: the operator position runs first (display
    // 0), then the operands left to right.
    EXPECT_EQ(run("(define (f x) (display x) x) ((begin (display 0) +) (f 1) (f 2))"), "012");
    EXPECT_EQ(eval("(car)"), "");
    EXPECT_EQ(error(), "Error: wrong number of arguments: car requires 1, but got 0\n");
    EXPECT_EQ(eval("(car '(1) 2)"), "1");
    EXPECT_EQ(eval("(car '())"), "");
    EXPECT_EQ(error(), "Error: car: pair required: ()\n");
}

TEST_F(SchemeTest, SpecialForms) {
    // The falsy cases: only #f is false, so the empty list selects the consequent. (if #f #f) with
    // no alternative yields #<undef>. The empty begin, and and or give (), #t and #f.
    EXPECT_EQ(eval("(if #f #f)"), "#<undef>");
    EXPECT_EQ(eval("(if '() 1 2)"), "1");
    EXPECT_EQ(eval("(begin)"), "()");
    EXPECT_EQ(eval("(and)"), "#t");
    EXPECT_EQ(eval("(or)"), "#f");
    EXPECT_EQ(eval("(and 1 2)"), "2");
    EXPECT_EQ(eval("(or #f 3)"), "3");
    // A cond with no matching clause yields #f. A clause with only a test returns the test's
    // value. The => form passes the test value to the procedure: 1 becomes 2.
    EXPECT_EQ(eval("(cond (#f 1))"), "#f");
    EXPECT_EQ(eval("(cond (5))"), "5");
    EXPECT_EQ(eval("(cond (1 => (lambda (x) (+ x 1))))"), "2");
    EXPECT_EQ(eval("(cond (#f 1) (else 2 3))"), "3");
    EXPECT_EQ(eval("(cond (1 => . 5))"), "");
    EXPECT_EQ(error(), "Error: illegal function ()\n");
    EXPECT_EQ(eval("(cond 5)"), "");
    EXPECT_EQ(error(), "Error: Syntax error in cond\n");
    // define and set! both print the symbol they bound. set! on a name with no binding fails
    // instead of creating one.
    EXPECT_EQ(eval("(define x 1)"), "x");
    EXPECT_EQ(eval("(set! x 2)"), "x");
    EXPECT_EQ(eval("x"), "2");
    EXPECT_EQ(eval("(set! nowhere 2)"), "");
    EXPECT_EQ(error(), "Error: unbounded variable nowhere\n");
    EXPECT_EQ(eval("(define 5 1)"), "");
    EXPECT_EQ(error(), "Error: Variable is not symbol\n");
    // A let binding named if shadows the special form, so (if 1 2 3) calls the local procedure and
    // gets its third argument.
    EXPECT_EQ(eval("(let ((if (lambda (a b c) c))) (if 1 2 3))"), "3");
    // Named let conses 0, 1, 2 onto acc in that order, so the result is reversed: (2 1 0).
    EXPECT_EQ(eval("(let loop ((i 0) (acc '())) (if (< i 3) (loop (+ i 1) (cons i acc)) acc))"), "(2 1 0)");
    EXPECT_EQ(eval("(let ((a 1) (b)) a)"), "");
    EXPECT_EQ(error(), "Error: let: invalid operation\n");
    EXPECT_EQ(eval("(let* ((a 1) (b (+ a 1))) (list a b))"), "(1 2)");
    EXPECT_EQ(eval("(let* () 5)"), "5");
    // Each let* binding must be a list. A bare symbol is a syntax error.
    EXPECT_EQ(eval("(let* (a) 5)"), "");
    EXPECT_EQ(error(), "Error: syntax error\n");
    EXPECT_EQ(
        eval("(letrec ((ev (lambda (n) (if (= n 0) #t (od (- n 1))))) (od (lambda (n) (if (= n 0) #f (ev "
             "(- n 1)))))) (ev 10))"),
        "#t");
    // A letrec initializer cannot read another binding's value during initialization.
    EXPECT_EQ(eval("(letrec ((a 1) (b a)) b)"), "");
    EXPECT_EQ(error(), "Error: unbounded variable a\n");
    // let-optionals takes values from the list positionally and fills the missing ones from the
    // defaults. c has no element, so it gets 30. A list longer than the bindings is an error.
    EXPECT_EQ(eval("(define src '(1 2)) (let-optionals src ((a 10) (b 20) (c 30)) (list a b c))"),
              "(1 2 30)");
    EXPECT_EQ(eval("(let-optionals '(1 2 3) ((a 10)) a)"), "");
    EXPECT_EQ(error(), "Error: too many arguments\n");
}

TEST_F(SchemeTest, Quasiquote) {
    EXPECT_EQ(eval("(quasiquote (1 (unquote (+ 1 1)) (unquote-splicing (list 3 4))))"), "(1 2 3 4)");
    // unquote in the tail position of a list forms a dotted pair: (1 . 2).
    EXPECT_EQ(eval("(quasiquote (1 unquote (+ 1 1)))"), "(1 . 2)");
    // The inner quasiquote raises the nesting level. The first unquote only lowers it back and is
    // kept as written. Only the innermost (+ 1 3) reaches level zero and is evaluated to 4. The
    // printer shows the kept forms as ` and ,.
    EXPECT_EQ(eval("(quasiquote (1 (quasiquote (2 (unquote (3 (unquote (+ 1 3))))))))"), "(1 `(2 ,(3 4)))");
    EXPECT_EQ(eval("(_quasiquote-vec (1 (unquote (+ 1 1))))"), "#(1 2)");
    // Splicing an empty list contributes nothing. A dotted tail after splices is preserved.
    EXPECT_EQ(eval("`(a ,@'() b ,@'(c d) . e)"), "(a b c d . e)");
    EXPECT_EQ(eval("`#(1 ,(+ 1 1))"), "#(1 2)");
    // Splicing a non-list in the last position becomes the tail: (1 . 5). Splicing directly after
    // a dot is rejected.
    EXPECT_EQ(eval("`(1 ,@5)"), "(1 . 5)");
    EXPECT_EQ(eval("`(1 . ,@'(2))"), "");
    EXPECT_EQ(error(), "Error: unquote-splicing in invalid context\n");
    EXPECT_EQ(eval("`(unquote)"), "");
    EXPECT_EQ(error(), "Error: syntax error\n");
    EXPECT_EQ(eval("`x"), "x");
    // A quasiquote whose argument is a dotted pair is left as literal data.
    EXPECT_EQ(eval("`(1 (quasiquote . 5))"), "(1 (quasiquote . 5))");
}

TEST_F(SchemeTest, Macros) {
    run("(define-macro (m x) (list 'quote x))");
    EXPECT_EQ(eval("(m (1 2))"), "(1 2)");
    EXPECT_EQ(eval("(macro? m)"), "#t");
    EXPECT_EQ(eval("(closure? m)"), "#f");
    // A use is expanded once, even across redefinition.
    run("(define-macro (k) 1) (define (use-k) (k)) (use-k)");
    run("(define-macro (k) 2)");
    // use-k's body was expanded to 1 on its first call, so redefining k does not change it. A
    // fresh (k) sees the new definition and gives 2.
    EXPECT_EQ(eval("(list (use-k) (k))"), "(1 2)");
    // The value form of define-macro must be a closure or a macro. A primitive such as car is
    // rejected.
    EXPECT_EQ(eval("(define-macro m car)"), "");
    EXPECT_EQ(error(), "Error: define-macro: closure required: #<subr car>\n");
    // Binding a macro from closure f leaves f itself a callable closure.
    run("(define (f x) x) (define-macro g f)");
    EXPECT_EQ(eval("(list (closure? f) (f 3) (macro? g))"), "(#t 3 #t)");
    // A macro as the value is bound as a macro too.
    EXPECT_EQ(eval("(define-macro m2 m)"), "m2");
    EXPECT_EQ(eval("(list (macro? m2) (eq? m2 m) (m2 (3 4)))"), "(#t #t (3 4))");
    // m4 shares m3's transformer, so (m4 a b) quotes its unevaluated operands.
    EXPECT_EQ(eval("(define-macro (m3 . r) `(quote ,r)) (define-macro m4 m3) (m4 a b)"), "(a b)");
    EXPECT_EQ(eval("(define-macro 5 1)"), "");
    EXPECT_EQ(error(), "Error: variable is not a symbol\n");
    // macroexpand-1 returns the expansion without evaluating it, printed as 'x. A form whose head
    // is not a macro comes back unchanged from macroexpand.
    EXPECT_EQ(eval("(macroexpand-1 '(m x))"), "'x");
    EXPECT_EQ(eval("(macroexpand '(car x))"), "(car x)");
}

TEST_F(SchemeTest, Arithmetic) {
    // 65536*65536*65536*32768 is 2^63, which wraps to the minimum 64-bit value. Subtracting 1
    // wraps back to the maximum, 9223372036854775807. Adding 1 to that gives the minimum again.
    run("(define max (- (* 65536 65536 65536 32768) 1))");
    EXPECT_EQ(eval("max"), "9223372036854775807");
    EXPECT_EQ(eval("(+ max 1)"), "-9223372036854775808");
    // Division truncates toward zero: 7/2 = 3 and -7/2 = -3. A single argument to / returns that
    // argument. remainder takes the dividend's sign (-7 → -1), while modulo takes the divisor's:
    // -7 mod 2 = 1, 7 mod -2 = -1.
    EXPECT_EQ(eval("(list (- 5) (/ 7 2) (/ -7 2) (/ 7) (remainder -7 2) (modulo -7 2) (modulo 7 -2))"),
              "(-5 3 -3 7 -1 1 -1)");
    EXPECT_EQ(eval("(list (modulo -6 3) (modulo 6 -3) (+) (*) (-))"), "(0 0 0 1 0)");
    EXPECT_EQ(eval("(/ 1 0)"), "");
    EXPECT_EQ(error(), "Error: Divided by zero\n");
    EXPECT_EQ(eval("(modulo 1 0)"), "");
    EXPECT_EQ(error(), "Error: Dividev by zero\n");
    EXPECT_EQ(eval("(remainder 1 0)"), "");
    EXPECT_EQ(error(), "Error: Dividev by zero\n");
    // With m the minimum value, (/ m -1) wraps to m itself, and both remainder and modulo by -1
    // give 0.
    EXPECT_EQ(eval("(define m (* 65536 65536 65536 32768)) (list m (/ m -1) (remainder m -1) (modulo m -1))"),
              "(-9223372036854775808 -9223372036854775808 0 0)");
    // Comparisons chain across all arguments. Once a comparison fails, (< 2 1 'a) returns #f
    // without checking the later symbol. With only two arguments the symbol is checked and
    // reported.
    EXPECT_EQ(eval("(list (< 1 2 3) (< 1 3 2) (< 2 1 'a) (= 1 1) (>= 2 2 1) (<= 1 1 0))"),
              "(#t #f #f #t #t #f)");
    EXPECT_EQ(eval("(< 1 'a)"), "");
    EXPECT_EQ(error(), "Error: <: number required: a\n");
    EXPECT_EQ(eval("(/)"), "");
    EXPECT_EQ(error(), "Error: /: number required: ()\n");
}

TEST_F(SchemeTest, ListsAndEquality) {
    // Equal integers are eq? here, but two string literals are distinct objects that are only
    // equal?. equal? descends into vectors and nested lists.
    EXPECT_EQ(
        eval("(list (eq? 100000 100000) (eq? \"a\" \"a\") (equal? \"a\" \"a\") (equal? #(1 (2)) #(1 (2))))"),
        "(#t #f #t #t)");
    // append leaves its last argument unshared and unchecked, so a non-list there becomes the
    // tail. Any earlier argument must be a list.
    EXPECT_EQ(eval("(append '(1) '(2) 3)"), "(1 2 . 3)");
    EXPECT_EQ(eval("(append 5)"), "5");
    EXPECT_EQ(eval("(append 5 '(1))"), "");
    EXPECT_EQ(error(), "Error: append: list required: 5\n");
    EXPECT_EQ(eval("(length '(1 2 . 3))"), "");
    EXPECT_EQ(error(), "Error: length: list required: (1 2 . 3)\n");
    // After set-cdr! makes c circular, list? must still terminate and answer #f.
    EXPECT_EQ(
        eval("(define c (list 1 2)) (set-cdr! (cdr c) c) (list (list? c) (list? '()) (list? '(1 . 2)))"),
        "(#f #t #f)");
    // Each gensym takes the next number, and gensym? tells generated symbols from interned ones.
    EXPECT_EQ(eval("(list (gensym) (gensym) (gensym? (gensym)) (gensym? 'a))"), "(|G:1| |G:2| #t #f)");
    // reverse builds a new list; l is left intact.
    EXPECT_EQ(eval("(let ((l '(1 2 3))) (list (reverse l) l))"), "((3 2 1) (1 2 3))");
    EXPECT_EQ(eval("(list (not #f) (not '()) (null? '()) (boolean? #f) (pair? '(1) 2))"), "(#t #f #t #t #t)");
    EXPECT_EQ(eval("(list (procedure? car) (procedure? (lambda (x) x)) (procedure? 5))"), "(#t #t #f)");
}

TEST_F(SchemeTest, ApplyValuesAndContinuations) {
    // apply spreads its final list after the leading arguments, and that final argument must be a
    // list. (apply +) with nothing to spread yields 0.
    EXPECT_EQ(eval("(apply + 1 2 '(3 4))"), "10");
    EXPECT_EQ(eval("(apply +)"), "0");
    EXPECT_EQ(eval("(apply + 1 2)"), "");
    EXPECT_EQ(error(), "Error: last argument must be list\n");
    EXPECT_EQ(eval("(call-with-values (lambda () (values 1 2)) +)"), "3");
    // A producer returning one ordinary value passes it as a single argument.
    EXPECT_EQ(eval("(call-with-values (lambda () 5) list)"), "(5)");
    EXPECT_EQ(eval("(+ 1 (call-with-current-continuation (lambda (k) (k 41))))"), "42");
    // The continuation re-enters the inner let with v = 1, 2, 3 in turn. n is counted on each
    // entry, including the first with v = 0. The loop stops at v = 3 with n = 4.
    EXPECT_EQ(
        eval("(let ((k #f) (n 0)) (let ((v (call-with-current-continuation (lambda (c) (set! k c) 0)))) "
             "(set! n (+ n 1)) (if (< v 3) (k (+ v 1)) (cons v n))))"),
        "(3 . 4)");
    EXPECT_EQ(eval("(procedure? (call-with-current-continuation (lambda (k) k)))"), "#t");
    EXPECT_EQ(eval("(eval '(+ 1 2) (interaction-environment))"), "3");
    // exit stops the script, so the second display never runs.
    EXPECT_EQ(run("(display 1) (exit) (display 2)"), "1");
}

TEST_F(SchemeTest, ErrorPrimitive) {
    // The message is followed by each irritant in written form, so the string keeps its quotes. A
    // symbol alone becomes the message.
    run("(error \"bad thing\" 1 \"x\")");
    EXPECT_EQ(error(), "Error: bad thing 1 \"x\"\n");
    run("(error 'oops)");
    EXPECT_EQ(error(), "Error: oops\n");
    // The run after an error starts clean.
    EXPECT_EQ(eval("(+ 1 1)"), "2");
}

TEST_F(SchemeTest, VectorsAndConversions) {
    // make-vector without a fill value fills with (). A size of 0 is accepted and a negative size
    // is an error.
    EXPECT_EQ(eval("(make-vector 2)"), "#(() ())");
    EXPECT_EQ(eval("(make-vector 0)"), "#()");
    EXPECT_EQ(eval("(make-vector -1)"), "");
    EXPECT_EQ(error(), "Error: make-vector: positive number required: -1\n");
    EXPECT_EQ(eval("(vector-ref (make-vector 3 0) 3)"), "");
    EXPECT_EQ(error(), "Error: vector-ref index out of range: 3\n");
    // vector-set! returns #<undef>. The list shows that value, then the updated vector, then its
    // length.
    EXPECT_EQ(eval("(define v (make-vector 2 0)) (list (vector-set! v 0 'x) v (vector-length v))"),
              "(#<undef> #(x 0) 2)");
    EXPECT_EQ(eval("(quote-vector (a b c))"), "#(a b c)");
    // string->number skips leading spaces and stops at the first non-digit, so "  -7x" gives -7. A
    // string with no digits gives 0. Out-of-range values are clamped to the 32-bit limits.
    EXPECT_EQ(eval("(list (string->number \"42\") (string->number \"  -7x\") (string->number \"abc\") "
                   "(string->number \"4294967296\") (string->number \"-9999999999\"))"),
              "(42 -7 0 2147483647 -2147483648)");
    EXPECT_EQ(
        eval("(list (number->string -120) (char->integer #\\a) (integer->char 65) (string-length \"\"))"),
        "(\"-120\" 97 #\\A 0)");
    EXPECT_EQ(eval("(eq? (string->symbol (symbol->string 'x)) 'x)"), "#t");
    // get-closure-code rebuilds the lambda form of a closure. It gives #f for a primitive or when
    // called with no argument.
    EXPECT_EQ(eval("(get-closure-code (lambda (a) (+ a 1)))"), "(lambda (a) (+ a 1))");
    EXPECT_EQ(eval("(list (get-closure-code car) (get-closure-code))"), "(#f #f)");
}

TEST_F(SchemeTest, PlaceholderAndReservedRows) {
    // Each listed opcode, run directly with an empty argument list, must report itself as
    // reserved.
    for (int op : {4, 9, 10}) {
        clear();
        sc->args = sc->NIL;
        sch_run(sc, op);
        EXPECT_EQ(error(), "Error: reserved opcode " + std::to_string(op) + "\n");
    }
    // Each table row sits at the index equal to its own opcode and has a handler, so dispatch by
    // index reaches the matching row.
    for (int i = 0; i < SCH_OPCODES; ++i) {
        EXPECT_EQ(OpcodeTable[i].opcode, i);
        EXPECT_NE(OpcodeTable[i].handler, nullptr);
    }
}

TEST_F(SchemeTest, NamedLetRunsInConstantDump) {
    run("(let loop ((i 0)) (if (< i 10) (loop (+ i 1))))");
    // The deepest dump reached by a 10-step loop is the baseline. After resetting the counter, a
    // million-step loop must reach the same depth, so named-let calls in tail position do not grow
    // the dump.
    int64_t small = sc->testMaxDumpFrames;
    sc->testMaxDumpFrames = 0;
    run("(let loop ((i 0)) (if (< i 1000000) (loop (+ i 1))))");
    EXPECT_EQ(error(), "");
    EXPECT_EQ(sc->testMaxDumpFrames, small);
}

TEST_F(SchemeTest, PrimitivesOnPlainOperandsMatchTheGeneralPath) {
    // Operands that are variables or constants take a shorter path; a form
    // among them takes the general one. Both give the same values and errors.
    EXPECT_EQ(
        eval("(define x 7) (define y -3) (define (id v) v) "
             "(list (+ x y) (- x y) (< x y) (> x y) (= x 7) (<= y y) (>= y x) (- x) (+ x y 1) (list x y))"),
        "(4 10 #f #t #t #t #f -7 5 (7 -3))");
    EXPECT_EQ(
        eval("(list (+ (id x) (id y)) (- (id x) (id y)) (< (id x) (id y)) (> (id x) (id y)) (= (id x) 7) "
             "(<= (id y) (id y)) (>= (id y) (id x)) (- (id x)) (+ (id x) (id y) 1) (list (id x) (id y)))"),
        "(4 10 #f #t #t #t #f -7 5 (7 -3))");
    // 64-bit wrap-around is the same on both paths.
    std::string wrapped =
        eval("(define lo (* -2147483648 -2147483648 -2)) (define hi (- lo 1)) (list (+ hi 1) (- lo 1))");
    EXPECT_EQ(wrapped, "(-9223372036854775808 9223372036854775807)");
    EXPECT_EQ(eval("(list (+ (id hi) (id 1)) (- (id lo) (id 1)))"), wrapped);
    EXPECT_EQ(error(), "");
    // Each row pairs a form whose operands are plain names or constants with the same form routed
    // through id. Both must fail with the same non-empty message.
    const char* pairs[][2] = {{"(+ x 'a)", "(+ (id x) 'a)"},
                              {"(< 'a x)", "(< 'a (id x))"},
                              {"(- x undefined-name)", "(- (id x) undefined-name)"},
                              {"(vector-ref x 0)", "(vector-ref (id x) 0)"},
                              {"(list (car x))", "(list (car (id x)))"},
                              {"(list 1 (+ (cdr (cons 1 2)) 'a))", "(list 1 (+ (cdr (cons 1 (id 2))) 'a))"},
                              {"(if (< x 'a) 1 2)", "(if (< (id x) 'a) 1 2)"},
                              {"(list (vector-ref vv 2))", "(list (vector-ref (id vv) 2))"},
                              {"(list (vector-ref vv -1))", "(list (vector-ref (id vv) -1))"},
                              {"(list (+ (car x) unbound-one))", "(list (+ (car (id x)) unbound-one))"},
                              {"(two x)", "(two (id x))"}};
    eval("(define vv (make-vector 2 0)) (define (two a b) (list a b))");
    // Extra arguments to two are ignored on either path. In the third call, operands that are
    // forms give 6 and -3.
    EXPECT_EQ(eval("(list (two x y 1 2) (two (id x) y 1 2) (two (- x 1) (car (cons y 0))))"),
              "((7 -3) (7 -3) (6 -3))");
    for (auto& p : pairs) {
        eval(p[0]);
        std::string plainError = error();
        eval(p[1]);
        EXPECT_NE(plainError, "") << p[0];
        EXPECT_EQ(plainError, error()) << p[0];
    }
}

TEST_F(SchemeTest, NestedPrimitiveOperandsUnderCollectionStress) {
    EXPECT_EQ(
        eval(
            "(define v (make-vector 3 0)) (vector-set! v 1 40) "
            "(define (f a b) (if (< (- a 1) (+ b 0)) (cons (+ (vector-ref v 1) (- a 1)) (cdr (cons b (- b "
            "a)))) "
            "(list (eq? (car (cons a b)) a) (null? (cdr (cons a '()))) (pair? (vector-length v)) (not a))))"),
        "f");
    // With a collection at every allocation, values computed for nested operands must stay
    // reachable until they are used. f 5 10 takes 4 < 10 and gives (40 + 4 . 5). f 10 5 takes the
    // list branch. With a = b = -1000000, the result is (40 - 1000001 . 0).
    sc->testCollectEveryAlloc = 1;
    EXPECT_EQ(eval("(list (f 5 10) (f 10 5) (f -1000000 (- 0 1000000)))"),
              "((44 . 5) (#t #t #f #f) (-999961 . 0))");
    sc->testCollectEveryAlloc = 0;
    EXPECT_EQ(error(), "");
}

TEST_F(SchemeTest, OperandsFoundInPlaceThenGeneralSteps) {
    // Operands found in place, then one that needs the general steps (a
    // continuation re-entered inside it), or a fifth operand.
    EXPECT_EQ(eval("(define x 7) (define y -3) (define (id v) v) "
                   "(list (+ 1 2 3 4 5) (list x (- x 1) (id y) y 9 10) (list 1 2 3 4 x (id 6)) "
                   "(let ((k2 #f) (n 0)) (let ((r (list x (+ x 1) (call-with-current-continuation "
                   "(lambda (k) (set! k2 k) 0)) y))) (set! n (+ n 1)) (if (< n 3) (k2 n) (list r n)))))"),
              "(15 (7 6 -3 -3 9 10) (1 2 3 4 7 6) ((7 8 2 -3) 3))");
    EXPECT_EQ(error(), "");
}

TEST_F(SchemeTest, GlobalNamesBoundLocallyLater) {
    // Names first met only as globals (their lookups remembered) and bound
    // later by a parameter, a let, an internal define or a rest parameter
    // are found in the local frame from then on, the global staying as it is.
    EXPECT_EQ(eval("(define gv 1) (define (read-gv) gv) (list gv (read-gv))"), "(1 1)");
    // A parameter or let named gv shadows the global only inside its body. read-gv still reads the
    // global 1.
    EXPECT_EQ(eval("(list ((lambda (gv) gv) 2) (let ((gv 3)) (list gv (read-gv))) gv)"), "(2 (3 1) 1)");
    EXPECT_EQ(eval("(define (f) (define gv 4) (list gv (read-gv))) (f)"), "(4 1)");
    EXPECT_EQ(eval("(list ((lambda gv gv) 5 6) ((lambda (a . gv) gv) 7 8) (read-gv))"), "((5 6) (8) 1)");
    // The parameter car shadows the primitive inside g, giving 9 + 1. The global car is unaffected
    // afterwards.
    EXPECT_EQ(eval("(define (g car) (car 9)) (list (g (lambda (x) (+ x 1))) (car '(10)))"), "(10 10)");
    EXPECT_EQ(eval("(let loop ((cdr 3) (acc '())) (if (= cdr 0) acc (loop (- cdr 1) (cons cdr acc))))"),
              "(1 2 3)");
    EXPECT_EQ(eval("(define (opt a :optional (gv 11)) gv) (list (opt 1) (opt 1 12) gv)"), "(11 12 1)");
    // h closes over the let* binding, so set! changes what h sees (14) but not the global.
    EXPECT_EQ(eval("(let* ((gv 13) (h (lambda () gv))) (set! gv 14) (list (h) (read-gv)))"), "(14 1)");
    EXPECT_EQ(eval("(letrec ((gv (lambda () 15))) (gv))"), "15");
    EXPECT_EQ(eval("(let ((undefined-yet 1)) undefined-yet)"), "1");
    // A name bound only by a let stays unbound globally afterwards.
    EXPECT_EQ(eval("undefined-yet"), "");
    EXPECT_EQ(error(), "Error: unbounded variable undefined-yet\n");
}

TEST_F(SchemeTest, StoresInABodyAreMadeOnce) {
    // vector-set!, set-car! and set-cdr! statements before a body's last:
    // each store happens once, with the checks and messages of the primitive.
    EXPECT_EQ(
        eval("(define v (make-vector 3 0)) (define (bump i) (vector-set! v i (+ (vector-ref v i) 1)) v) "
             "(bump 0) (bump 0) (bump 2)"),
        "#(2 0 1)");
    // n starts at 0. The first store writes 1 into slot 1. The second calls next again, so it
    // stores x at index 2. v, which was #(2 0 1), becomes #(2 1 x) and n is 2.
    EXPECT_EQ(eval("(define n 0) (define (next) (set! n (+ n 1)) n) "
                   "(begin (vector-set! v 1 (next)) (vector-set! v (next) 'x) (list n v))"),
              "(2 #(2 1 x))");
    EXPECT_EQ(eval("(begin (vector-set! v 3 'y) 1)"), "");
    EXPECT_EQ(error(), "Error: vector-set! index out of range: 3\n");
    clear();
    EXPECT_EQ(eval("(begin (vector-set! v -1 'y) 1)"), "");
    EXPECT_EQ(error(), "Error: vector-set! index out of range: -1\n");
    clear();
    EXPECT_EQ(eval("(begin (vector-set! '(1) 0 'y) 1)"), "");
    EXPECT_EQ(error(), "Error: vector-set!: vector required: (1)\n");
    clear();
    EXPECT_EQ(eval("(begin (vector-set! v 0) 1)"), "");
    EXPECT_EQ(error(), "Error: wrong number of arguments: vector-set! requires 3, but got 2\n");
    clear();
    // p = (1 2) becomes (a 2), then (a 2 c), then the second element is set to the car, giving (a
    // a c).
    EXPECT_EQ(eval("(define p (list 1 2)) (begin (set-car! p 'a) (set-cdr! (cdr p) '(c)) (set-car! (cdr p) "
                   "(car p)) p)"),
              "(a a c)");
    EXPECT_EQ(eval("(begin (set-cdr! '() 1) 2)"), "");
    EXPECT_EQ(error(), "Error: set-cdr!: pair required: ()\n");
    clear();
    // Extra operands are evaluated by the general steps and ignored.
    EXPECT_EQ(eval("(begin (set-car! p 'b (next)) (list p n))"), "((b a c) 3)");
    // A store of another name, or one rebound, is an ordinary application.
    EXPECT_EQ(eval("(let ((vector-set! list)) (vector-set! v 0 'z) v)"), "#(2 1 x)");
    // Inside g, set-car! is the parameter, a lambda that returns its second argument, so p keeps
    // (b a c).
    EXPECT_EQ(eval("(define (g set-car!) (set-car! p 'q) p) (g (lambda (a b) b))"), "(b a c)");
}

TEST_F(SchemeTest, IfFormsAsOperandsInPlace) {
    // An if form among operands: its test and the branch it picks found in
    // place when they can be, the general steps otherwise (a test through a
    // procedure, a form of another shape, if bound to something else).
    run("(define x 7) (define y -3) (define (id v) v) (define-macro (if2 a b c) `(if ,a ,b ,c))");
    // Each row holds a form, its printed value and the expected error text. The error text is ""
    // on success.
    struct Row {
        const char* text;
        const char* value; // "" when it fails
        const char* error;
    };
    const Row rows[] = {
        {"(list (if (< x y) 'a 'b) (if (> x y) (+ x 1) (- x 1)) (if #f 1) (if '() 1 2) (if 0 1 2))",
         "(b 8 #<undef> 1 1)", ""},
        {"(list (if (< (id x) y) 'a 'b) (if (> (id x) y) (+ x 1) (- x 1)) (if (id #f) 1))", "(b 8 #<undef>)",
         ""},
        {"(list (if (if (= x 7) #f #t) 1 2) (if x (car (cons x y)) 0))", "(2 7)", ""},
        {"(list (if (null? '()) (if (pair? x) 1 (- y 1))))", "(-4)", ""},
        {"(list (if 1 2 3 4) (if) (if 1) (if2 #t 1 2))", "(2 () () 1)", ""},
        {"(let ((if list)) (list (if 1 2 3)))", "((1 2 3))", ""},
        {"((lambda (if) (list (if 1 2))) cons)", "((1 . 2))", ""},
        {"(let loop ((n 10) (acc '())) (if (= n 0) acc (loop (- n 1) (if (< n 3) (cons n acc) acc))))",
         "(1 2)", ""},
        {"(list (if (< x 'a) 1 2))", "", "Error: <: number required: a\n"},
        {"(list (if #t undefined-name 2))", "", "Error: unbounded variable undefined-name\n"},
        {"(list (if #f 1 (car x)))", "", "Error: car: pair required: 7\n"},
        {"(list (if #f 1 . 2))", "", "Error: syntax error\n"},
    };
    // The fixture is cleared before each row so that one row's error cannot carry over to the next
    // check.
    for (const Row& row : rows) {
        clear();
        EXPECT_EQ(eval(row.text), row.value) << row.text;
        EXPECT_EQ(error(), row.error) << row.text;
    }
    // Values made in a branch survive a collection at every allocation.
    sc->testCollectEveryAlloc = 1;
    // With x = 7 and y = -3, the first if builds (8 -3) and the second takes the alternative, - y
    // 1 = -4. Both lists are allocated under a collection at every allocation.
    EXPECT_EQ(eval("(list (if (> x y) (cons (+ x 1) (cons y '())) 0) (if (< x y) 0 (- y 1)))"),
              "((8 -3) -4)");
    sc->testCollectEveryAlloc = 0;
    EXPECT_EQ(error(), "");
}

TEST_F(SchemeTest, BranchesAndRestParametersInPlace) {
    // f 1 takes the consequent, 2. f #f takes the alternative, 0 - 1 = -1.
    EXPECT_EQ(eval("(define (f x) (if x (+ x 1) (- 0 1))) (list (f 1) (f #f))"), "(2 -1)");
    EXPECT_EQ(eval("(if #t (car '()) 1)"), "");
    EXPECT_EQ(error(), "Error: car: pair required: ()\n");
    clear();
    // _string-cmp? takes a comparison procedure and two strings. "a" >= "ab" is #f because a
    // proper prefix sorts first. The last case compares two multi-byte strings.
    EXPECT_EQ(eval("(list (if #f 1 (_string-cmp? = \"ab\" \"ab\")) (if #t (_string-cmp? < \"ab\" \"b\")) "
                   "(if #t (_string-cmp-ci? = \"AB\" \"ab\")) (if #t (_string-cmp? >= \"a\" \"ab\")) "
                   "(if #t (_string-cmp? > \"\xf0\x9f\x98\x80\" \"\xef\xbf\xbf\")))"),
              "(#t #t #t #f #t)");
    // Only the comparison procedures are accepted as the first argument. A primitive such as car
    // is reported as unsupported.
    EXPECT_EQ(eval("(if #t (_string-cmp? car \"a\" \"b\"))"), "");
    EXPECT_EQ(error(), "Error: unsupported procedure #<subr car>\n");
    clear();
    EXPECT_EQ(eval("(if #t (_string-cmp? = \"a\" 'b))"), "");
    EXPECT_EQ(error(), "Error: _string-cmp?: string required: b\n");
    clear();
    // The rest list collects whatever follows a, and is () when nothing does.
    EXPECT_EQ(eval("(define (r a . rest) (list a rest)) (list (r 1) (r 1 2) (r 1 2 3 4))"),
              "((1 ()) (1 (2)) (1 (2 3 4)))");
    // Fixed parameters before the rest must all be supplied.
    EXPECT_EQ(eval("(define (two a b . rest) rest) (two 1)"), "");
    EXPECT_EQ(error(), "Error: few arguments\n");
    clear();
    // The rest list is a fresh list, so set-car! on it changes the returned value: (2 3) becomes
    // (9 3).
    EXPECT_EQ(eval("(define (k a . rest) (set-car! rest 9) rest) (k 1 2 3)"), "(9 3)");
}
