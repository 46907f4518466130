// The reader (lexer and reader steps) and the printer (printer steps and the
// atom printer). Both work through dump frames, never host recursion.
#include <charconv>
#include <cinttypes>
#include <cstring>
#include <string>

#include "base/utf16.h"
#include "scheme/sch_impl.h"

// Declared for the hash-table case of atom_text, which prints the text it returns for a table's
// kind after "#<hash-table ".
const char16_t* hash_kind_print_name(uint32_t kind);

namespace {

// ---------------------------------------------------------------- character source

inline uint32_t peekc(SchemeInterpreter* sc, int* units) {
    // Decodes the code point at the input port's cursor and stores its length in UTF-16 units in
    // *units; every caller here takes a unit count of zero as the end of input.
    return port_peek(sc, sc->inport, units);
}

inline void advance(SchemeInterpreter* sc, int units) {
    // Callers pass the unit count peekc reported, or 1 after an ASCII character, so the cursor
    // stays on a code-point boundary.
    port_of(sc->inport)->cursor += units;
}

// The character after the one at the cursor (0 at the end).
uint32_t peek_after(SchemeInterpreter* sc) {
    int u;
    if (!peekc(sc, &u)) return 0;
    SchemePort* p = port_of(sc->inport);
    const char16_t* q = p->cursor + u;
    // A character that ends exactly at the port's end has nothing after it, so the result is 0;
    // is_blank(0) is false, so a lone "." at the end of input lexes as an atom, not as a pair dot.
    if (q >= p->end) return 0;
    int u2;
    return utf16_decode_bounded(q, p->end, &u2);
}

inline bool is_blank(uint32_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Counting 0 as a delimiter makes an atom end at the end of input; quotes are not delimiters, so
// abc"d collects as one atom.
inline bool is_delimiter(uint32_t c) {
    return c == 0 || is_blank(c) || c == u'(' || c == u')' || c == u';';
}

// Consumes up to and including the newline, or to the end of input, so the next token starts on
// the following line.
void skip_line(SchemeInterpreter* sc) {
    for (;;) {
        int u;
        uint32_t c = peekc(sc, &u);
        if (!u) return;
        advance(sc, u);
        if (c == u'\n') return;
    }
}

// Called after lex_token has consumed "#|", hence depth starts at 1; nesting counts, so "#| a #| b
// |# c |#" ends only after the second "|#", and an unclosed comment simply runs to the end of
// input.
void skip_block_comment(SchemeInterpreter* sc) {
    int depth = 1;
    for (;;) {
        int u;
        uint32_t c = peekc(sc, &u);
        if (!u) return;
        uint32_t next = peek_after(sc);
        if (c == u'|' && next == u'#') {
            advance(sc, u);
            // The second character of either pair is an ASCII '#' or '|', one UTF-16 unit long.
            advance(sc, 1);
            if (--depth == 0) return;
            continue;
        }
        if (c == u'#' && next == u'|') {
            advance(sc, u);
            advance(sc, 1);
            ++depth;
            continue;
        }
        advance(sc, u);
    }
}

// ---------------------------------------------------------------- token text

void tok_reset(SchemeInterpreter* sc) {
    // The scratch port sc->strport holds the text of one token at a time, so each token reader
    // rewinds it and writes a terminator before collecting.
    SchemePort* p = port_of(sc->strport);
    p->cursor = p->start;
    *p->cursor = 0;
}

// A code point above the basic plane is stored as a surrogate pair, so n is 1 or 2.
void tok_add(SchemeInterpreter* sc, uint32_t c) {
    char16_t buf[2];
    int n = text_put_char(c, buf);
    string_port_append(sc, port_of(sc->strport), buf, n);
}

inline char16_t* tok_text(SchemeInterpreter* sc) {
    return port_of(sc->strport)->start;
}

// Stops before the delimiter without consuming it, so in "(a)" the ')' is left for the next
// lex_token call.
void collect_atom(SchemeInterpreter* sc) {
    for (;;) {
        int u;
        uint32_t c = peekc(sc, &u);
        if (!u || is_delimiter(c)) return;
        tok_add(sc, c);
        advance(sc, u);
    }
}

// Clamps to the 32-bit range: 3000000000 becomes 2147483647 and -3000000000 becomes -2147483648.
int64_t saturate32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return v;
}

// Accepts an optional sign and at least one digit; any other character fails the whole token, so
// "12a", "+" and "-" are read as symbols instead.
bool parse_decimal(const char16_t* s, int64_t* out) {
    bool neg = false;
    if (*s == u'+' || *s == u'-') neg = *s++ == u'-';
    if (!*s) return false;
    int64_t v = 0;
    for (; *s; ++s) {
        if (*s < u'0' || *s > u'9') return false;
        // Once v passes 0x80000000 it stops growing, so a long digit string cannot overflow int64;
        // the remaining digits are still checked. For "99999999999", v stops at 9999999999 and
        // saturate32 gives 2147483647, while "-2147483648" gives exactly INT32_MIN.
        if (v <= 0x80000000LL) v = v * 10 + (*s - u'0');
    }
    *out = saturate32(neg ? -v : v);
    return true;
}

// Digits are 0-9 then letters as 10 to 35 in either case; reading stops at the first character not
// valid in the base, and trailing text is ignored, so "#x1g" reads as 1. It fails only when no
// digit was read, as for "#x" or "#x-".
bool parse_radix(const char16_t* s, int base, int64_t* out) {
    bool neg = false;
    if (*s == u'+' || *s == u'-') neg = *s++ == u'-';
    uint64_t v = 0;
    int digits = 0;
    for (; *s; ++s, ++digits) {
        int d;
        if (*s >= u'0' && *s <= u'9')
            d = *s - u'0';
        else if (*s >= u'a' && *s <= u'z')
            d = *s - u'a' + 10;
        else if (*s >= u'A' && *s <= u'Z')
            d = *s - u'A' + 10;
        else
            break;
        if (d >= base) break;
        v = v * base + d;
        // The value saturates at 32 bits of magnitude rather than growing further.
        if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
    }
    if (!digits) return false;
    uint32_t u = static_cast<uint32_t>(v);
    // Negation and the final cast wrap in 32 bits, so "#xFFFFFFFF" and "#x-1" both read as -1 and
    // "#x80000000" reads as INT32_MIN.
    if (neg) u = 0u - u;
    *out = static_cast<int32_t>(u);
    return true;
}

// Only a is folded, and only for ASCII capitals, so b must be given in lowercase; both strings
// must end together, so "#\SPACE" matches "space" but "#\spaces" does not.
bool ascii_ieq(const char16_t* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char16_t x = *a;
        if (x >= u'A' && x <= u'Z') x += 32;
        if (x != static_cast<char16_t>(*b)) return false;
    }
    return !*a && !*b;
}

