// Proves that the log formatter renders every supported printf conversion
// from a UTF-16 format into UTF-8, reads each argument with its own type,
// and copies unknown conversions literally without reading an argument.
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "log_format.h"

namespace {

// Turns a variadic call into the va_list that the formatter takes. The usual promotions apply on
// the way: a char or a KelvoChar arrives as an int and a float as a double, so the formatter has
// to fetch the promoted type and narrow it afterwards.
std::string Format(const KelvoChar* format, ...) {
  va_list args;
  va_start(args, format);
  // The result is kept in a local so that va_end still runs before the function returns.
  std::string text = qvlog::FormatUtf8(format, args);
  va_end(args);
  return text;
}

// Formats twice from one list: the formatter must leave the caller's list
// where it was.
std::string FormatTwiceFromOneList(const KelvoChar* format, ...) {
  va_list args;
  va_start(args, format);
  std::string first = qvlog::FormatUtf8(format, args);
  // On platforms where va_list is an array type, the callee receives a pointer to the caller's
  // list. A formatter that read from it directly would leave it advanced, and this second call
  // would fetch the wrong arguments; reading from a va_copy avoids that.
  std::string second = qvlog::FormatUtf8(format, args);
  va_end(args);
  return first + "|" + second;
}

// One conversion with its expected UTF-8 text. The arguments differ in number and type from row to
// row, so a row holds a function that makes the whole call instead of holding the arguments.
struct FormatCase {
  const char* name;
  // Lambdas without captures convert to this plain pointer. The call happens when the test runs,
  // not when the table is built, so a crash or a sanitizer report belongs to the named case.
  std::string (*render)();
  std::string expected;
};

// Without this overload gtest would describe the parameter by its raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

// Buffers without terminator: "%.*s" must not read past the precision
// (AddressSanitizer reports the overrun when it happens).
const char kUnterminated[3] = {'a', 'b', 'c'};
// The UTF-16 counterpart for "%.*ls": with precision 2 the formatter must stop after 'y' without
// looking for a terminator, or for the second half of a pair, in the unit behind it.
const KelvoChar kUnterminatedWide[2] = {'x', 'y'};

// Built on the first call and kept until the program ends, so the table is ready when gtest asks
// for the parameters. The rows for unknown conversions pin down an order of work: in "%*y %d" with
// the single argument 7, the star must not consume the 7, so the formatter has to recognise the
// whole conversion before it fetches a width or precision. If it fetched the star first, "%d"
// would read an argument that was not passed. The same holds for bad pairs of length and type,
// such as "%hf" or "%Ld".
const std::vector<FormatCase>& Cases() {
  // Narrow lengths wrap the promoted int: 70000 - 65536 gives 4464 for "%hd", and 200 - 256 gives
  // -56 for "%hhd". Width counts characters, not bytes: "%3lc" with the three-byte euro sign still
  // gets two spaces, and a surrogate pair counts as one, so "%.2ls" keeps the pair and the 'z'.
  // The cap is 4096 characters, hence 4095 spaces before a single digit. A star width of INT_MIN
  // means left alignment, but its negation does not fit an int, so it has to be bounded before its
  // sign is turned.
  static const std::vector<FormatCase> cases = {
      // Signed and unsigned integers, flags, width, precision.
      {"d", [] { return Format(KELVO_TEXT("%d"), 42); }, "42"},
      {"i_negative", [] { return Format(KELVO_TEXT("%i"), -17); }, "-17"},
      {"width", [] { return Format(KELVO_TEXT("%5d|"), 42); }, "   42|"},
      {"left", [] { return Format(KELVO_TEXT("%-5d|"), 42); }, "42   |"},
      {"zero_pad", [] { return Format(KELVO_TEXT("%05d"), -42); }, "-0042"},
      {"plus", [] { return Format(KELVO_TEXT("%+d %+d"), 5, -5); }, "+5 -5"},
      {"space", [] { return Format(KELVO_TEXT("% d"), 5); }, " 5"},
      {"precision", [] { return Format(KELVO_TEXT("%.3d"), 7); }, "007"},
      {"star_width", [] { return Format(KELVO_TEXT("%*d|"), 6, 42); }, "    42|"},
      {"negative_star_width_is_left", [] { return Format(KELVO_TEXT("%*d|"), -6, 42); }, "42    |"},
      {"star_precision", [] { return Format(KELVO_TEXT("%.*d"), 4, 7); }, "0007"},
      {"negative_star_precision_is_none", [] { return Format(KELVO_TEXT("%.*d"), -1, 7); }, "7"},
      {"u", [] { return Format(KELVO_TEXT("%u"), 4000000000u); }, "4000000000"},
      {"x", [] { return Format(KELVO_TEXT("%x"), 255u); }, "ff"},
      {"X", [] { return Format(KELVO_TEXT("%X"), 255u); }, "FF"},
      {"x_08", [] { return Format(KELVO_TEXT("%08x"), 0xBEEFu); }, "0000beef"},
      {"x_alternate", [] { return Format(KELVO_TEXT("%#x"), 255u); }, "0xff"},
      {"o_alternate", [] { return Format(KELVO_TEXT("%#o"), 8u); }, "010"},
      {"hhd_wraps", [] { return Format(KELVO_TEXT("%hhd"), 200); }, "-56"},
      {"hhu_wraps", [] { return Format(KELVO_TEXT("%hhu"), 258); }, "2"},
      {"hd_wraps", [] { return Format(KELVO_TEXT("%hd"), 70000); }, "4464"},
      {"hx_wraps", [] { return Format(KELVO_TEXT("%hx"), 0x12345); }, "2345"},
      {"ld", [] { return Format(KELVO_TEXT("%ld %ld"), 123456L, -5L); }, "123456 -5"},
      {"lu", [] { return Format(KELVO_TEXT("%lu"), 4000000000UL); }, "4000000000"},
      {"lld_beyond_32_bits", [] { return Format(KELVO_TEXT("%lld"), 1LL << 40); }, "1099511627776"},
      {"lld_min", [] { return Format(KELVO_TEXT("%lld"), LLONG_MIN); }, "-9223372036854775808"},
      {"llu_max", [] { return Format(KELVO_TEXT("%llu"), ULLONG_MAX); }, "18446744073709551615"},
      {"llx", [] { return Format(KELVO_TEXT("%llx"), 0x123456789ABCDEF0ULL); }, "123456789abcdef0"},
      {"zu", [] { return Format(KELVO_TEXT("%zu"), static_cast<size_t>(12345)); }, "12345"},
      {"zd", [] { return Format(KELVO_TEXT("%zd"), static_cast<std::make_signed_t<size_t>>(-3)); }, "-3"},
      {"jd", [] { return Format(KELVO_TEXT("%jd"), static_cast<intmax_t>(-9)); }, "-9"},
      {"ju", [] { return Format(KELVO_TEXT("%ju"), static_cast<uintmax_t>(1) << 63); }, "9223372036854775808"},
      {"td", [] { return Format(KELVO_TEXT("%td"), static_cast<ptrdiff_t>(-77)); }, "-77"},
      // Each argument is read with its own size, so neighbours stay intact.
      {"mixed_sizes", [] { return Format(KELVO_TEXT("%d %lld %d %zu %hhd"), 1, 1LL << 40, 2, size_t{3}, 4); },
       "1 1099511627776 2 3 4"},
      {"mixed_with_doubles", [] { return Format(KELVO_TEXT("%d %.1f %lld %.2lf %d"), 1, 2.5, 3LL, 4.25, 5); },
       "1 2.5 3 4.25 5"},
      // Floating point.
      {"f", [] { return Format(KELVO_TEXT("%f"), 3.5); }, "3.500000"},
      {"f_precision", [] { return Format(KELVO_TEXT("%.2f"), 3.14159); }, "3.14"},
      {"lf", [] { return Format(KELVO_TEXT("%lf"), 2.25); }, "2.250000"},
      {"f_width", [] { return Format(KELVO_TEXT("%8.3f|"), -1.5); }, "  -1.500|"},
      {"f_left", [] { return Format(KELVO_TEXT("%-8.1f|"), 2.0); }, "2.0     |"},
      {"f_zero_pad", [] { return Format(KELVO_TEXT("%010.2f"), -3.14159); }, "-000003.14"},
      {"f_plus", [] { return Format(KELVO_TEXT("%+.1f"), 2.0); }, "+2.0"},
      {"f_star_precision", [] { return Format(KELVO_TEXT("%.*f"), 1, 2.26); }, "2.3"},
      {"F", [] { return Format(KELVO_TEXT("%F"), 1.5); }, "1.500000"},
      {"e", [] { return Format(KELVO_TEXT("%e"), 12345.678); }, "1.234568e+04"},
      {"E", [] { return Format(KELVO_TEXT("%.2E"), 0.000123); }, "1.23E-04"},
      {"g", [] { return Format(KELVO_TEXT("%g %g"), 0.0001, 1e20); }, "0.0001 1e+20"},
      {"G", [] { return Format(KELVO_TEXT("%G"), 1e-10); }, "1E-10"},
      {"Lf", [] { return Format(KELVO_TEXT("%.3Lf"), 1.5L); }, "1.500"},
      // Characters.
      {"c", [] { return Format(KELVO_TEXT("%c"), 'A'); }, "A"},
      {"c_width", [] { return Format(KELVO_TEXT("%3c|%-3c|"), 'x', 'y'); }, "  x|y  |"},
      {"hc", [] { return Format(KELVO_TEXT("%hc"), 'B'); }, "B"},
      {"lc_latin", [] { return Format(KELVO_TEXT("%lc"), KelvoChar{0x00E9}); }, "\xC3\xA9"},
      {"lc_euro", [] { return Format(KELVO_TEXT("%lc"), KelvoChar{0x20AC}); }, "\xE2\x82\xAC"},
      {"lc_beyond_bmp", [] { return Format(KELVO_TEXT("%lc"), 0x1D11Eu); }, "\xF0\x9D\x84\x9E"},
      {"lc_lone_surrogate_dropped", [] { return Format(KELVO_TEXT("[%lc]"), KelvoChar{0xD800}); }, "[]"},
      {"lc_width_counts_characters", [] { return Format(KELVO_TEXT("%3lc|"), KelvoChar{0x20AC}); }, "  \xE2\x82\xAC|"},
      // Narrow strings.
      {"s", [] { return Format(KELVO_TEXT("%s"), "narrow"); }, "narrow"},
      {"s_width", [] { return Format(KELVO_TEXT("%10s|"), "abc"); }, "       abc|"},
      {"s_left", [] { return Format(KELVO_TEXT("%-6s|"), "abc"); }, "abc   |"},
      {"s_precision", [] { return Format(KELVO_TEXT("%.2s"), "abcdef"); }, "ab"},
      {"s_star_precision_unterminated", [] { return Format(KELVO_TEXT("%.*s|"), 3, kUnterminated); }, "abc|"},
      {"s_zero_flag_ignored", [] { return Format(KELVO_TEXT("%05s"), "ab"); }, "   ab"},
      {"hs", [] { return Format(KELVO_TEXT("%hs"), "h"); }, "h"},
      {"s_null", [] { return Format(KELVO_TEXT("%s"), static_cast<const char*>(nullptr)); }, "(null)"},
      {"s_null_width", [] { return Format(KELVO_TEXT("%8s|"), static_cast<const char*>(nullptr)); }, "  (null)|"},
      // UTF-16 strings, converted to UTF-8; width and precision in characters.
      {"ls_non_ascii", [] { return Format(KELVO_TEXT("%ls"), KELVO_TEXT("Fu\u00DF \u20AC\U0001D11E")); },
       "Fu\xC3\x9F \xE2\x82\xAC\xF0\x9D\x84\x9E"},
      {"ls_left", [] { return Format(KELVO_TEXT("%-8ls|"), KELVO_TEXT("\u00E9\u20AC")); },
       "\xC3\xA9\xE2\x82\xAC      |"},
      {"ls_width_pair_is_one", [] { return Format(KELVO_TEXT("%5ls|"), KELVO_TEXT("\U0001D11E")); },
       "    \xF0\x9D\x84\x9E|"},
      {"ls_precision_pair_is_one", [] { return Format(KELVO_TEXT("%.2ls"), KELVO_TEXT("\U0001D11Ezy")); },
       "\xF0\x9D\x84\x9Ez"},
      {"ls_star_precision_unterminated", [] { return Format(KELVO_TEXT("%.*ls|"), 2, kUnterminatedWide); }, "xy|"},
      {"ls_null", [] { return Format(KELVO_TEXT("%ls"), static_cast<const KelvoChar*>(nullptr)); }, "(null)"},
      {"ls_null_left", [] { return Format(KELVO_TEXT("%-7ls|"), static_cast<const KelvoChar*>(nullptr)); }, "(null) |"},
      // Pointers have one form on every platform.
      {"p", [] { return Format(KELVO_TEXT("%p"), reinterpret_cast<void*>(0x1234)); }, "0x1234"},
      {"p_null", [] { return Format(KELVO_TEXT("%p"), static_cast<void*>(nullptr)); }, "0x0"},
      {"p_width",
       [] { return Format(KELVO_TEXT("%10p|%-8p|"), reinterpret_cast<void*>(0xab), reinterpret_cast<void*>(0xcd)); },
       "      0xab|0xcd    |"},
      // Literal text and percent signs.
      {"percent", [] { return Format(KELVO_TEXT("100%%")); }, "100%"},
      {"percent_after_value", [] { return Format(KELVO_TEXT("%d%% %s"), 5, "done"); }, "5% done"},
      {"literal_non_ascii", [] { return Format(KELVO_TEXT("\u00FC \U0001D11E")); }, "\xC3\xBC \xF0\x9D\x84\x9E"},
      {"empty", [] { return Format(KELVO_TEXT("")); }, ""},
      {"null_format", [] { return Format(nullptr); }, ""},
      // Unknown conversions: copied, and the next conversion gets its argument.
      {"unknown", [] { return Format(KELVO_TEXT("%y %d"), 7); }, "%y 7"},
      {"unknown_with_star", [] { return Format(KELVO_TEXT("%*y %d"), 7); }, "%*y 7"},
      {"n_is_not_written", [] { return Format(KELVO_TEXT("%n %d"), 3); }, "%n 3"},
      {"h_with_f", [] { return Format(KELVO_TEXT("%hf %d"), 4); }, "%hf 4"},
      {"l_with_p", [] { return Format(KELVO_TEXT("%lp %d"), 5); }, "%lp 5"},
      {"L_with_d", [] { return Format(KELVO_TEXT("%Ld %d"), 6); }, "%Ld 6"},
      {"ll_with_s", [] { return Format(KELVO_TEXT("%lls %d"), 7); }, "%lls 7"},
      {"non_ascii_conversion", [] { return Format(KELVO_TEXT("%\u00E9 %d"), 8); }, "%\xC3\xA9 8"},
      {"pair_as_conversion", [] { return Format(KELVO_TEXT("%-3\U0001D11E")); }, "%-3\xF0\x9D\x84\x9E"},
      {"percent_at_end", [] { return Format(KELVO_TEXT("end %")); }, "end %"},
      {"incomplete_at_end", [] { return Format(KELVO_TEXT("end %-5.2l")); }, "end %-5.2l"},
      // Width and precision are bounded.
      {"width_capped", [] { return Format(KELVO_TEXT("%99999d"), 1); }, std::string(4095, ' ') + "1"},
      {"star_width_min_capped", [] { return Format(KELVO_TEXT("%*d"), INT_MIN, 1); }, "1" + std::string(4095, ' ')},
      {"s_width_capped", [] { return Format(KELVO_TEXT("%5000s"), "z"); }, std::string(4095, ' ') + "z"},
      {"caller_list_untouched", [] { return FormatTwiceFromOneList(KELVO_TEXT("%d %s"), 7, "x"); }, "7 x|7 x"},
  };
  // Returns a reference to the static table, which stays valid for the rest of the run. A new row
  // needs a name of its own, because the names become test names, and an expected text in UTF-8
  // bytes. Non-ASCII text is spelled with escapes, so the result does not depend on the encoding
  // in which a compiler reads the source. Pointer rows expect "0x0" for null, which the C
  // library's own "%p" does not promise, since its output is implementation-defined.
  return cases;
}

// Carries no state of its own; whatever a case needs is in its table row.
class QvLogFormatTest : public ::testing::TestWithParam<FormatCase> {};

// The comparison is on bytes, so a wrong encoding fails even where the text would look alike on a
// console.
TEST_P(QvLogFormatTest, RendersUtf8) { EXPECT_EQ(GetParam().render(), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Conversions, QvLogFormatTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<FormatCase>& entry) {
                           // gtest rejects duplicate names and characters other than letters,
                           // digits and underscores. "x" and "X" are separate rows, which works
                           // because the names are case-sensitive.
                           return std::string(entry.param.name);
                         });

// A width or precision far beyond the cap must not blow up the output of
// floating-point conversions either: the result stays within a few pages.
TEST(QvLogFormatBoundsTest, HugePrecisionStaysBounded) {
  // Needs a test of its own because the expected text is too long to spell out in the table. The
  // requested precision of 99999 has to be cut before the number is rendered.
  const std::string text = Format(KELVO_TEXT("%.99999f"), 1.0);
  // Two characters for "1." and 4096 digits after the point, which makes 4098 in all.
  EXPECT_EQ(text.size(), 2u + 4096u);
  // The size alone would also accept padding or garbage, so the start of the number is checked
  // too.
  EXPECT_EQ(text.substr(0, 6), "1.0000");
}

}  // namespace
