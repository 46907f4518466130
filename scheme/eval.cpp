// The opcode machine: environments, the dump, argument gathering, evaluation
// and application, and the special forms.
#include <windows.h>

#include <charconv>
#include <cstring>
#include <vector>

#include "base/mempool.h"
#include "scheme/sch_impl.h"

// ---------------------------------------------------------------- environments

namespace {

// Looks sym up in a hash-table frame and answers the address of its value, so callers can read or
// assign through it. A one-entry cache slot, picked by the symbol's address, is tried first; a
// miss falls back to hash_lookup without creating an entry, and a found entry is written into the
// slot.
SchemeCell** table_frame_lookup(SchemeInterpreter* sc, SchemeCell* frame, SchemeCell* sym) {
    SchHashTable* t = hash_table_of(frame);
    auto& slot = binding_cache_slot(sc, reinterpret_cast<uint64_t>(sym));
    // The slot is shared by every symbol and table that pick it, so both the symbol and the table
    // must match before the cached entry is used.
    if (slot.sym == sym && slot.table == t) return &slot.entry->value;
    uint64_t key = reinterpret_cast<uint64_t>(sym);
    SchHashEntry* e = hash_lookup(sc, t, hash_key(t, key), key, 0);
    // An absent name is not cached, so each lookup of it searches the table again.
    if (!e) return nullptr;
    slot.sym = sym;
    slot.table = t;
    slot.entry = e;
    return &e->value;
}

} // namespace

SchemeCell** env_lookup(SchemeInterpreter* sc, SchemeCell* env, SchemeCell* sym) {
    // Every environment ends in the global frame, the only table frame. A
    // name no list frame has ever bound is looked up there at once.
    if (!(sym->flags & SCH_LOCAL_NAME) && is_pair(env) && is_pair(sc->globalEnv))
        return table_frame_lookup(sc, car(sc->globalEnv), sym);
    // Walks the chain from the innermost frame outward; the first binding found shadows any in
    // outer frames.
    for (; is_pair(env); env = cdr(env)) {
        SchemeCell* frame = car(env);
        // A miss in a table frame goes on to the next frame instead of ending the search.
        if (is_type(frame, SCH_HASHTABLE)) {
            if (SchemeCell** v = table_frame_lookup(sc, frame, sym)) return v;
            continue;
        }
        // A list frame is a list of (symbol . value) pairs. env_add puts new bindings in front, so
        // the newest binding of a name is found first.
        for (SchemeCell* p = frame; is_pair(p); p = cdr(p)) {
            SchemeCell* b = car(p);
            // The address of the pair's cdr lets set! (step 32) assign the binding in place.
            if (car(b) == sym) return &b->b.cdr;
        }
    }
    // Null means unbound; the callers shown raise the error themselves.
    return nullptr;
}

// Adds a binding of sym to the innermost frame of env without looking for an existing one. In a
// table frame the lookup creates or reuses the entry, so a name bound again is overwritten. In a
// list frame a new pair goes in front and shadows any older binding of the same name.
void env_add(SchemeInterpreter* sc, SchemeCell* env, SchemeCell* sym, SchemeCell* value) {
    SchemeCell* frame = car(env);
    if (is_type(frame, SCH_HASHTABLE)) {
        SchHashTable* t = hash_table_of(frame);
        uint64_t key = reinterpret_cast<uint64_t>(sym);
        hash_lookup(sc, t, hash_key(t, key), key, 1)->value = value;
        return;
    }
    // Holds env across the two conses, each of which allocates.
    SchRoot r(sc, env);
    // Marking the symbol stops lookup_fast and env_lookup from sending it straight to the global
    // table, since a list frame may now bind it.
    if (is_symbol(sym)) sym->flags |= SCH_LOCAL_NAME;
    SchemeCell* b = cons(sc, sym, value);
    // car(env) is read only after b is built, so the new binding goes in front of the frame as it
    // is now.
    env->a.car = cons(sc, b, car(env));
}

// Gives define its semantics for the innermost frame only. In a list frame an existing binding of
// sym is updated in place. Otherwise, and in every table frame, env_add is used, and its
// create-or-find lookup also overwrites a table entry that already exists.
void env_define(SchemeInterpreter* sc, SchemeCell* env, SchemeCell* sym, SchemeCell* value) {
    SchemeCell* frame = car(env);
    if (!is_type(frame, SCH_HASHTABLE)) {
        for (SchemeCell* p = frame; is_pair(p); p = cdr(p)) {
            if (caar(p) == sym) {
                car(p)->b.cdr = value;
                return;
            }
        }
    }
    env_add(sc, env, sym, value);
}

// ---------------------------------------------------------------- dump

void dump_push(SchemeInterpreter* sc, int op, SchemeCell* args, SchemeCell* code) {
    // The dump doubles when full, starting at 32 frames. Growing may move the array, so a
    // SchemeFrame reference taken before a push must not be used after it.
    if (sc->dumpCount == sc->dumpCapacity) {
        int64_t cap = sc->dumpCapacity ? sc->dumpCapacity * 2 : 32;
        uint64_t bytes = sch_size_mul(sc, static_cast<uint64_t>(cap), sizeof(SchemeFrame));
        sc->dump = static_cast<SchemeFrame*>(sch_prealloc(sc, sc->dump, bytes));
        sc->dumpCapacity = cap;
    }
    // The current environment is saved with the frame, so s_return restores the scope the step was
    // in.
    SchemeFrame& f = sc->dump[sc->dumpCount++];
    f.op = op;
    f.args = args;
    f.env = sc->env;
    f.code = code;
    // Records the deepest dump reached.
    if (sc->dumpCount > sc->testMaxDumpFrames) sc->testMaxDumpFrames = sc->dumpCount;
}

// Delivers value to the most recent waiting step: it pops the top frame into the op, args, env and
// code registers and answers T. With an empty dump nothing is waiting, and it answers NIL with the
// value set. Clearing values drops any multiple-value list that apply_continuation left behind.
SchemeCell* s_return(SchemeInterpreter* sc, SchemeCell* value) {
    sc->value = value;
    sc->values = nullptr;
    if (sc->dumpCount == 0) return sc->NIL;
    SchemeFrame& f = sc->dump[--sc->dumpCount];
    sc->op = f.op;
    sc->args = f.args;
    sc->env = f.env;
    sc->code = f.code;
    return sc->T;
}

// Changes only the next opcode. Every other register stays as the caller left it, and the step
// then reads them.
SchemeCell* s_goto(SchemeInterpreter* sc, int op) {
    sc->op = op;
    return sc->T;
}

// ---------------------------------------------------------------- errors

namespace {

// Joins the parts into sc->msg, skipping null parts and stopping at SCH_MSG_UNITS - 1 units, so
// the text is always terminated. For example, {"car", ": ", "pair", " required:"} gives "car: pair
// required:".
void msg_set(SchemeInterpreter* sc, std::initializer_list<const char16_t*> parts) {
    int n = 0;
    for (const char16_t* part : parts) {
        for (const char16_t* p = part; p && *p && n < SCH_MSG_UNITS - 1; ++p) sc->msg[n++] = *p;
    }
    sc->msg[n] = 0;
}

// Writes v in decimal. The longest result, "-9223372036854775808", is 20 characters plus the
// terminator, so out needs 21 units; the callers give it 24.
void int_text(int64_t v, char16_t* out) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    int n = 0;
    for (char* p = buf; p < r.ptr; ++p) out[n++] = *p;
    out[n] = 0;
}

} // namespace

// Puts (message irritant) in the argument register and goes to opcode 95 with it. Both the
// irritant and the list are held across the allocations that follow.
SchemeCell* raise_error(SchemeInterpreter* sc, const char16_t* message, SchemeCell* irritant) {
    SchRoot r(sc, irritant);
    SchemeCell* l = cons(sc, irritant, sc->NIL);
    SchRoot r2(sc, l);
    SchemeCell* m = mk_string(sc, message);
    sc->args = cons(sc, m, l);
    return s_goto(sc, 95);
}

// The same as raise_error, with a one-element argument list (message).
SchemeCell* raise_error0(SchemeInterpreter* sc, const char16_t* message) {
    SchemeCell* m = mk_string(sc, message);
    sc->args = cons(sc, m, sc->NIL);
    return s_goto(sc, 95);
}

// Raises the text that check_letter or msg_set left in sc->msg, passing a local copy of the buffer
// rather than the buffer itself.
SchemeCell* raise_msg(SchemeInterpreter* sc, SchemeCell* irritant) {
    char16_t copy[SCH_MSG_UNITS];
    memcpy(copy, sc->msg, sizeof copy);
    return raise_error(sc, copy, irritant);
}