// Runs after lex_token has consumed the '#'; the remainder of the token is collected into the
// scratch buffer and classified.
SchemeCell* read_sharp(SchemeInterpreter* sc) {
    tok_reset(sc);
    int u;
    uint32_t c = peekc(sc, &u);
    if (u && c == u'\\') {
        tok_add(sc, c);
        advance(sc, u);
        c = peekc(sc, &u);
        if (u) {
            tok_add(sc, c);
            advance(sc, u);
        }
    }
    collect_atom(sc);
    const char16_t* t = tok_text(sc);
    if (t[0] == u'\\') {
        const char16_t* rest = t + 1;
        if (ascii_ieq(rest, "space")) return s_return(sc, mk_character(sc, 32));
        if (ascii_ieq(rest, "newline")) return s_return(sc, mk_character(sc, 10));
        if (ascii_ieq(rest, "return")) return s_return(sc, mk_character(sc, 13));
        if (ascii_ieq(rest, "tab")) return s_return(sc, mk_character(sc, 9));
        int n;
        // Any other name yields the first code point after the backslash.
        return s_return(sc, mk_character(sc, utf16_decode(rest, &n)));
    }
    // Only the single letters t and f are booleans.
    if (t[0] == u't' && !t[1]) return s_return(sc, sc->T);
    if (t[0] == u'f' && !t[1]) return s_return(sc, sc->F);
    int64_t v;
    // The first letter selects the base, case-sensitively; any other prefix, and a radix number
    // with no digits, ends in the error below.
    int base = t[0] == u'o' ? 8 : t[0] == u'd' ? 10 : t[0] == u'x' ? 16 : 0;
    if (base && parse_radix(t + 1, base, &v)) return s_return(sc, mk_integer(sc, v));
    return raise_error0(sc, u"Undefined sharp expression");
}

