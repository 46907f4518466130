// NUMBER arithmetic on decimals: the operands' decimal digits are added,
// multiplied and divided exactly in 128 bits, and only the result is rounded
// to what the stand-in keeps, so 1234567.89 - 1234567 is .89 and MOD(7, 0.05) is 0.
#include "values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace oci {

namespace {

using u128 = unsigned __int128;

constexpr int kMostDigits = 38; // 10^38 < 2^128

u128 power10(int n) {
    u128 p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

int digitsOf(u128 m) {
    int n = 0;
    for (; m; m /= 10) ++n;
    return n;
}

void normalise(Decimal& d) {
    if (d.m == 0) {
        d.negative = false;
        d.e = 0;
        return;
    }
    while (d.m % 10 == 0) {
        d.m /= 10;
        ++d.e;
    }
}

// |v| at least 10^(digits - 1 + e): the power of ten of the first digit.
int leadingPower(const Decimal& d) {
    return digitsOf(d.m) - 1 + d.e;
}

} // namespace

Decimal decimalOf(const Number& n) {
    Decimal d;
    if (n.integer) {
        d.negative = n.i < 0;
        d.m = n.i < 0 ? u128(-(n.i + 1)) + 1 : u128(n.i);
    } else if (n.d != 0 && std::isfinite(n.d)) {
        // The shortest digits that read back as the double: [-]d[.ddd]e(+|-)xx.
        char buf[40];
        const char* end = std::to_chars(buf, buf + sizeof buf, n.d, std::chars_format::scientific).ptr;
        const char* p = buf;
        d.negative = *p == '-';
        if (d.negative) ++p;
        int fraction = 0;
        bool point = false;
        for (; p < end && *p != 'e'; ++p) {
            if (*p == '.') {
                point = true;
                continue;
            }
            d.m = d.m * 10 + u128(*p - '0');
            if (point) ++fraction;
        }
        int exponent = 0;
        std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
        d.e = exponent - fraction;
    }
    normalise(d);
    return d;
}

int keepDecimal(const Decimal& in, Number& out) {
    Decimal d = in;
    normalise(d);
    out = Number{};
    if (d.m == 0) return 0;
    int digits = digitsOf(d.m);
    if (d.e < 0 && digits > 15) {
        // Rounded half away from zero to 15 significant digits.
        const u128 unit = power10(digits - 15);
        const u128 rest = d.m % unit;
        d.m /= unit;
        if (rest >= unit - rest) ++d.m;
        d.e += digits - 15;
        normalise(d);
        digits = digitsOf(d.m);
    }
    if (leadingPower(d) >= 126) return 1426;
    if (leadingPower(d) < -130) return 0;
    if (d.e >= 0 && digits + d.e <= 19) {
        const u128 v = d.m * power10(d.e);
        const u128 most = u128(INT64_MAX) + (d.negative ? 1 : 0);
        if (v <= most) {
            out.integer = true;
            out.i = d.negative ? -int64_t(v - 1) - 1 : int64_t(v);
            return 0;
        }
    }
    // An integer past 64 bits is kept only while a double holds it exactly.
    if (d.e >= 0 && digits > 15) return 1426;
    char text[48];
    std::snprintf(text, sizeof text, "%s%llue%d", d.negative ? "-" : "", static_cast<unsigned long long>(d.m),
                  d.e);
    out.integer = false;
    std::from_chars(text, text + std::strlen(text), out.d);
    return 0;
}

bool addExact(Decimal& acc, const Decimal& x) {
    if (x.m == 0) return true;
    if (acc.m == 0) {
        acc = x;
        return true;
    }
    const int e = std::min(acc.e, x.e);
    if (digitsOf(acc.m) + acc.e - e > kMostDigits || digitsOf(x.m) + x.e - e > kMostDigits) return false;
    const u128 a = acc.m * power10(acc.e - e), b = x.m * power10(x.e - e);
    Decimal r;
    r.e = e;
    if (acc.negative == x.negative) {
        r.negative = acc.negative;
        r.m = a + b;
        if (digitsOf(r.m) > kMostDigits) return false;
    } else {
        r.negative = a >= b ? acc.negative : x.negative;
        r.m = a >= b ? a - b : b - a;
    }
    normalise(r);
    acc = r;
    return true;
}

int decimalArith(const Decimal& a, char op, const Decimal& bIn, Number& out) {
    Decimal b = bIn, r;
    switch (op) {
    case '-':
        if (b.m) b.negative = !b.negative;
        [[fallthrough]];
    case '+': {
        r = a;
        if (addExact(r, b)) break;
        // Exponents too far apart for 38 digits: the operand of the higher one
        // is widened to 37 digits, and the other, far below its last digit,
        // comes in cut towards zero. Rounding to 15 digits reads the cut sum
        // as it reads the exact one: no rounding boundary lies inside the unit
        // cut off.
        const Decimal& big = a.e > b.e ? a : b;
        const Decimal& small = a.e > b.e ? b : a;
        const int widen = 37 - digitsOf(big.m);
        const u128 wide = big.m * power10(widen);
        r.e = big.e - widen;
        const int shift = r.e - small.e;
        const u128 unit = shift > kMostDigits ? 0 : power10(shift);
        const u128 part = unit ? small.m / unit : 0;
        const bool cut = unit ? small.m % unit != 0 : small.m != 0;
        r.negative = big.negative;
        r.m = big.negative == small.negative ? wide + part : wide - part - (cut ? 1 : 0);
        break;
    }
    case '*':
        r.negative = a.negative != b.negative;
        r.m = a.m * b.m; // each operand has at most 19 digits
        r.e = a.e + b.e;
        break;
    case '/': {
        if (b.m == 0) return 1476;
        // At least 19 digits of the quotient, cut towards zero: enough for its 15.
        const int widen = kMostDigits - digitsOf(a.m);
        r.negative = a.negative != b.negative;
        r.m = a.m * power10(widen) / b.m;
        r.e = a.e - widen - b.e;
        break;
    }
    default: { // '%'
        if (b.m == 0) return keepDecimal(a, out);
        r.negative = a.negative;
        if (a.e >= b.e) {
            // a.m × 10^k mod b.m, a power of ten at a time.
            r.m = a.m % b.m;
            for (int k = a.e - b.e; k > 0 && r.m; --k) r.m = r.m * 10 % b.m;
            r.e = b.e;
        } else {
            // b's digits widened to a's exponent; past 38 digits b is larger than a.
            const int k = b.e - a.e;
            r.m = digitsOf(b.m) + k > kMostDigits ? a.m : a.m % (b.m * power10(k));
            r.e = a.e;
        }
        break;
    }
    }
    return keepDecimal(r, out);
}

int decimalArith(const Number& a, char op, const Number& b, Number& out) {
    if (op == '%' && b.value() == 0) {
        out = a;
        return 0;
    }
    return decimalArith(decimalOf(a), op, decimalOf(b), out);
}

} // namespace oci