// Answers an empty string for an opcode out of range or a table row without a name.
const char16_t* op_name(int op) {
    const char16_t* n = op >= 0 && op < SCH_OPCODES ? OpcodeTable[op].name : nullptr;
    return n ? n : u"";
}

// ---------------------------------------------------------------- argument checks

bool check_letter(SchemeInterpreter* sc, char16_t letter, SchemeCell* x, const char16_t* name) {
    // Tests x against one type letter. On failure it writes "name: word required:" into sc->msg
    // and answers false without raising; the caller raises with raise_msg. A letter not listed
    // here accepts any value.
    const char16_t* word = nullptr;
    switch (letter) {
    case u'+':
        // Zero passes this test: only negative integers and non-integers fail.
        if (!is_int(x) || x->a.ival < 0) word = u"positive number";
        break;
    case u'C':
        if (!is_type(x, SCH_CHARACTER)) word = u"character";
        break;
    case u'H':
        if (!is_type(x, SCH_HASHTABLE)) word = u"hash-table";
        break;
    case u'I':
        if (!is_port(x) || !(port_of(x)->flags & SCH_PORT_INPUT)) word = u"input port";
        break;
    case kListLetter:
        if (!is_proper_list(sc->NIL, x)) word = u"list";
        break;
    case u'M':
        // #f is accepted here as well as a match object.
        if (!is_type(x, SCH_MATCH) && x != sc->F) word = u"regmatch";
        break;
    case u'N':
        if (!is_int(x)) word = u"number";
        break;
    case u'O':
        if (!is_port(x) || !(port_of(x)->flags & SCH_PORT_OUTPUT)) word = u"output port";
        break;
    case u'P':
        if (!is_pair(x)) word = u"pair";
        break;
    case u'R':
        if (!is_type(x, SCH_REGEXP)) word = u"regexp";
        break;
    case u'S':
        if (!is_string(x)) word = u"string";
        break;
    case u'T':
        if (!is_port(x)) word = u"port";
        break;
    case u'V':
        if (!is_type(x, SCH_VECTOR)) word = u"vector";
        break;
    case u'Y':
        if (!is_symbol(x)) word = u"symbol";
        break;
    case u'b':
        if (!is_type(x, SCH_INSTANCE)) word = u"object";
        break;
    case u'c':
        if (!is_closure(x)) word = u"closure";
        break;
    case u'k':
        if (!is_type(x, SCH_CLASS)) word = u"class";
        break;
    case u'o':
        // The port needs both the output flag and the string flag.
        if (!is_port(x) ||
            (port_of(x)->flags & (SCH_PORT_OUTPUT | SCH_PORT_STRING)) != (SCH_PORT_OUTPUT | SCH_PORT_STRING))
            word = u"output string port";
        break;
    case u'p':
        if (!is_closure(x) && !is_type(x, SCH_PRIMITIVE)) word = u"procedure";
        break;
    case u's':
        if (!is_string(x) && !is_closure(x) && !is_type(x, SCH_PRIMITIVE)) word = u"string or procedure";
        break;
    default: break;
    }
    if (!word) return true;
    msg_set(sc, {name, u": ", word, u" required:"});
    return false;
}