SchemeCell* read_string(SchemeInterpreter* sc) {
    tok_reset(sc);
    for (;;) {
        int u;
        uint32_t c = peekc(sc, &u);
        if (!u) break;
        advance(sc, u);
        if (c == u'"') break;
        if (c == u'\\') {
            c = peekc(sc, &u);
            // A backslash that is the last thing in the input is dropped.
            if (!u) break;
            advance(sc, u);
            if (c == u'n')
                c = u'\n';
            else if (c == u'r')
                c = u'\r';
            else if (c == u't')
                c = u'\t';
        }
        tok_add(sc, c);
    }
    return s_return(sc, mk_string(sc, tok_text(sc)));
}

// Runs after lex_token has consumed "#/"; the pattern ends at the first slash not taken by a
// backslash, or at the end of input.
SchemeCell* read_regexp(SchemeInterpreter* sc) {
    tok_reset(sc);
    for (;;) {
        int u;
        uint32_t c = peekc(sc, &u);
        if (!u) break;
        advance(sc, u);
        if (c == u'/') break;
        // A backslash and the character after it are taken together: before
        // a slash it gives the slash, else both stay in the pattern.
        if (c == u'\\') {
            uint32_t n = peekc(sc, &u);
            if (u) {
                advance(sc, u);
                if (n != u'/') tok_add(sc, c);
                tok_add(sc, n);
                continue;
            }
        }
        tok_add(sc, c);
    }
    int u;
    bool icase = false;
    // An 'i' directly after the closing slash marks the pattern case-insensitive: "#/ab/i" gives
    // the pattern ab with icase set.
    if (peekc(sc, &u) == u'i' && u) {
        advance(sc, u);
        icase = true;
    }
    SchemeCell* cell = mk_regexp(sc, tok_text(sc), icase);
    // The pattern is compiled as it is read, so a bad pattern is reported by the reader.
    if (!sch_compile_regexp(sc, cell)) return raise_error0(sc, u"invalid regexp pattern");
    return s_return(sc, cell);
}

// Builds the two-element list (sym datum) from the datum just read into sc->value, so 'x becomes
// (quote x).
SchemeCell* wrap(SchemeInterpreter* sc, SchemeCell* sym) {
    SchemeCell* l = cons(sc, sc->value, sc->NIL);
    return s_return(sc, cons(sc, sym, l));
}

} // namespace

// Skips blanks and classifies the next token by its first characters, returning a code that
// op_reader switches on; only code 3 (an atom) leaves its text unconsumed, for collect_atom to
// read.
int32_t lex_token(SchemeInterpreter* sc) {
    int u;
    uint32_t c;
    for (;;) {
        c = peekc(sc, &u);
        // End of input, code 15.
        if (!u) return 15;
        if (!is_blank(c)) break;
        advance(sc, u);
    }
    switch (c) {
    case u'(': advance(sc, u); return 0;
    case u')': advance(sc, u); return 1;
    case u'.':
        // A '.' is the pair dot only when a blank follows it; ".5", "..." or a '.' at the end of
        // input fall through to code 3 and read as atoms.
        if (is_blank(peek_after(sc))) {
            advance(sc, u);
            return 2;
        }
        return 3;
    case u'\'':
        advance(sc, u);
        // "'#(" gives the same code 5 as "#(", with the cursor left on the '(', so the quote is
        // dropped and the form reads as a plain vector.
        if (peekc(sc, &u) == u'#' && u && peek_after(sc) == u'(') {
            advance(sc, u);
            return 5;
        }
        return 4;
    case u';': advance(sc, u); return 6;
    case u'"': advance(sc, u); return 7;
    case u'`':
        advance(sc, u);
        // "`#(" gives code 9, which op_reader wraps with the quasiquote-vector symbol.
        if (peekc(sc, &u) == u'#' && u && peek_after(sc) == u'(') {
            advance(sc, u);
            return 9;
        }
        return 8;
    case u',':
        advance(sc, u);
        if (peekc(sc, &u) == u'@' && u) {
            advance(sc, u);
            return 11;
        }
        return 10;
    case u'#': {
        advance(sc, u);
        uint32_t n = peekc(sc, &u);
        // A '#' at the end of input still goes to read_sharp, whose empty token ends in the
        // undefined-sharp error.
        if (!u) return 12;
        // The '(' is left unread so the next lex_token call returns 0 for it and the elements read
        // as an ordinary list.
        if (n == u'(') return 5;
        // "#!" is handled as a line comment, so such a first line of a script is skipped.
        if (n == u'!') {
            advance(sc, u);
            return 6;
        }
        if (n == u'|') {
            advance(sc, u);
            return 13;
        }
        if (n == u'/') {
            advance(sc, u);
            return 14;
        }
        return 12;
    }
    default: return 3;
    }
}

