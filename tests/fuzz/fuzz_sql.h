// Generated SQL for the entry points that take statement text (the
// translator and the stand-in's public calls): words of Oracle's dialect
// that the translator rewrites, the target's own table and column names,
// and now and then a stray byte (a NUL among them).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

// Builds SQL text from dialect words plus the caller's names, drawn uniformly from one list, so
// each name is as likely as each dialect word; most must be nonzero, since it is a modulus.
inline std::string fuzz_sql_generate(std::mt19937_64& rng, std::initializer_list<const char*> names,
                                     size_t most) {
    // Most pieces end in a blank so words stay apart when joined; "nvl(", "number(", the double
    // quote and others do not, so they fuse with what follows.
    static const char* const dialect[] = {"select ",
                                          "* ",
                                          "from ",
                                          "where ",
                                          "= ",
                                          "'a''b' ",
                                          "|| ",
                                          "( ",
                                          ") ",
                                          ", ",
                                          "nvl(",
                                          "decode(",
                                          "sysdate ",
                                          "rownum ",
                                          "rowid ",
                                          "dual ",
                                          "insert into ",
                                          "values ",
                                          "update ",
                                          "set ",
                                          "delete ",
                                          ":b1 ",
                                          "for update ",
                                          "nowait ",
                                          "order by ",
                                          "group by ",
                                          "having ",
                                          "union ",
                                          "minus ",
                                          "create table ",
                                          "number(",
                                          "varchar2(",
                                          "drop ",
                                          "commit ",
                                          "savepoint s ",
                                          "rollback to s ",
                                          "q'[x]' ",
                                          "-- c\n",
                                          "/* c */ ",
                                          "(+) ",
                                          "to_date(",
                                          "to_char(",
                                          "substr(",
                                          "like ",
                                          "escape ",
                                          "; ",
                                          "\""};
    // Copied per call so the caller's names can be appended without touching the static table.
    std::vector<const char*> pieces(std::begin(dialect), std::end(dialect));
    pieces.insert(pieces.end(), names);
    std::string s;
    // The piece count runs from 0 to most - 1.
    const size_t n = rng() % most;
    for (size_t i = 0; i < n; i++) {
        // About one draw in 12 is a stray byte instead of a piece; of those, one in 16 is forced
        // to NUL, and the rest are any byte 0-255, which can also be 0.
        if (rng() % 12 == 0)
            s += rng() % 16 == 0 ? '\0' : static_cast<char>(rng() % 256);
        else
            s += pieces[rng() % pieces.size()];
    }
    return s;
}