// Copies the elements of list into out, at most maxArgs of them (a negative maxArgs means no
// limit), and checks each against letters. Elements past maxArgs are ignored without an error.
// When it answers false, the error has already been raised. Example: letters "SN" and list ("a" 3
// 4) check "a" as a string and 3 as a number; the letters are then used up, so 4 is taken
// unchecked, giving n = 3.
bool gather_args(SchemeInterpreter* sc, const char16_t* name, int minArgs, int maxArgs,
                 const char16_t* letters, bool allLetters, SchemeCell* list, SchemeCell** out, int* count) {
    int n = 0;
    const char16_t* l = letters ? letters : u"";
    for (; is_pair(list) && (maxArgs < 0 || n < maxArgs); list = cdr(list)) {
        char16_t letter = *l;
        // 'D' stores the remaining list itself, current pair included, as the last argument, and
        // gathering stops there.
        if (letter == u'D') {
            out[n++] = list;
            break;
        }
        SchemeCell* x = car(list);
        if (letter && !check_letter(sc, letter, x, name)) {
            raise_msg(sc, x);
            return false;
        }
        // The letter stays put when allLetters is set, so the first letter checks every argument.
        // It also stays put once the terminator is reached.
        if (*l && !allLetters) ++l;
        out[n++] = x;
    }
    *count = n;
    // For example, minArgs 2 and one argument give "wrong number of arguments: f requires 2, but
    // got 1".
    if (n < minArgs) {
        char16_t a[24], b[24];
        int_text(minArgs, a);
        int_text(n, b);
        msg_set(sc, {u"wrong number of arguments: ", name, u" requires ", a, u", but got ", b});
        raise_error0(sc, sc->msg);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- evaluation

namespace {

inline SchemeCell* unbound(SchemeInterpreter* sc, SchemeCell* sym) {
    return raise_error(sc, u"unbounded variable", sym);
}

// A name that no list frame has bound can take its value from the cache slot that
// table_frame_lookup fills.
inline SchemeCell* lookup_fast(SchemeInterpreter* sc, SchemeCell* sym) {
    // A global name found before: its binding is remembered.
    if (!(sym->flags & SCH_LOCAL_NAME) && is_pair(sc->env)) {
        auto& c = binding_cache_slot(sc, reinterpret_cast<uint64_t>(sym));
        // The slot counts only while it still names the current global table. A miss, or any local
        // name, takes the full env_lookup.
        if (c.sym == sym && is_pair(sc->globalEnv) && c.table == hash_table_of(car(sc->globalEnv)))
            return c.entry->value;
    }
    SchemeCell** slot = env_lookup(sc, sc->env, sym);
    return slot ? *slot : nullptr;
}

// Binds in the innermost (list) frame: a new binding in front.
inline void bind_new(SchemeInterpreter* sc, SchemeCell* sym, SchemeCell* value) {
    env_add(sc, sc->env, sym, value);
}

// Counts applications and looks at the keyboard only on the 501st call after a reset.
// GetAsyncKeyState's high bit tells whether a key is down right now.
SchemeCell* cancel_check(SchemeInterpreter* sc) {
    if (++sc->applications <= 500) return nullptr;
    bool down = (GetAsyncKeyState(sc->cancelKey) & 0x8000) != 0;
    // Each modifier bit that is set (0x10 Alt, 0x08 Control, 0x04 Shift) must also be held down.
    if (down && (sc->cancelModifiers & 0x10)) down = (GetAsyncKeyState(VK_MENU) & 0x8000) != 0;
    if (down && (sc->cancelModifiers & 0x08)) down = (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
    if (down && (sc->cancelModifiers & 0x04)) down = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
    // With the key not held, the count starts over, so the next look comes 501 applications later.
    if (!down) {
        sc->applications = 0;
        return nullptr;
    }
    // The count is not reset here, so the keyboard is read on every application until the key is
    // released. The result of raise_error0 is returned for the caller to pass on.
    sc->cancelFlag = 1;
    return raise_error0(sc, u"canceled");
}

// Applies the closure in sc->code to the list in sc->args. The closure's car is (params . body)
// and its cdr the environment it captured; a new empty list frame is opened on that environment.
// Parameters are bound left to right. When the arguments run out after the optional marker, the
// rest of the binding goes to step 196. Otherwise the body runs through step 28.
SchemeCell* apply_closure(SchemeInterpreter* sc) {
    SchemeCell* closure = sc->code;
    sc->env = cons(sc, sc->NIL, cdr(closure));
    SchemeCell* params = car(car(closure));
    SchemeCell* args = sc->args;
    bool optional = false;
    for (;;) {
        // With the parameters used up, arguments left over are dropped without an error.
        if (params == sc->NIL) break; // extra arguments are ignored
        if (is_symbol(params)) {
            bind_new(sc, params, args);
            break;
        }
        if (!is_pair(params)) return raise_error0(sc, u"syntax error in closure");
        SchemeCell* p = car(params);
        if (p == sc->symOptional) {
            optional = true;
            if (args == sc->NIL) {
                // params still starts with the marker here, so step 196 skips the marker and does
                // not take its first entry as a default that was just evaluated.
                sc->args = params;
                return s_goto(sc, 196);
            }
            params = cdr(params);
            continue;
        }
        if (args == sc->NIL) {
            if (optional) {
                // The marker is put back in front for the same reason: step 196 would otherwise
                // bind a pair parameter to the value register.
                sc->args = cons(sc, sc->symOptional, params);
                return s_goto(sc, 196);
            }
            return raise_error0(sc, u"few arguments");
        }
        if (!is_pair(args)) return raise_error0(sc, u"syntax-error");
        // A (name default) parameter that did get an argument keeps only its name; the default is
        // not evaluated.
        if (is_pair(p)) p = car(p);
        if (!is_symbol(p)) return raise_error0(sc, u"syntax error in closure");
        // The new frame is a list frame: the binding goes straight in front.
        p->flags |= SCH_LOCAL_NAME;
        SchemeCell* b = cons(sc, p, car(args));
        // The same binding env_add makes in a list frame, built here directly.
        sc->env->a.car = cons(sc, b, car(sc->env));
        params = cdr(params);
        args = cdr(args);
    }
    // The body runs as a sequence in the new environment.
    sc->code = cdr(car(closure));
    sc->args = sc->NIL;
    return s_goto(sc, 28);
}

SchemeCell* apply_continuation(SchemeInterpreter* sc);
SchemeCell* call_host(SchemeInterpreter* sc);

// Operands evaluated without the dump: variables, constants, and
// applications of the pure primitives below to such operands, nested a few
// levels. Anything else (a form needing the machine, an unbound variable, a
// wrong argument, a redefined primitive) answers false having changed
// nothing the script can see, and the general steps evaluate the operand,
// raising any error in their own order. These inner applications are not
// counted for the cancel check: the application around them is.
constexpr int kInlineDepth = 10;

bool eval_inline_form(SchemeInterpreter* sc, SchemeCell* x, SchemeCell** out, int depth);

// Variables and constants here; forms in eval_inline_form.
inline bool eval_inline(SchemeInterpreter* sc, SchemeCell* x, SchemeCell** out, int depth) {
    // An unbound variable answers false, so the general steps raise the error when they reach the
    // operand.
    if (is_symbol(x)) {
        SchemeCell* v = lookup_fast(sc, x);
        if (!v) return false;
        *out = v;
        return true;
    }
    if (!is_pair(x)) {
        *out = x;
        return true;
    }
    return eval_inline_form(sc, x, out, depth);
}

// Depth stops at kInlineDepth levels of nesting. Only a head that is a symbol can be handled:
// either bound to the syntax whose opcode is 29, which this code takes as a two- or three-part if,
// or bound to a primitive whose opcode is in the list below.
bool eval_inline_form(SchemeInterpreter* sc, SchemeCell* x, SchemeCell** out, int depth) {
    SchemeCell* head = car(x);
    if (depth >= kInlineDepth || !is_symbol(head)) return false;
    SchemeCell* f = lookup_fast(sc, head);
    if (f && is_type(f, SCH_SYNTAX) && f->a.u32 == 29) {
        // (if test then) or (if test then else): the test, then the branch
        // it picks, each in place; a missing else branch is the unspecified
        // value, as the if steps answer.
        SchemeCell* rest = cdr(x);
        if (!is_pair(rest) || !is_pair(cdr(rest))) return false;
        SchemeCell* tail = cddr(rest);
        if (tail != sc->NIL && (!is_pair(tail) || cdr(tail) != sc->NIL)) return false;
        SchemeCell* test;
        if (!eval_inline(sc, car(rest), &test, depth + 1)) return false;
        if (test != sc->F) return eval_inline(sc, cadr(rest), out, depth + 1);
        if (tail == sc->NIL) {
            *out = sc->UNDEF;
            return true;
        }
        return eval_inline(sc, car(tail), out, depth + 1);
    }
    // The mask accepts only a primitive atom. A redefined name bound to anything else fails here,
    // which is what makes such a redefinition fall back to the general steps.
    if (!f || (f->flags & (SCH_TYPE_MASK | SCH_ATOM)) != (SCH_ATOM | SCH_PRIMITIVE)) return false;
    int op = static_cast<int>(f->a.u32);
    int arity;
    // Fixes how many operands each handled opcode takes. A form with a different count answers
    // false, and the general steps report it.
    switch (op) {
    case 61:
    case 62:
    case 69:
    case 71:
    case 82:
    case 119: arity = 1; break;
    case 55:
    case 56:
    case 63:
    case 66:
    case 72:
    case 73:
    case 74:
    case 75:
    case 76:
    case 117: arity = 2; break;
    case 134:
    case 135: arity = 3; break;
    default:
        if (!is_string_compare_op(op)) return false;
        arity = 2;
        break;
    }
    // The values are held by SchRoot, since inner evaluations and the cons and mk_integer calls
    // below allocate.
    SchemeCell* vals[3] = {sc->NIL, sc->NIL, sc->NIL};
    SchRoot r0(sc, vals[0]);
    SchRoot r1(sc, vals[1]);
    SchRoot r2(sc, vals[2]);
    int n = 0;
    for (SchemeCell* p = cdr(x); is_pair(p); p = cdr(p)) {
        // A surplus operand is refused before it is evaluated.
        if (n == arity || !eval_inline(sc, car(p), &vals[n], depth + 1)) return false;
        ++n;
    }
    if (n != arity) return false;
    SchemeCell* a = vals[0];
    SchemeCell* b = vals[1];
    switch (op) {
    case 61:
        if (!is_pair(a)) return false;
        *out = car(a);
        return true;
    case 62:
        if (!is_pair(a)) return false;
        *out = cdr(a);
        return true;
    case 69: *out = a == sc->F ? sc->T : sc->F; return true;
    case 71: *out = a == sc->NIL ? sc->T : sc->F; return true;
    case 82: *out = is_pair(a) ? sc->T : sc->F; return true;
    case 119:
        if (!is_type(a, SCH_VECTOR)) return false;
        *out = mk_integer(sc, vec_data(a)->filled);
        return true;
    case 63: *out = cons(sc, a, b); return true;
    case 66: *out = sch_eqv(a, b) ? sc->T : sc->F; return true;
    case 134:
    case 135: {
        // The comparison procedure is one of the five number comparisons.
        SchemeCell* c = vals[2];
        // The first value must be a primitive with an opcode from 72 to 76, and the other two must
        // be strings. text_compare's third argument is true only for opcode 135, and the sign of
        // its result is read the same way as those opcodes read integers (72 equal, 73 less, 74
        // greater, 75 not greater, 76 not less).
        if (!is_type(a, SCH_PRIMITIVE) || a->a.u32 < 72 || a->a.u32 > 76 || !is_string(b) || !is_string(c))
            return false;
        int r = text_compare(str_text(b), str_text(c), op == 135);
        uint32_t t = a->a.u32;
        bool ok = t == 72 ? r == 0 : t == 73 ? r < 0 : t == 74 ? r > 0 : t == 75 ? r <= 0 : r >= 0;
        *out = ok ? sc->T : sc->F;
        return true;
    }
    case 117: {
        if (!is_type(a, SCH_VECTOR) || !is_int(b)) return false;
        SchemeVectorData* d = vec_data(a);
        int64_t i = b->a.ival;
        if (i < 0 || i >= d->filled) return false;
        *out = d->items[i];
        return true;
    }
    default:
        // Ops outside the string comparisons leave the switch and go on to the integer cases
        // below.
        if (!is_string_compare_op(op)) break;
        if (!is_string(a) || !is_string(b)) return false;
        *out = string_compare_holds(op, a, b) ? sc->T : sc->F;
        return true;
    }
    // Only two integers are handled in place. Any other operand answers false, and the general
    // steps deal with it.
    if (!is_int(a) || !is_int(b)) return false;
    // The sum and difference are taken unsigned, so they wrap instead of overflowing: INT64_MAX +
    // 1 gives INT64_MIN.
    uint64_t ua = static_cast<uint64_t>(a->a.ival), ub = static_cast<uint64_t>(b->a.ival);
    int64_t sa = a->a.ival, sb = b->a.ival;
    switch (op) {
    case 55: *out = mk_integer(sc, static_cast<int64_t>(ua + ub)); return true;
    case 56: *out = mk_integer(sc, static_cast<int64_t>(ua - ub)); return true;
    case 72: *out = sa == sb ? sc->T : sc->F; return true;
    case 73: *out = sa < sb ? sc->T : sc->F; return true;
    case 74: *out = sa > sb ? sc->T : sc->F; return true;
    case 75: *out = sa <= sb ? sc->T : sc->F; return true;
    // Only opcode 76 reaches the default, because every other opcode that gets this far (55, 56,
    // 72 to 75) has its own case.
    default: *out = sa >= sb ? sc->T : sc->F; return true;
    }
}

// A statement of a body, not its last, that stores into a vector or a pair
// (vector-set!, set-car!, set-cdr! of global name) with operands found in
// place and valid: the store is made here and the statement's value, the
// unspecified value, dropped. Answers false having done nothing otherwise.
bool store_inline(SchemeInterpreter* sc, SchemeCell* x) {
    // A name with SCH_LOCAL_NAME set is refused before any lookup, so a local binding that shadows
    // the primitive never has its store made here.
    if (!is_pair(x) || !is_symbol(car(x)) || (car(x)->flags & SCH_LOCAL_NAME)) return false;
    SchemeCell* f = lookup_fast(sc, car(x));
    if (!f || (f->flags & (SCH_TYPE_MASK | SCH_ATOM)) != (SCH_ATOM | SCH_PRIMITIVE)) return false;
    int op = static_cast<int>(f->a.u32);
    // Opcode 118 takes a vector, an index and a value. Opcodes 64 and 65 take a pair and a value,
    // and store into its car and cdr respectively.
    int arity = op == 118 ? 3 : op == 64 || op == 65 ? 2 : 0;
    if (!arity) return false;
    SchemeCell* vals[3] = {sc->NIL, sc->NIL, sc->NIL};
    SchRoot r0(sc, vals[0]);
    SchRoot r1(sc, vals[1]);
    SchRoot r2(sc, vals[2]);
    int n = 0;
    for (SchemeCell* p = cdr(x); is_pair(p); p = cdr(p)) {
        if (n == arity || !eval_inline(sc, car(p), &vals[n], 0)) return false;
        ++n;
    }
    if (n != arity) return false;
    // An index outside [0, filled) answers false without storing, so the general steps report the
    // error.
    if (op == 118) {
        if (!is_type(vals[0], SCH_VECTOR) || !is_int(vals[1])) return false;
        SchemeVectorData* d = vec_data(vals[0]);
        int64_t i = vals[1]->a.ival;
        if (i < 0 || i >= d->filled) return false;
        d->items[i] = vals[2];
        return true;
    }
    if (!is_pair(vals[0])) return false;
    if (op == 64)
        vals[0]->a.car = vals[1];
    else
        vals[0]->b.cdr = vals[1];
    return true;
}

// Hands an application over to the general gathering steps at operand p,
// keeping the n values already found: the argument register gets them
// reversed over the operator, as those steps build it. When p's operand is a
// form that could not be evaluated in place, its evaluation starts at once.
SchemeCell* resume_gathering(SchemeInterpreter* sc, SchemeCell* f, SchemeCell** vals, int n, SchemeCell* p,
                             bool form) {
    // Rebuilds the register as step 13 leaves it part way through: the values found so far, newest
    // first, over the operator. For example, n = 2 with values x and y gives (y x f).
    sc->args = cons(sc, f, sc->NIL);
    for (int i = 0; i < n; ++i) sc->args = cons(sc, vals[i], sc->args);
    // Step 13 conses the value register onto the list first, so the newest cell is moved there.
    // With n = 0 this puts f in the value register and NIL in args, the same state step 12 hands
    // to step 13.
    if (!form) {
        // The gathering step pushes the value register first.
        sc->value = car(sc->args);
        sc->args = cdr(sc->args);
        sc->code = p;
        return s_goto(sc, 13);
    }
    // The frame resumes gathering after this operand: once the form's value comes back, step 13
    // conses it and carries on with the rest.
    dump_push(sc, 13, sc->args, cdr(p));
    sc->code = car(p);
    sc->args = sc->NIL;
    return s_goto(sc, 11);
}

// A primitive or closure applied to operands that need no step of the
// machine (see eval_inline): the values are found here, left to right, and
// the argument list is built in order, without the operator cell and without
// a pass through the gathering steps. Two integers given to + - = < > <= >=
// are computed at once. Answers null when an operand needs the general steps.
SchemeCell* apply_simple(SchemeInterpreter* sc, SchemeCell* f, SchemeCell* operands) {
    // At most four operand values are kept here. A fifth operand hands the first four to
    // resume_gathering.
    SchemeCell* vals[4] = {sc->NIL, sc->NIL, sc->NIL, sc->NIL};
    SchRoot r0(sc, vals[0]);
    SchRoot r1(sc, vals[1]);
    SchRoot r2(sc, vals[2]);
    SchRoot r3(sc, vals[3]);
    int n = 0;
    for (SchemeCell* p = operands; is_pair(p); p = cdr(p)) {
        SchemeCell* x = car(p);
        if (n == 4) return resume_gathering(sc, f, vals, n, p, false);
        if (is_symbol(x)) {
            SchemeCell* v = lookup_fast(sc, x);
            // A variable is raised as unbound right away. Operands are taken left to right, so the
            // first unbound one is the one reported.
            if (!v) return unbound(sc, x);
            vals[n++] = v;
            continue;
        }
        // A pair that could not be evaluated in place starts evaluating right away. Any other
        // operand that fails goes to step 13 as its next operand.
        if (!eval_inline(sc, x, &vals[n], 0)) return resume_gathering(sc, f, vals, n, p, is_pair(x));
        ++n;
    }
    int op = is_closure(f) ? -1 : static_cast<int>(f->a.u32);
    // Two integers given to opcodes 55, 56 or 72 to 76 are answered here and returned to the
    // waiting step. Each such answer still counts as one application for cancel_check. The sum and
    // difference wrap as they do in eval_inline_form.
    if (n == 2 && op >= 0 && is_int(vals[0]) && is_int(vals[1])) {
        uint64_t a = static_cast<uint64_t>(vals[0]->a.ival), b = static_cast<uint64_t>(vals[1]->a.ival);
        int64_t sa = vals[0]->a.ival, sb = vals[1]->a.ival;
        SchemeCell* bool_result = nullptr;
        switch (op) {
        case 55:
        case 56:
            if (SchemeCell* r = cancel_check(sc)) return r;
            return s_return(sc, mk_integer(sc, static_cast<int64_t>(op == 55 ? a + b : a - b)));
        case 72: bool_result = sa == sb ? sc->T : sc->F; break;
        case 73: bool_result = sa < sb ? sc->T : sc->F; break;
        case 74: bool_result = sa > sb ? sc->T : sc->F; break;
        case 75: bool_result = sa <= sb ? sc->T : sc->F; break;
        case 76: bool_result = sa >= sb ? sc->T : sc->F; break;
        default: break;
        }
        if (bool_result) {
            if (SchemeCell* r = cancel_check(sc)) return r;
            return s_return(sc, bool_result);
        }
    }
    // Counts the closure's leading plain-symbol parameters, stopping after n + 1 of them. For
    // example, params (a b) with n = 2 ends with p = NIL and count 2, so the frame is built here;
    // with n = 1 the count of 2 does not match, and apply_closure reports too few arguments.
    if (op < 0) {
        // A closure whose parameters are n plain symbols gets its frame
        // straight from the values, as the closure step would bind them.
        SchemeCell* params = car(car(f));
        int count = 0;
        SchemeCell* p = params;
        for (; is_pair(p) && count <= n; p = cdr(p), ++count) {
            if (!is_symbol(car(p)) || car(p) == sc->symOptional) break;
        }
        // A rest parameter after them takes the values left over.
        bool rest = !is_pair(p) && p != sc->NIL && is_symbol(p) && count <= n;
        // With params (a b . r) and n = 3, count is 2 and p is r, so r gets the list of the third
        // value. With params (a) and n = 2 the count differs from n, so apply_closure binds a and
        // drops the extra value.
        if ((p == sc->NIL && count == n) || rest) {
            if (SchemeCell* r = cancel_check(sc)) return r;
            sc->code = f;
            sc->env = cons(sc, sc->NIL, cdr(f));
            int i = 0;
            for (p = params; is_pair(p); p = cdr(p), ++i) {
                car(p)->flags |= SCH_LOCAL_NAME;
                SchemeCell* b = cons(sc, car(p), vals[i]);
                sc->env->a.car = cons(sc, b, car(sc->env));
            }
            if (rest) {
                SchemeCell* tail = sc->NIL;
                SchRoot rt(sc, tail);
                // The values from index i to the end are consed from the back, so the rest list
                // keeps their order.
                for (int k = n - 1; k >= i; --k) tail = cons(sc, vals[k], tail);
                p->flags |= SCH_LOCAL_NAME;
                SchemeCell* b = cons(sc, p, tail);
                sc->env->a.car = cons(sc, b, car(sc->env));
            }
            sc->code = cdr(car(f));
            sc->args = sc->NIL;
            return s_goto(sc, 28);
        }
    }
    // The list is held by the argument register while it is built.
    sc->args = sc->NIL;
    // Built from the back, so the list comes out in operand order.
    for (int i = n - 1; i >= 0; --i) sc->args = cons(sc, vals[i], sc->args);
    sc->code = f;
    // A primitive goes through step 14, which makes the cancel check and jumps to the primitive's
    // opcode. A closure is applied here after its own check.
    if (op >= 0) return s_goto(sc, 14);
    if (SchemeCell* r = cancel_check(sc)) return r;
    return apply_closure(sc);
}

} // namespace

// Runs the evaluation steps of the machine: loading, evaluating an expression, gathering
// arguments, applying, expanding macros and binding optional parameters. Each case reads its
// inputs from the registers, sets them for the next step, and either pushes a frame to be resumed
// or returns a value.
SchemeCell* op_eval(SchemeInterpreter* sc, int op) {
    switch (op) {
    // With more input left, frames are pushed to repeat this loop and to evaluate the datum that
    // opcode 6 produces. At the end of the port, NIL is answered.
    case 3: { // load loop
        SchemeCell* port = car(sc->args);
        sc->inport = port;
        if (!port_has_more(sc, port)) return sc->NIL;
        dump_push(sc, 3, sc->args, sc->NIL);
        dump_push(sc, 5, sc->NIL, sc->NIL);
        sc->args = sc->NIL;
        return s_goto(sc, 6);
    }
    // The value just produced becomes the expression to evaluate.
    case 5: sc->code = sc->value; return s_goto(sc, 11);
    // Dispatches on the expression's shape. A symbol is looked up. An atom that is not a symbol
    // evaluates to itself. A pair is a special form or an application.
    case 11: {
        SchemeCell* x = sc->code;
        if (is_symbol(x)) {
            SchemeCell* v = lookup_fast(sc, x);
            return v ? s_return(sc, v) : unbound(sc, x);
        }
        if (is_pair(x)) {
            SchemeCell* head = car(x);
            if (is_symbol(head)) {
                SchemeCell* v = lookup_fast(sc, head);
                if (!v) return unbound(sc, head);
                // The form's operands must make a proper list, and the syntax's handler is called
                // directly with sc->op set to match.
                if (is_type(v, SCH_SYNTAX)) {
                    sc->code = cdr(x);
                    if (!is_proper_list(sc->NIL, sc->code)) return raise_error0(sc, u"syntax error");
                    // The next step runs at once rather than from the driver.
                    int next = static_cast<int>(v->a.u32);
                    sc->op = next;
                    return OpcodeTable[next].handler(sc, next);
                }
                // A symbol operator is already known, so step 12 runs at once with its value,
                // skipping a push and an evaluation.
                sc->value = v;
                sc->op = 12;
                return op_eval(sc, 12);
            }
            // An operator that is a compound expression is evaluated first; step 12 resumes with
            // the form kept in the code register.
            dump_push(sc, 12, sc->NIL, x);
            sc->code = head;
            return s_goto(sc, 11);
        }
        return s_return(sc, x);
    }
    // Given the operator value and the whole form, chooses macro expansion, the in-place
    // application, or general argument gathering.
    case 12: {
        SchemeCell* f = sc->value;
        SchemeCell* form = sc->code;
        if (is_macro(f)) {
            // A form expanded before has its operands replaced by the expansion (see step 15), so
            // the macro is not run again.
            if (form->flags & SCH_EXPANDED) {
                sc->value = cdr(form);
                return s_goto(sc, 15);
            }
            dump_push(sc, 15, sc->NIL, form);
            sc->args = cdr(form);
            sc->code = f;
            return s_goto(sc, 14);
        }
        // Only primitives and closures try apply_simple. Continuations, host functions and macros
        // take the general steps.
        if ((f->flags & (SCH_TYPE_MASK | SCH_ATOM)) == (SCH_ATOM | SCH_PRIMITIVE) || is_closure(f))
            if (SchemeCell* r = apply_simple(sc, f, cdr(form))) return r;
        // The gathering step conses the value register first, so the operator ends up at the head
        // of the list.
        sc->args = sc->NIL;
        sc->code = cdr(form);
        return s_goto(sc, 13);
    }
    case 13: {
        // On each entry the value register is consed on: the operator the first time, and the
        // value of the operand that was just evaluated after that.
        sc->args = cons(sc, sc->value, sc->args);
        while (is_pair(sc->code)) {
            SchemeCell* x = car(sc->code);
            // A pair operand that cannot be evaluated in place pushes this step with the operands
            // after it, and its evaluation starts.
            if (is_pair(x)) {
                SchemeCell* v;
                if (eval_inline(sc, x, &v, 0)) {
                    sc->args = cons(sc, v, sc->args);
                    sc->code = cdr(sc->code);
                    continue;
                }
                dump_push(sc, 13, sc->args, cdr(sc->code));
                sc->code = x;
                sc->args = sc->NIL;
                return s_goto(sc, 11);
            }
            if (is_symbol(x)) {
                SchemeCell* v = lookup_fast(sc, x);
                if (!v) return unbound(sc, x);
                x = v;
            }
            sc->args = cons(sc, x, sc->args);
            sc->code = cdr(sc->code);
        }
        // The list was built newest first. Reversing it puts the operator first, and the operator
        // becomes the code while the rest become the arguments.
        SchemeCell* l = list_reverse_in_place(sc, sc->args, sc->NIL);
        sc->code = car(l);
        sc->args = cdr(l);
        return s_goto(sc, 14);
    }
    // Applies the operator in the code register to the list in sc->args, according to the
    // operator's type bits. A macro is applied like a closure, to operands that were not
    // evaluated.
    case 14: {
        if (SchemeCell* r = cancel_check(sc)) return r;
        SchemeCell* f = sc->code;
        switch (f->flags & (SCH_TYPE_MASK | SCH_ATOM)) {
        case SCH_ATOM | SCH_PRIMITIVE: return s_goto(sc, static_cast<int>(f->a.u32));
        case SCH_CLOSURE:
        case SCH_MACRO: return apply_closure(sc);
        case SCH_ATOM | SCH_CONTINUATION: return apply_continuation(sc);
        case SCH_ATOM | SCH_HOSTFN: return s_goto(sc, 157);
        default: return raise_error(sc, u"illegal function", f);
        }
    }
    // Stores the expansion in the form's cdr and marks the form, so later evaluations of the same
    // form reuse it. The expansion is then evaluated.
    case 15: {
        SchemeCell* form = sc->code;
        if (!(form->flags & SCH_EXPANDED)) {
            form->flags |= SCH_EXPANDED;
            form->b.cdr = sc->value;
        }
        sc->code = sc->value;
        return s_goto(sc, 11);
    }
    case 100: return s_return(sc, mk_eof(sc));
    // Binds parameters after the optional marker in the new closure frame. On entry, sc->args
    // holds the parameters still to bind, and a pair at their head means a default has just been
    // evaluated for that parameter.
    case 196: {
        SchemeCell* p = sc->args;
        // Binds that parameter's name to the default's value.
        if (is_pair(p) && is_pair(car(p))) {
            bind_new(sc, caar(p), sc->value);
            p = cdr(p);
        } else if (is_pair(p) && car(p) == sc->symOptional) {
            p = cdr(p);
        }
        for (; is_pair(p); p = cdr(p)) {
            SchemeCell* e = car(p);
            if (e == sc->symOptional) continue;
            if (is_symbol(e)) {
                bind_new(sc, e, sc->UNDEF);
                continue;
            }
            // A (name default) parameter evaluates its default in the closure's own environment,
            // so it sees the parameters bound before it. The frame pushed here brings this step
            // back with that pair at the head. Without a default expression, UNDEF evaluates to
            // itself.
            if (is_pair(e)) {
                dump_push(sc, 196, p, sc->code);
                sc->code = is_pair(cdr(e)) ? cadr(e) : sc->UNDEF;
                return s_goto(sc, 11);
            }
            return raise_error0(sc, u"syntax error in closure");
        }
        // A rest parameter gets the empty list here, since no arguments were left over. Then the
        // body runs.
        if (is_symbol(p))
            bind_new(sc, p, sc->NIL);
        else if (p != sc->NIL)
            return raise_error0(sc, u"syntax error in closure");
        sc->code = cdr(car(sc->code));
        sc->args = sc->NIL;
        return s_goto(sc, 28);
    }
    // An opcode routed here but not handled above raises an error naming its number.
    default: // reserved rows 4, 9 and 10
        return raise_error(sc, u"reserved opcode", mk_integer(sc, op));
    }
}

SchemeCell* op_placeholder(SchemeInterpreter* sc, int op) {
    const char16_t* n = OpcodeTable[op].name;
    if (n) return raise_error(sc, u"not implemented:", mk_symbol(sc, n));
    return raise_error(sc, u"not implemented: opcode", mk_integer(sc, op));
}

// ---------------------------------------------------------------- continuations and host calls

namespace {

// Gives each frame its own copy of its argument list. The steps change argument lists in place
// (list_reverse_in_place in steps 13, 36 and 42, and the car of the state in step 20), so sharing
// a list between a continuation and the live dump would let one corrupt the other.
SchemeCell* copy_frame_args(SchemeInterpreter* sc, SchemeFrame* frames, int64_t n) {
    for (int64_t i = 0; i < n; ++i) frames[i].args = list_copy(sc, frames[i].args);
    return sc->T;
}

// The cells copy_frame_args takes for these frames: one per pair of each
// argument list (a cycle is cut where list_copy cuts it, within twice its
// length).
int64_t frame_args_cells(const SchemeFrame* frames, int64_t n) {
    // Counts the pairs of each list with a slow pointer that moves every second step. A cyclic
    // list is cut once the fast walk reaches the slow pointer, which keeps the count finite.
    int64_t cells = 0;
    for (int64_t i = 0; i < n; ++i) {
        const SchemeCell* slow = frames[i].args;
        bool step = false;
        for (const SchemeCell* p = frames[i].args; is_pair(p); p = cdr(p)) {
            ++cells;
            if (step) slow = cdr(slow);
            step = !step;
            if (cdr(p) == slow) break;
        }
    }
    return cells;
}

// Replaces the whole dump with copies of the continuation's frames, so the continuation can be
// called again. It then resumes the top frame the way s_return does. Room for the copies is
// reserved before the collector is held off, and Enable restores the collector's previous state on
// every return.
SchemeCell* apply_continuation(SchemeInterpreter* sc) {
    SchemeCell* k = sc->code;
    SchemeContinuationData* d = payload<SchemeContinuationData>(k);
    int64_t n = d->count;
    // The copy runs with the collector held off: room for it first.
    sch_reserve_cells(sc, frame_args_cells(d->frames, n), sc->NIL, sc->NIL);
    int32_t saved = sc->gcDisabled;
    sc->gcDisabled = 1;
    struct Enable {
        SchemeInterpreter* sc;
        int32_t saved;
        ~Enable() { sc->gcDisabled = saved; }
    } enable{sc, saved};
    // The array grows only when the saved frames do not fit; otherwise the existing block is
    // reused.
    sc->dumpCount = 0;
    if (n > sc->dumpCapacity) {
        uint64_t bytes = sch_size_mul(sc, static_cast<uint64_t>(n), sizeof(SchemeFrame));
        sc->dump = static_cast<SchemeFrame*>(sch_prealloc(sc, sc->dump, bytes));
        sc->dumpCapacity = n;
    }
    memcpy(static_cast<void*>(sc->dump), d->frames, n * sizeof(SchemeFrame));
    sc->dumpCount = n;
    if (n > sc->testMaxDumpFrames) sc->testMaxDumpFrames = n;
    copy_frame_args(sc, sc->dump, n);
    SchemeCell* args = sc->args;
    // The first argument becomes the value, or NIL when there are none. The whole argument list
    // stays available in values for steps that take several.
    SchemeCell* v = is_pair(args) ? car(args) : sc->NIL;
    SchemeCell* vals = is_pair(args) ? args : nullptr;
    sc->value = v;
    // An empty continuation has no step to resume, so NIL is answered with the value set.
    if (sc->dumpCount == 0) return sc->NIL;
    SchemeFrame& f = sc->dump[--sc->dumpCount];
    sc->op = f.op;
    sc->args = f.args;
    sc->env = f.env;
    sc->code = f.code;
    sc->values = vals;
    return sc->T;
}

// Calls a host function with the gathered arguments as an array. The result goes to the waiting
// step, and a null result counts as #f.
SchemeCell* call_host(SchemeInterpreter* sc) {
    SchemeCell* fcell = sc->code;
    SchemeHostFnData* d = payload<SchemeHostFnData>(fcell);
    SchemeCell* list = sc->args;
    // The gathered list stays rooted until the function returns: nested
    // entries overwrite the argument register.
    SchRoot r1(sc, list);
    SchRoot r2(sc, fcell);
    // Stops counting at maxArgs, as gather_args stops taking elements there.
    int64_t len = 0;
    for (SchemeCell* p = list; is_pair(p) && (d->maxArgs < 0 || len < d->maxArgs); p = cdr(p)) ++len;
    // Most host functions take a few arguments: those need no heap block.
    SchemeCell* few[8];
    std::vector<SchemeCell*> many;
    SchemeCell** argv = few;
    // The array gets len + 1 slots. After all of them are cleared, the slot after the last
    // argument stays null.
    if (len + 1 > 8) {
        many.resize(static_cast<size_t>(len) + 1);
        argv = many.data();
    }
    for (int64_t i = 0; i <= len; ++i) argv[i] = nullptr;
    int n = 0;
    // On a bad argument gather_args has already raised the error and set the step, so T just lets
    // the machine go on.
    if (!gather_args(sc, d->name, d->minArgs, d->maxArgs, d->letters, false, list, argv, &n)) return sc->T;
    // The dump depth before the call. If the function asks to exit, frames pushed during the call
    // are cut back to this depth.
    int64_t depth = sc->dumpCount;
    SchemeCell* result = d->fn(sc, argv, n);
    if (!result) result = sc->F;
    if (sc->exitRequest) {
        if (sc->dumpCount > depth) sc->dumpCount = depth;
        return sc->NIL;
    }
    // With no waiting step the result stays in the value register, and NIL is answered.
    if (sc->dumpCount == 0) {
        sc->value = result;
        return sc->NIL;
    }
    return s_return(sc, result);
}

} // namespace

// Captures the dump as a continuation cell whose payload holds an int64_t count followed by copies
// of the frames. One cell for k and the cells for the argument-list copies are reserved before the
// collector is held off.
SchemeCell* sch_capture_continuation(SchemeInterpreter* sc) {
    int64_t n = sc->dumpCount;
    uint64_t bytes =
        sch_size_add(sc, sizeof(int64_t), sch_size_mul(sc, static_cast<uint64_t>(n), sizeof(SchemeFrame)));
    sch_reserve_cells(sc, 1 + frame_args_cells(sc->dump, n), sc->NIL, sc->NIL);
    int32_t saved = sc->gcDisabled;
    sc->gcDisabled = 1;
    struct Enable {
        SchemeInterpreter* sc;
        int32_t saved;
        ~Enable() { sc->gcDisabled = saved; }
    } enable{sc, saved};
    SchemeCell* k = sch_alloc(sc, sc->NIL, sc->NIL);
    k->flags = SCH_ATOM | SCH_INTEGER; // inert until its frames are in place
    k->a.ival = 0;
    SchemeContinuationData* d = static_cast<SchemeContinuationData*>(sch_palloc(sc, bytes));
    d->count = 0;
    k->a.ptr = d;
    k->b.cdr = sc->NIL;
    k->flags = SCH_ATOM | SCH_CONTINUATION;
    memcpy(static_cast<void*>(d->frames), sc->dump, n * sizeof(SchemeFrame));
    d->count = n;
    // Copying the argument lists keeps later in-place changes to the live dump's lists from
    // reaching the continuation.
    copy_frame_args(sc, d->frames, n);
    return k;
}

// Makes call_host reachable outside this file.
SchemeCell* sch_call_host(SchemeInterpreter* sc) {
    return call_host(sc);
}

// ---------------------------------------------------------------- special forms

namespace {

// Sets up a walk of tmpl at the given quasiquote depth. The state in sc->args is (acc . depth),
// where acc holds the elements already processed, newest first.
SchemeCell* qq_walk_setup(SchemeInterpreter* sc, SchemeCell* tmpl, int64_t depth) {
    SchemeCell* d = mk_integer(sc, depth);
    sc->args = cons(sc, sc->NIL, d);
    sc->code = tmpl;
    return s_goto(sc, 19);
}

// Checks that x is a pair headed by k1 or k2. A NIL k1 never matches.
bool is_keyword(SchemeInterpreter* sc, SchemeCell* x, SchemeCell* k1, SchemeCell* k2) {
    return is_pair(x) && (car(x) == k1 || car(x) == k2) && k1 != sc->NIL;
}

} // namespace

// Runs the special forms. Each case receives the form's operands in sc->code, and the continuing
// cases receive the values they waited for in sc->value.
SchemeCell* op_syntax(SchemeInterpreter* sc, int op) {
    SchemeCell* NIL = sc->NIL;
    switch (op) {
    // The operands (params . body) and the current environment become the closure.
    case 16: return s_return(sc, mk_closure(sc, sc->code, sc->env));
    case 17: return s_return(sc, car(sc->code));
    // Opcode 113 receives the first operand as it was written.
    case 112: sc->args = car(sc->code); return s_goto(sc, 113);
    case 18: return qq_walk_setup(sc, car(sc->code), 0);
    // Walks one quasiquote template. Each element is processed with a frame that adds its value to
    // acc, and the walk then continues with the rest.
    case 19: {
        SchemeCell* x = sc->code;
        SchemeCell* state = sc->args;
        int64_t depth = cdr(state)->a.ival;
        // The end of the list, or a non-pair template, is reached. acc is reversed onto it so a
        // dotted tail survives: acc (b a) with tail 3 gives (a b . 3), and a bare atom with an
        // empty acc comes back as itself.
        if (!is_pair(x)) return s_return(sc, list_reverse_in_place(sc, car(state), x));
        SchemeCell* head = car(x);
        // A nested quasiquote raises the depth. Step 21 rebuilds the (head value) form around the
        // walked operand.
        if ((head == sc->symQuasiquote || head == sc->symQuasiquoteVec) && is_pair(cdr(x))) {
            dump_push(sc, 21, head, NIL);
            return qq_walk_setup(sc, cadr(x), depth + 1);
        }
        if (head == sc->symUnquote || head == sc->symUnquoteSplicing) {
            if (!is_pair(cdr(x))) return raise_error0(sc, u"syntax error");
            // At depth 0 the unquoted expression is evaluated and its value returned. At a deeper
            // level the form is rebuilt with the depth lowered by one.
            if (depth == 0) {
                sc->code = cadr(x);
                return s_goto(sc, 11);
            }
            dump_push(sc, 21, head, NIL);
            return qq_walk_setup(sc, cadr(x), depth - 1);
        }
        SchemeCell* rest = cdr(x);
        // A tail written as (a . ,b) appears here as a rest of (unquote b). Step 22 then takes the
        // tail's value as the list's tail, so with b = 3 the result is (a . 3).
        if (is_keyword(sc, rest, sc->symUnquote, sc->symQuasiquote)) dump_push(sc, 22, state, NIL);
        if (is_pair(rest) && car(rest) == sc->symUnquoteSplicing)
            return raise_error0(sc, u"unquote-splicing in invalid context");
        // An unquote-splicing element at depth 0 goes to step 23, which splices its value. Any
        // other element goes to step 20, which adds it as one item.
        if (is_pair(head) && car(head) == sc->symUnquoteSplicing && depth == 0)
            dump_push(sc, 23, state, rest);
        else
            dump_push(sc, 20, state, rest);
        return qq_walk_setup(sc, head, depth);
    }
    // Adds the element's value to acc and walks on; the frame restored the rest of the list as the
    // code.
    case 20: sc->args->a.car = cons(sc, sc->value, car(sc->args)); return s_goto(sc, 19);
    // Here sc->args holds the head symbol that step 19 saved.
    case 21: {
        SchemeCell* l = cons(sc, sc->value, NIL);
        return s_return(sc, cons(sc, sc->args, l));
    }
    // The tail's value closes the list.
    case 22: return s_return(sc, list_reverse_in_place(sc, car(sc->args), sc->value));
    // Splices the value into acc. For `(1 ,@(list 2 3) 4)`, acc (1) becomes (3 2 1) and the walk
    // goes on with (4). An empty list adds nothing. A non-pair value, or the tail of a dotted
    // list, ends the result as its tail, and the rest of the template is not walked.
    case 23: {
        SchemeCell* v = sc->value;
        if (v == NIL) return s_goto(sc, 19);
        if (!is_pair(v)) return s_return(sc, list_reverse_in_place(sc, car(sc->args), v));
        // list_length answers -2 for a cyclic list, which is refused.
        if (list_length(NIL, v) == -2) return raise_error0(sc, u"unquote-splicing in invalid context");
        SchRoot r(sc, v);
        for (; is_pair(v); v = cdr(v)) sc->args->a.car = cons(sc, car(v), car(sc->args));
        if (v != NIL) return s_return(sc, list_reverse_in_place(sc, car(sc->args), v));
        return s_goto(sc, 19);
    }
    // Like opcode 112, except that the operand is quasiquote-walked first and step 25 passes its
    // result to opcode 113.
    case 24: dump_push(sc, 25, NIL, NIL); return qq_walk_setup(sc, car(sc->code), 0);
    case 25: sc->args = sc->value; return s_goto(sc, 113);
    // Handles both opcode 26 and opcode 50. When the first operand is a pair, (name . params) with
    // a body is rewritten as (lambda params . body). Otherwise the second operand is the
    // expression to evaluate.
    case 26:
    case 50: {
        SchemeCell* name = car(sc->code);
        SchemeCell* expr;
        if (is_pair(name)) {
            SchemeCell* lam = cons(sc, cdr(name), cdr(sc->code));
            expr = cons(sc, sc->symLambda, lam);
            name = car(car(sc->code));
        } else {
            expr = cadr(sc->code);
        }
        if (!is_symbol(name))
            return raise_error0(sc, op == 26 ? u"Variable is not symbol" : u"variable is not a symbol");
        // The name travels in the frame's code register, where step 27 or step 51 reads it.
        dump_push(sc, op == 26 ? 27 : 51, NIL, name);
        sc->code = expr;
        return s_goto(sc, 11);
    }
    case 51: {
        // A closure's code and environment become a macro of their own, so
        // the closure stays a procedure; a macro is bound as it is.
        SchemeCell* v = sc->value;
        if (is_closure(v)) {
            sc->value = mk_closure(sc, car(v), cdr(v), SCH_MACRO);
        } else if (!is_macro(v)) {
            check_letter(sc, u'c', v, u"define-macro");
            return raise_msg(sc, v);
        }
        [[fallthrough]];
    }
    // Binds the name in the current innermost frame (see env_define) and answers the name.
    case 27: env_define(sc, sc->env, sc->code, sc->value); return s_return(sc, sc->code);
    // Runs a body. Leading store statements that store_inline makes directly are passed over. Each
    // statement except the last pushes this step with the statements after it. The last one is
    // evaluated with no frame pushed, so its value goes straight to the waiting step. An empty
    // body answers itself.
    case 28: {
        SchemeCell* x = sc->code;
        if (!is_pair(x)) return s_return(sc, x);
        while (is_pair(cdr(x)) && store_inline(sc, car(x))) x = cdr(x);
        if (cdr(x) != NIL) dump_push(sc, 28, NIL, cdr(x));
        sc->code = car(x);
        return s_goto(sc, 11);
    }
    // Runs the first part of if: evaluates the test, in place when possible and through step 30
    // otherwise.
    case 29: {
        // A test needing no step of the machine is evaluated in place.
        SchemeCell* v;
        if (eval_inline(sc, car(sc->code), &v, 0)) {
            sc->value = v;
            sc->code = cdr(sc->code);
            return op_syntax(sc, 30);
        }
        dump_push(sc, 30, NIL, cdr(sc->code));
        sc->code = car(sc->code);
        return s_goto(sc, 11);
    }
    // #f selects the else branch. With no else branch the answer is UNDEF, the same value
    // eval_inline_form gives.
    case 30: {
        if (sc->value == sc->F) {
            SchemeCell* r = cdr(sc->code);
            if (!is_pair(r)) return s_return(sc, sc->UNDEF);
            sc->code = car(r);
        } else {
            sc->code = car(sc->code);
        }
        // A branch applying a primitive of global name to plain operands is
        // evaluated in place.
        SchemeCell* x = sc->code;
        // The in-place evaluation is tried only when the branch's head is a name without
        // SCH_LOCAL_NAME; every other branch goes through step 11.
        SchemeCell* v;
        if (is_pair(x) && is_symbol(car(x)) && !(car(x)->flags & SCH_LOCAL_NAME) && eval_inline(sc, x, &v, 0))
            return s_return(sc, v);
        return s_goto(sc, 11);
    }
    // Evaluates the value expression, then step 32 assigns it to the name.
    case 31:
        dump_push(sc, 32, NIL, car(sc->code));
        sc->code = cadr(sc->code);
        return s_goto(sc, 11);
    // Assigns through the slot of the innermost binding that env_lookup finds. A name with no
    // binding is raised as unbound rather than defined. The answer is the name.
    case 32: {
        SchemeCell** slot = env_lookup(sc, sc->env, sc->code);
        if (!slot) return unbound(sc, sc->code);
        *slot = sc->value;
        return s_return(sc, sc->code);
    }
    // The whole operand list is put in the value register, so the first cons in step 36 puts it at
    // the head of the collected list, as step 12 does with the operator. A symbol as the first
    // operand marks a named let, whose bindings come second.
    case 33: { // let
        SchemeCell* operands = sc->code;
        sc->value = operands;
        sc->args = NIL;
        sc->code = is_symbol(car(operands)) ? cadr(operands) : car(operands);
        return s_goto(sc, 36);
    }
    // Evaluates each binding's init in the outer environment, collecting the values newest first.
    case 36: {
        sc->args = cons(sc, sc->value, sc->args);
        if (is_pair(sc->code)) {
            SchemeCell* b = car(sc->code);
            if (!is_pair(b) || !is_pair(cdr(b))) return raise_error0(sc, u"let: invalid operation");
            dump_push(sc, 36, sc->args, cdr(sc->code));
            sc->code = cadr(b);
            sc->args = NIL;
            return s_goto(sc, 11);
        }
        SchemeCell* l = list_reverse_in_place(sc, sc->args, NIL);
        sc->code = car(l);
        sc->args = cdr(l);
        return s_goto(sc, 37);
    }
    // Opens one new list frame and binds each name to the value at the same position. A named let
    // also binds its name, in that same frame, to a closure over the frame whose parameters are
    // the binding names. The closure can therefore call itself, and the loop body sees the initial
    // bindings.
    case 37: {
        SchemeCell* operands = sc->code;
        bool named = is_symbol(car(operands));
        SchemeCell* bindings = named ? cadr(operands) : car(operands);
        SchemeCell* body = named ? cddr(operands) : cdr(operands);
        sc->env = cons(sc, NIL, sc->env);
        SchemeCell* vars = NIL;
        SchRoot r(sc, vars);
        SchemeCell* vals = sc->args;
        for (SchemeCell* b = bindings; is_pair(b); b = cdr(b), vals = cdr(vals)) {
            if (!is_pair(car(b))) return raise_error0(sc, u"let: invalid operation");
            bind_new(sc, caar(b), car(vals));
            if (named) vars = cons(sc, caar(b), vars);
        }
        if (named) {
            vars = list_reverse_in_place(sc, vars, NIL);
            SchemeCell* code = cons(sc, vars, body);
            SchemeCell* f = mk_closure(sc, code, sc->env);
            bind_new(sc, car(operands), f);
        }
        sc->code = body;
        sc->args = NIL;
        return s_goto(sc, 28);
    }
    case 34: { // let-optionals
        SchemeCell* src = car(sc->code);
        // Only a symbol operand is looked up; any other operand is used as written, without
        // evaluation.
        if (is_symbol(src)) {
            SchemeCell* v = lookup_fast(sc, src);
            if (!v) return unbound(sc, src);
            src = v;
        }
        sc->value = src;
        return s_goto(sc, 35);
    }
    case 35: {
        // A fresh copy of the form with each default replaced by its value.
        SchemeCell* vals = sc->value;
        SchRoot r0(sc, vals);
        SchemeCell* out = NIL;
        SchRoot r(sc, out);
        SchemeCell* b = cadr(sc->code);
        for (; is_pair(b); b = cdr(b)) {
            SchemeCell* binding = car(b);
            // Values are matched to bindings by position. A binding that is not a pair still uses
            // up a value. Values left over after the last binding raise an error.
            if (is_pair(vals) && is_pair(binding)) {
                SchemeCell* t = cons(sc, car(vals), NIL);
                binding = cons(sc, car(binding), t);
                vals = cdr(vals);
            } else if (is_pair(vals)) {
                vals = cdr(vals);
            }
            out = cons(sc, binding, out);
        }
        if (is_pair(vals)) return raise_error0(sc, u"too many arguments");
        out = list_reverse_in_place(sc, out, NIL);
        sc->code = cons(sc, out, cddr(sc->code));
        return s_goto(sc, 33);
    }
    // Evaluates the bindings one after another. The first init is evaluated in the outer
    // environment. Each later init sees the bindings made before it, since all of them share one
    // new frame that is opened once (step 39).
    case 38: { // let*
        SchemeCell* operands = sc->code;
        // With no bindings, the body still runs in a new empty frame.
        if (car(operands) == NIL) {
            sc->env = cons(sc, NIL, sc->env);
            sc->code = cdr(operands);
            sc->args = NIL;
            return s_goto(sc, 28);
        }
        if (!is_pair(car(operands))) return raise_error0(sc, u"syntax error");
        SchemeCell* b = caar(operands);
        if (!is_pair(b) || !is_pair(cdr(b))) return raise_error0(sc, u"syntax error");
        dump_push(sc, 39, NIL, operands);
        sc->code = cadr(b);
        return s_goto(sc, 11);
    }
    case 39:
        sc->env = cons(sc, NIL, sc->env);
        sc->args = car(sc->code);
        [[fallthrough]];
    // Binds the binding at the head of sc->args to the value just found. The frame pushed next
    // carries the remaining bindings, with the original operands kept as the code.
    case 40: {
        bind_new(sc, caar(sc->args), sc->value);
        SchemeCell* rest = cdr(sc->args);
        if (is_pair(rest)) {
            SchemeCell* b = car(rest);
            if (!is_pair(b) || !is_pair(cdr(b))) return raise_error0(sc, u"syntax error");
            dump_push(sc, 40, rest, sc->code);
            sc->code = cadr(b);
            return s_goto(sc, 11);
        }
        sc->code = cdr(sc->code);
        sc->args = NIL;
        return s_goto(sc, 28);
    }
    // The new frame is opened before any init is evaluated. The frames pushed in step 42 save it,
    // so the inits run inside it, and closures they create see the bindings once step 43 adds
    // them.
    case 41: // letrec
        sc->env = cons(sc, NIL, sc->env);
        sc->value = sc->code;
        sc->args = NIL;
        sc->code = car(sc->code);
        [[fallthrough]];
    case 42: {
        sc->args = cons(sc, sc->value, sc->args);
        if (is_pair(sc->code)) {
            SchemeCell* b = car(sc->code);
            if (!is_pair(b) || !is_pair(cdr(b))) return raise_error0(sc, u"syntax error");
            dump_push(sc, 42, sc->args, cdr(sc->code));
            sc->code = cadr(b);
            sc->args = NIL;
            return s_goto(sc, 11);
        }
        SchemeCell* l = list_reverse_in_place(sc, sc->args, NIL);
        sc->code = car(l);
        sc->args = cdr(l);
        [[fallthrough]];
    }
    // Binds every name in the letrec frame at once, then runs the body.
    case 43: {
        SchemeCell* vals = sc->args;
        for (SchemeCell* b = car(sc->code); is_pair(b); b = cdr(b), vals = cdr(vals))
            bind_new(sc, caar(b), car(vals));
        sc->code = cdr(sc->code);
        sc->args = NIL;
        return s_goto(sc, 28);
    }
    // Every clause must be a pair before any test runs. With no clauses, cond answers #f.
    case 44: { // cond
        for (SchemeCell* c = sc->code; c != NIL; c = cdr(c)) {
            if (!is_pair(c) || !is_pair(car(c))) return raise_error0(sc, u"Syntax error in cond");
        }
        if (sc->code == NIL) return s_return(sc, sc->F);
        dump_push(sc, 45, NIL, sc->code);
        sc->code = caar(sc->code);
        return s_goto(sc, 11);
    }
    case 45: {
        if (sc->value != sc->F) {
            SchemeCell* body = cdar(sc->code);
            // A clause that is only a test answers the test's value.
            if (!is_pair(body)) return s_return(sc, sc->value);
            // In a clause written (test => f), the value is quoted and passed to f, so it is not
            // evaluated again: the code built is (f (quote v)).
            if (car(body) == sc->symArrow) {
                SchemeCell* q = cons(sc, sc->value, NIL);
                q = cons(sc, sc->symQuote, q);
                q = cons(sc, q, NIL);
                sc->code = cons(sc, is_pair(cdr(body)) ? cadr(body) : NIL, q);
                return s_goto(sc, 11);
            }
            sc->code = body;
            return s_goto(sc, 28);
        }
        // A false test moves on to the next clause. When none is left, the answer is #f.
        sc->code = cdr(sc->code);
        if (sc->code == NIL) return s_return(sc, sc->F);
        dump_push(sc, 45, NIL, sc->code);
        sc->code = caar(sc->code);
        return s_goto(sc, 11);
    }
    // Handles the start of and (46) and or (48): with no operands the answer is T or F; otherwise
    // step op + 1 waits for the first operand's value.
    case 46:
    case 48:
        if (sc->code == NIL) return s_return(sc, op == 46 ? sc->T : sc->F);
        dump_push(sc, op + 1, NIL, cdr(sc->code));
        sc->code = car(sc->code);
        return s_goto(sc, 11);
    case 47:
    case 49:
        // Opcode 47 stops at the first #f and opcode 49 at the first value that is not #f,
        // answering that value; reaching the end answers the last value. For example, (1 #f 3)
        // under 47 answers #f without evaluating 3. Every operand, the last included, is evaluated
        // with a frame pushed.
        if ((op == 47) == (sc->value == sc->F) || sc->code == NIL) return s_return(sc, sc->value);
        dump_push(sc, op, NIL, cdr(sc->code));
        sc->code = car(sc->code);
        return s_goto(sc, 11);
    default: return op_placeholder(sc, op);
    }
}