// The reader steps: each op either returns a datum to the frame below with s_return or pushes a
// frame with dump_push(op, args, code) and jumps with s_goto, so nesting depth never uses host
// stack. Op 103 reads one datum starting from sc->token, which must already hold a token from
// lex_token.
SchemeCell* op_reader(SchemeInterpreter* sc, int op) {
    switch (op) {
    case 103:
        for (;;) {
            switch (sc->token) {
            case 0:
                sc->token = lex_token(sc);
                // "()" reads as the empty list at once.
                if (sc->token == 1) return s_return(sc, sc->NIL);
                // A dot right after '(' has no element before it, as in "( . x)".
                if (sc->token == 2) return raise_error0(sc, u"syntax error -- illegal dot expression");
                // Frame 104 with an empty element list receives the first element; the token just
                // read starts that element, so the loop goes on without lexing again.
                dump_push(sc, 104, sc->NIL, sc->NIL);
                continue;
            case 3: {
                tok_reset(sc);
                collect_atom(sc);
                int64_t v;
                // A token that parse_decimal accepts becomes an integer, any other a symbol: "-5"
                // is an integer, "-" and "1.5" are symbols.
                if (parse_decimal(tok_text(sc), &v)) return s_return(sc, mk_integer(sc, v));
                return s_return(sc, mk_symbol(sc, tok_text(sc)));
            }
            case 4:
            case 5:
            case 8:
            case 9:
            case 10:
            case 11: {
                // Indexed by token code, mapping each prefix token to the op that wraps the datum
                // read next; entries for other codes are never used. For "'x", frame 106 is
                // pushed, the symbol x is read and 106 turns it into (quote x).
                static const int next[] = {0, 0, 0, 0, 106, 107, 0, 0, 108, 111, 109, 110};
                dump_push(sc, next[sc->token], sc->NIL, sc->NIL);
                sc->token = lex_token(sc);
                continue;
            }
            case 6:
                skip_line(sc);
                sc->token = lex_token(sc);
                continue;
            case 7: return read_string(sc);
            case 12: return read_sharp(sc);
            case 13:
                skip_block_comment(sc);
                sc->token = lex_token(sc);
                continue;
            case 14: return read_regexp(sc);
            // At the end of input, control passes to op 100.
            case 15: return s_goto(sc, 100);
            default: return raise_error0(sc, u"syntax error -- illegal token");
            }
        }
    // The frame restored sc->args, the elements read so far in reverse, and sc->value holds the
    // element just read; comments between elements are skipped before the next token is examined.
    case 104:
        sc->args = cons(sc, sc->value, sc->args);
        for (;;) {
            sc->token = lex_token(sc);
            if (sc->token == 6) {
                skip_line(sc);
                continue;
            }
            if (sc->token == 13) {
                skip_block_comment(sc);
                continue;
            }
            break;
        }
        if (sc->token == 15) return raise_error0(sc, u"syntax error -- EOF inside a list");
        // Reversal restores source order: reading (1 2 3) builds args (3 2 1), which becomes (1 2
        // 3).
        if (sc->token == 1) return s_return(sc, list_reverse_in_place(sc, sc->args, sc->NIL));
        // Frame 105 keeps the elements before the dot while the datum after it is read.
        if (sc->token == 2) {
            dump_push(sc, 105, sc->args, sc->NIL);
            sc->token = lex_token(sc);
            return s_goto(sc, 103);
        }
        // Any other token starts the next element, so a fresh frame 104 carries the updated list
        // and op 103 reads that element from the token already lexed.
        dump_push(sc, 104, sc->args, sc->NIL);
        return s_goto(sc, 103);
    case 105:
        sc->token = lex_token(sc);
        // Exactly one datum may follow the dot, then ')'.
        if (sc->token != 1) return raise_error0(sc, u"syntax error -- illegal dot expression");
        // The datum after the dot becomes the final tail: "(1 . 2)" has args (1) and value 2,
        // giving the pair (1 . 2).
        return s_return(sc, list_reverse_in_place(sc, sc->args, sc->value));
    case 106: return wrap(sc, sc->symQuote);
    case 107: {
        // A negative length is taken to mean the datum read after "#(" is not a proper list.
        int64_t n = list_length(sc->NIL, sc->value);
        if (n < 0) return raise_error0(sc, u"vector constructer require list:");
        return s_return(sc, mk_vector_from_list(sc, sc->value, n));
    }
    case 108: return wrap(sc, sc->symQuasiquote);
    case 109: return wrap(sc, sc->symUnquote);
    case 110: return wrap(sc, sc->symUnquoteSplicing);
    case 111: return wrap(sc, sc->symQuasiquoteVec);
    default: return op_placeholder(sc, op);
    }
}

// ---------------------------------------------------------------- printer

namespace {

// Widens each byte to one UTF-16 unit, so it is only given ASCII literals or digit text.
void append_ascii(std::u16string& out, const char* s) {
    for (; *s; ++s) out += static_cast<char16_t>(*s);
}

void append_char(std::u16string& out, uint32_t c) {
    char16_t buf[2];
    int n = text_put_char(c, buf);
    out.append(buf, n);
}

void atom_text(SchemeInterpreter* sc, SchemeCell* x, int mode, std::u16string& out) {
    if (x == sc->NIL) return append_ascii(out, "()");
    if (x == sc->T) return append_ascii(out, "#t");
    if (x == sc->F) return append_ascii(out, "#f");
    if (x == sc->UNDEF) return append_ascii(out, "#<undef>");
    int t = type_of(x);
    bool atom = (x->flags & SCH_ATOM) != 0;
    // Of the cells without the atom flag, only closures and macros get a name of their own here.
    if (!atom) {
        if (t == SCH_CLOSURE) return append_ascii(out, "#<closure>");
        if (t == SCH_MACRO) return append_ascii(out, "#<macro>");
        return append_ascii(out, "#<unknown>");
    }
    switch (t) {
    case SCH_SYNTAX: return append_ascii(out, "#<syntax>");
    case SCH_PRIMITIVE:
        append_ascii(out, "#<subr ");
        // A primitive's op number is stored in a.u32 and shown by its op_name.
        out += op_name(static_cast<int>(x->a.u32));
        out += u'>';
        return;
    case SCH_SYMBOL: out += sym_name(x); return;
    case SCH_CONTINUATION: return append_ascii(out, "#<continuation>");
    case SCH_PORT: {
        SchemePort* p = port_of(x);
        append_ascii(out, (p->flags & SCH_PORT_OUTPUT) ? "#<oport" : "#<iport");
        if (p->flags & SCH_PORT_CLOSED) append_ascii(out, "(closed)");
        out += u' ';
        out += p->name;
        out += u'>';
        return;
    }
    case SCH_EOF: return append_ascii(out, "#<eof>");
    case SCH_INTEGER: {
        char buf[24];
        // 24 bytes hold any 64-bit decimal with its sign, so to_chars cannot run out of room.
        auto r = std::to_chars(buf, buf + sizeof buf, x->a.ival);
        for (char* p = buf; p < r.ptr; ++p) out += static_cast<char16_t>(*p);
        return;
    }
    case SCH_STRING: {
        const char16_t* s = str_text(x);
        // Display mode writes the string's text unchanged.
        if (mode != 1) {
            out += s;
            return;
        }
        out += u'"';
        // These escapes are the ones read_string turns back, so a"b is written as "a\"b" and reads
        // back as the same text.
        for (; *s; ++s) {
            switch (*s) {
            case u'"': out += u"\\\""; break;
            case u'\\': out += u"\\\\"; break;
            case u'\t': out += u"\\t"; break;
            case u'\n': out += u"\\n"; break;
            case u'\r': out += u"\\r"; break;
            default: out += *s; break;
            }
        }
        out += u'"';
        return;
    }
    case SCH_CHARACTER: {
        uint32_t c = x->a.u32;
        // Display writes the character itself; write mode uses the names read_sharp accepts, so a
        // space is written as #\space and reads back unchanged.
        if (mode != 1) return append_char(out, c);
        if (c == 10) return append_ascii(out, "#\\newline");
        if (c == 13) return append_ascii(out, "#\\return");
        if (c == 32) return append_ascii(out, "#\\space");
        if (c == 9) return append_ascii(out, "#\\tab");
        append_ascii(out, "#\\");
        return append_char(out, c);
    }
    case SCH_HOSTFN:
        append_ascii(out, "#<callback function ");
        out += payload<SchemeHostFnData>(x)->name;
        out += u'>';
        return;
    case SCH_REGEXP: {
        SchemeRegexpData* d = payload<SchemeRegexpData>(x);
        // The reader takes a backslash and the unit after it together, so
        // such a pair is written as it is and a slash outside one gets a
        // backslash; an escaped slash is written as the slash it stands for.
        out += u"#/";
        // For example, the pattern a/b (read from #/a\/b/) prints as #/a\/b/, while a\d prints
        // unchanged as #/a\d/.
        for (const char16_t* p = d->pattern; *p; ++p) {
            if (*p == u'\\' && p[1] && p[1] != u'/') {
                out += *p++;
                out += *p;
            } else if (*p == u'/' || (*p == u'\\' && p[1] == u'/')) {
                if (*p == u'\\') ++p;
                out += u"\\/";
            } else {
                out += *p;
            }
        }
        out += u'/';
        if (d->ignoreCase) out += u'i';
        return;
    }
    case SCH_MATCH: return append_ascii(out, "#<regmatch>");
    case SCH_HASHTABLE:
        append_ascii(out, "#<hash-table ");
        out += hash_kind_print_name(payload<SchemeHashData>(x)->kind);
        out += u'>';
        return;
    case SCH_CLASS:
        append_ascii(out, "#<class ");
        out += payload<SchemeClassData>(x)->name;
        out += u'>';
        return;
    case SCH_INSTANCE: {
        SchemeCell* k = payload<SchemeInstanceData>(x)->klass;
        out += u"#<";
        out += payload<SchemeClassData>(k)->name;
        char buf[40];
        // The cell's address in 16 hex digits tells apart instances of one class.
        snprintf(buf, sizeof buf, " 0x%016" PRIX64 ">",
                 static_cast<uint64_t>(reinterpret_cast<uintptr_t>(x)));
        append_ascii(out, buf);
        return;
    }
    default: return append_ascii(out, "#<unknown>");
    }
}

// Writes one atom to sc->outport. printedDot is cleared first and set again only when write mode
// has printed the symbol ".", which separator then has to keep apart from the pair dot.
void print_atom(SchemeInterpreter* sc, SchemeCell* x) {
    if (sc->printMode == -1) return; // measuring only: see sch_atom_text_length
    sc->printedDot = 0;
    // Cells accepted by is_int are written straight from stack buffers, without building a
    // std::u16string.
    if (is_int(x)) {
        char buf[24];
        char16_t w[24];
        auto r = std::to_chars(buf, buf + sizeof buf, x->a.ival);
        int n = 0;
        for (char* p = buf; p < r.ptr; ++p) w[n++] = *p;
        w[n] = 0;
        port_write(sc, sc->outport, w, n);
        return;
    }
    std::u16string text;
    atom_text(sc, x, sc->printMode, text);
    port_write(sc, sc->outport, text.c_str(), static_cast<int64_t>(text.size()));
    if (sc->printMode == 1 && is_symbol(x) && text == u".") sc->printedDot = 1;
}

// Printer text other than an atom's.
void put(SchemeInterpreter* sc, const char16_t* text) {
    // Any text written after the "." symbol separates it from what follows, so the flag no longer
    // applies.
    out_text(sc, text);
    sc->printedDot = 0;
}

// The six symbols that abbreviation can print as a prefix.
bool is_abbreviating_symbol(SchemeInterpreter* sc, SchemeCell* s) {
    return s == sc->symQuote || s == sc->symQuoteVector || s == sc->symQuasiquote ||
           s == sc->symQuasiquoteVec || s == sc->symUnquote || s == sc->symUnquoteSplicing;
}

// The prefix x prints as when it is a list of two elements headed by one of
// the abbreviating symbols, else null. Written text must read back as the
// same form, so write spells a form out where the reader would take its
// prefix for something else: a quote or backquote before a vector ('#( and
// `#( read as vector forms), quote-vector ('#( reads as a plain vector), a
// _quasiquote-vec of anything but the empty list or a list that cannot print
// with a prefix itself (`# must be followed by a parenthesis), and a comma
// before a symbol that begins with @ (,@ reads as unquote-splicing). Display
// keeps every prefix.
const char16_t* abbreviation(SchemeInterpreter* sc, SchemeCell* x) {
    SchemeCell* head = car(x);
    // Only a list of exactly two elements headed by a symbol qualifies; (quote a b) is printed in
    // full.
    if (!is_symbol(head) || !is_pair(cdr(x)) || cddr(x) != sc->NIL) return nullptr;
    SchemeCell* arg = cadr(x);
    bool exact = sc->printMode == 1;
    if (head == sc->symQuote) return exact && is_type(arg, SCH_VECTOR) ? nullptr : u"'";
    if (head == sc->symQuoteVector) return exact ? nullptr : u"'#";
    if (head == sc->symQuasiquote) return exact && is_type(arg, SCH_VECTOR) ? nullptr : u"`";
    if (head == sc->symQuasiquoteVec) {
        bool parenthesised =
            arg == sc->NIL ||
            (is_pair(arg) && !(arg->flags & SCH_PRINTING) &&
             !(is_abbreviating_symbol(sc, car(arg)) && is_pair(cdr(arg)) && cddr(arg) == sc->NIL));
        return exact && !parenthesised ? nullptr : u"`#";
    }
    // In write mode (unquote @x) is printed in full, since ",@x" would read back as
    // unquote-splicing.
    if (head == sc->symUnquote) return exact && is_symbol(arg) && sym_name(arg)[0] == u'@' ? nullptr : u",";
    if (head == sc->symUnquoteSplicing) return u",@";
    return nullptr;
}

// Whether x prints beginning with an opening parenthesis.
bool prints_parenthesised(SchemeInterpreter* sc, SchemeCell* x) {
    // A pair already being printed comes out as "..." and an abbreviated pair starts with its
    // prefix, so neither counts.
    return x == sc->NIL || (is_pair(x) && !(x->flags & SCH_PRINTING) && !abbreviation(sc, x));
}

// The text between an element and the next one (next null: a dotted
// tail). The reader takes a "." before a blank for the dot of a pair, so
// after the symbol "." comes no blank: nothing before a parenthesis, else a
// line comment's end.
const char16_t* separator(SchemeInterpreter* sc, SchemeCell* next) {
    // Writing the list whose elements are the symbol "." and a gives "(.;\na)": the reader takes
    // ". " only for a pair dot, so the "." is read as a symbol and the line comment ends before a.
    if (!sc->printedDot) return next ? u" " : u" . ";
    if (!next) return u";\n. ";
    return prints_parenthesised(sc, next) ? u"" : u";\n";
}

// Each mark is counted in sc->printMarks, and clear_printing takes the count back down as it
// removes marks.
inline void set_printing(SchemeInterpreter* sc, SchemeCell* x) {
    x->flags |= SCH_PRINTING;
    ++sc->printMarks;
}

// Clears the marks a list or vector print set, from its head up to the cell
// where its walk stopped (a cell met again may belong to an outer print).
void clear_printing(SchemeInterpreter* sc, SchemeCell* head, SchemeCell* stop) {
    // Stops at the first unmarked cell, at a non-pair, or at stop; for a vector, head is the
    // vector itself, which is cleared alone.
    SchemeCell* p = head;
    do {
        if (!(p->flags & SCH_PRINTING)) break;
        p->flags &= ~SCH_PRINTING;
        --sc->printMarks;
        if (!is_pair(p)) break;
        p = cdr(p);
    } while (is_pair(p) && p != stop);
}

} // namespace

// Length of the text the atom printer writes for x in the given mode.
int64_t sch_atom_text_length(SchemeInterpreter* sc, SchemeCell* x, int mode) {
    // The length is in UTF-16 units, so a character above the basic plane counts 2.
    std::u16string text;
    atom_text(sc, x, mode, text);
    return static_cast<int64_t>(text.size());
}

// The printer steps. Op 93 prints the datum in sc->args; a list pushes frame 94, holding the
// remaining cdr in args and the list's head in code, and a vector passes (vector . index) to op
// 114. Each list or vector is marked while it prints, and meeting a marked one again prints "..."
// instead of looping.
SchemeCell* op_printer(SchemeInterpreter* sc, int op) {
    switch (op) {
    case 93: {
        SchemeCell* x = sc->args;
        if (is_type(x, SCH_VECTOR)) {
            if (x->flags & SCH_PRINTING) {
                put(sc, u"...");
                return s_return(sc, sc->UNDEF);
            }
            set_printing(sc, x);
            put(sc, u"#(");
            // The index is boxed as an integer cell in the cdr of the args pair.
            SchemeCell* i = mk_integer(sc, 0);
            sc->args = cons(sc, x, i);
            return s_goto(sc, 114);
        }
        if (!is_pair(x)) {
            print_atom(sc, x);
            return s_return(sc, sc->UNDEF);
        }
        if (x->flags & SCH_PRINTING) {
            put(sc, u"...");
            return s_return(sc, sc->UNDEF);
        }
        set_printing(sc, x);
        if (const char16_t* prefix = abbreviation(sc, x)) {
            put(sc, prefix);
            // The oblist never appears in script data: it marks the end of
            // a prefixed form.
            dump_push(sc, 94, sc->oblist, x);
            // The element printed next is the prefixed form's single argument.
            sc->args = cadr(x);
            return s_goto(sc, 93);
        }
        put(sc, u"(");
        // The head travels with each frame so that the marks can be cleared from it once the list
        // is finished.
        dump_push(sc, 94, cdr(x), x);
        sc->args = car(x);
        return s_goto(sc, 93);
    }
    case 94: {
        SchemeCell* rest = sc->args;
        SchemeCell* head = sc->code;
        if (rest == sc->oblist) {
            // With stop at cdr(head), only the prefixed form's own mark is cleared.
            clear_printing(sc, head, cdr(head));
            return s_return(sc, sc->UNDEF);
        }
        if (is_pair(rest)) {
            // The cdr chain has come back to a cell still printing; for a circular list of 1 and 2
            // the output is "(1 2 ...)", and every mark from head to here is cleared.
            if (rest->flags & SCH_PRINTING) {
                put(sc, u" ...)");
                clear_printing(sc, head, rest);
                return s_return(sc, sc->UNDEF);
            }
            set_printing(sc, rest);
            put(sc, separator(sc, car(rest)));
            dump_push(sc, 94, cdr(rest), head);
            sc->args = car(rest);
            return s_goto(sc, 93);
        }
        if (rest == sc->NIL) {
            put(sc, u")");
            clear_printing(sc, head, rest);
            return s_return(sc, sc->UNDEF);
        }
        // A non-pair, non-empty tail is a dotted tail: (1 . 2) prints as "(1 . 2)", and the frame
        // with an empty rest then closes the parenthesis.
        put(sc, separator(sc, nullptr));
        dump_push(sc, 94, sc->NIL, head);
        sc->args = rest;
        return s_goto(sc, 93);
    }
    case 114: {
        SchemeCell* v = car(sc->args);
        int64_t i = cdr(sc->args)->a.ival;
        SchemeVectorData* d = vec_data(v);
        // Only the first d->filled items are printed.
        if (i >= d->filled) {
            put(sc, u")");
            clear_printing(sc, v, v);
            return s_return(sc, sc->UNDEF);
        }
        // A separator goes before every element but the first.
        if (i > 0) put(sc, separator(sc, d->items[i]));
        SchemeCell* next = mk_integer(sc, i + 1);
        // Each step builds a new pair with the next index rather than changing the boxed integer.
        dump_push(sc, 114, cons(sc, v, next), sc->NIL);
        sc->args = d->items[i];
        return s_goto(sc, 93);
    }
    default: return op_placeholder(sc, op);
    }
}
