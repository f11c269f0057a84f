/*
 * Renders a UTF-16 printf format to UTF-8 by parsing each directive itself and leaving only the
 * digits of numbers and pointers to the C library. Plain runs are converted and copied; a
 * directive is parsed, classified, given its width, precision and value from the argument list,
 * then rendered. The steps share one read position in a private copy of the caller's list, so
 * arguments must be fetched in exactly the order the format names them. Classification comes
 * before any fetch, which lets an unknown directive leave that position untouched.
 */
#include "log_format.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "common/text.h"

namespace qvlog {

namespace {

using kelvo::common::FromAnsi;
using kelvo::common::KString;
using kelvo::common::KStringView;
using kelvo::common::ToUtf8;

// The cap on width and precision. It also keeps each of them to four digits, which the fixed
// buffer of NarrowFormat relies on.
constexpr int kMaxField = 4096;

// The length modifier as written; it decides which type is read from the argument list.
enum class Length { kNone, kChar, kShort, kLong, kLongLong, kSize, kMax, kPtrdiff, kLongDouble };

// How a directive is fetched and rendered, once its conversion character and length have been
// checked against each other.
enum class Kind { kUnknown, kSigned, kUnsigned, kFloating, kCharacter, kString, kPointer, kPercent };

// One parsed directive. Width and precision given as '*' are only flagged while parsing and get
// their values later, when the directive is known to be valid.
struct Directive {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  bool zero = false;
  int width = 0;
  bool widthFromArgument = false;
  int precision = -1;  // -1: none given
  bool precisionFromArgument = false;
  Length length = Length::kNone;
  KelvoChar conversion = 0;
};

// The list is handed between helpers by pointer: va_list is an array type
// on some ABIs, so only a pointer to it keeps one shared read position.
class ArgumentList {
 public:
  // Works on a copy, so the caller's list keeps its position; the destructor pairs the va_end that
  // va_copy requires. Copying the object is disabled to keep that pairing single.
  explicit ArgumentList(va_list from) { va_copy(list_, from); }
  ~ArgumentList() { va_end(list_); }
  ArgumentList(const ArgumentList&) = delete;
  ArgumentList& operator=(const ArgumentList&) = delete;
  va_list* get() { return &list_; }

 private:
  va_list list_;
};

bool IsDigit(KelvoChar c) { return c >= '0' && c <= '9'; }

// Reads decimal digits and moves p past them; without digits the result is 0. The value stops
// growing once it reaches the cap, but the remaining digits are still consumed. For "99999" it
// reaches 9999, skips the last 9 and returns 4096, so no run of digits can overflow the int.
int ReadNumber(const KelvoChar*& p) {
  int value = 0;
  while (IsDigit(*p)) {
    if (value < kMaxField) value = value * 10 + (*p - '0');
    ++p;
  }
  return std::min(value, kMaxField);
}

// Reads flags, width, precision and length after the '%'; returns the
// position of the conversion character (the terminator when it is missing).
const KelvoChar* ParseDirective(const KelvoChar* p, Directive& directive) {
  // Flags may come in any order and repeat. A '0' is taken as a flag only here, before the width:
  // "%010d" sets zero and then reads width 10.
  for (;; ++p) {
    if (*p == '-') {
      directive.left = true;
    } else if (*p == '+') {
      directive.plus = true;
    } else if (*p == ' ') {
      directive.space = true;
    } else if (*p == '#') {
      directive.alternate = true;
    } else if (*p == '0') {
      directive.zero = true;
    } else {
      break;
    }
  }
  if (*p == '*') {
    directive.widthFromArgument = true;
    ++p;
  } else {
    directive.width = ReadNumber(p);
  }
  if (*p == '.') {
    // A '.' without digits means precision 0, which differs from -1, no precision at all.
    ++p;
    if (*p == '*') {
      directive.precisionFromArgument = true;
      ++p;
    } else {
      directive.precision = ReadNumber(p);
    }
  }
  switch (*p) {
    case 'h':
      ++p;
      // Looking at the character after 'h' is in bounds, since at worst it is the terminator,
      // which then becomes the conversion.
      directive.length = *p == 'h' ? Length::kChar : Length::kShort;
      if (directive.length == Length::kChar) ++p;
      break;
    case 'l':
      ++p;
      directive.length = *p == 'l' ? Length::kLongLong : Length::kLong;
      if (directive.length == Length::kLongLong) ++p;
      break;
    case 'z':
      ++p;
      directive.length = Length::kSize;
      break;
    case 'j':
      ++p;
      directive.length = Length::kMax;
      break;
    case 't':
      ++p;
      directive.length = Length::kPtrdiff;
      break;
    case 'L':
      ++p;
      directive.length = Length::kLongDouble;
      break;
    default:
      break;
  }
  // A format that ends inside a directive leaves 0 here, which Classify reports as unknown.
  directive.conversion = *p;
  return p;
}

// Decides whether conversion and length go together. A mismatch must be unknown, because reading
// an argument with the wrong type would spoil the position of those after it.
Kind Classify(const Directive& directive) {
  const Length n = directive.length;
  const bool narrowOrWide = n == Length::kNone || n == Length::kShort || n == Length::kLong;
  switch (directive.conversion) {
    case 'd':
    case 'i':
      return n == Length::kLongDouble ? Kind::kUnknown : Kind::kSigned;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
      return n == Length::kLongDouble ? Kind::kUnknown : Kind::kUnsigned;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      return n == Length::kNone || n == Length::kLong || n == Length::kLongDouble ? Kind::kFloating : Kind::kUnknown;
    case 'c':
      return narrowOrWide ? Kind::kCharacter : Kind::kUnknown;
    case 's':
      return narrowOrWide ? Kind::kString : Kind::kUnknown;
    case 'p':
      return n == Length::kNone ? Kind::kPointer : Kind::kUnknown;
    case '%':
      return Kind::kPercent;
    default:
      return Kind::kUnknown;
  }
}

// Must run before the value is fetched, as the arguments for '*' precede it: width first, then
// precision. "%*.*f" takes int, int, double.
void FetchFieldArguments(va_list* ap, Directive& directive) {
  if (directive.widthFromArgument) {
    int width = va_arg(*ap, int);
    if (width < 0) {
      directive.left = true;  // a negative width asks for left adjustment
      // INT_MIN has no positive counterpart in int, so it goes straight to the cap instead of
      // being negated.
      width = width == INT_MIN ? kMaxField : -width;
    }
    directive.width = std::min(width, kMaxField);
  }
  if (directive.precisionFromArgument) {
    const int precision = va_arg(*ap, int);
    // A negative precision argument counts as if none had been given.
    directive.precision = precision < 0 ? -1 : std::min(precision, kMaxField);
  }
}

static_assert(sizeof(intmax_t) <= sizeof(long long) && sizeof(size_t) <= sizeof(long long) &&
                  sizeof(ptrdiff_t) <= sizeof(long long),
              "every integer argument fits the rendering type");

// Reads one signed argument and widens it to long long. Variadic calls promote char and short to
// int, so these are read as int and then narrowed: 300 with "%hhd" gives 44.
long long FetchSigned(va_list* ap, Length length) {
  switch (length) {
    case Length::kChar:
      return static_cast<signed char>(va_arg(*ap, int));
    case Length::kShort:
      return static_cast<short>(va_arg(*ap, int));
    case Length::kLong:
      return va_arg(*ap, long);
    case Length::kLongLong:
      return va_arg(*ap, long long);
    case Length::kSize:
      return va_arg(*ap, std::make_signed_t<size_t>);
    case Length::kMax:
      return va_arg(*ap, intmax_t);
    case Length::kPtrdiff:
      return va_arg(*ap, ptrdiff_t);
    default:
      return va_arg(*ap, int);
  }
}

// The unsigned counterpart. An argument of -1 with "%hhu" is narrowed to 255 before it is widened.
unsigned long long FetchUnsigned(va_list* ap, Length length) {
  switch (length) {
    case Length::kChar:
      return static_cast<unsigned char>(va_arg(*ap, unsigned int));
    case Length::kShort:
      return static_cast<unsigned short>(va_arg(*ap, unsigned int));
    case Length::kLong:
      return va_arg(*ap, unsigned long);
    case Length::kLongLong:
      return va_arg(*ap, unsigned long long);
    case Length::kSize:
      return va_arg(*ap, size_t);
    case Length::kMax:
      return va_arg(*ap, uintmax_t);
    case Length::kPtrdiff:
      return va_arg(*ap, std::make_unsigned_t<ptrdiff_t>);
    default:
      return va_arg(*ap, unsigned int);
  }
}

// The narrow printf format for one value, rebuilt from the parsed parts so
// that no '*' or foreign length reaches the C library.
class NarrowFormat {
 public:
  // Width and precision are already resolved to numbers here. The length passed in describes the
  // widened value, not the caller's argument: "%hd" becomes "%lld" for a long long.
  NarrowFormat(const Directive& directive, const char* length, char conversion) {
    Put('%');
    if (directive.left) Put('-');
    if (directive.plus) Put('+');
    if (directive.space) Put(' ');
    if (directive.alternate) Put('#');
    if (directive.zero) Put('0');
    if (directive.width > 0) PutNumber(directive.width);
    if (directive.precision >= 0) {
      Put('.');
      PutNumber(directive.precision);
    }
    while (*length) Put(*length++);
    Put(conversion);
  }
  const char* c_str() const { return text_; }

 private:
  void Put(char c) { text_[size_++] = c; }
  // Digits come out lowest first and are put in reverse: 120 is stored as 0, 2, 1.
  void PutNumber(int value) {
    char digits[8];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    while (count > 0) Put(digits[--count]);
  }

  // Zero-filled, so the text is terminated after whatever has been put.
  char text_[32] = {};  // '%', 5 flags, 2 x 4 digits, '.', 2 length, conversion
  size_t size_ = 0;
};

int Render(char* buffer, size_t size, const char* format, ...) {
  va_list value;
  va_start(value, format);
  const int written = std::vsnprintf(buffer, size, format, value);
  va_end(value);
  return written;
}

// Renders into a stack buffer first and allocates only when the result needs more. "%200d" reports
// 200, so the second pass uses 201 bytes, one for the terminator, which is not appended.
template <typename T>
void AppendNumber(std::string& out, const NarrowFormat& format, T value) {
  char small[128];
  const int needed = Render(small, sizeof small, format.c_str(), value);
  // Zero is a valid length, as for the value 0 with "%.0d"; a negative one is an error. Both add
  // nothing.
  if (needed <= 0) return;
  const auto size = static_cast<size_t>(needed);
  if (size < sizeof small) {
    out.append(small, size);
    return;
  }
  std::string large(size + 1, '\0');
  Render(large.data(), large.size(), format.c_str(), value);
  out.append(large.data(), size);
}

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx), so a two-byte letter counts
// as one.
size_t CountCharacters(std::string_view utf8) {
  return static_cast<size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Pads with blanks even when the zero flag is set. "%5s" with "ab" gets three blanks in front,
// "%-5s" three behind.
void AppendPadded(std::string& out, std::string_view text, const Directive& directive) {
  const size_t characters = CountCharacters(text);
  const size_t width = static_cast<size_t>(directive.width);
  const size_t padding = width > characters ? width - characters : 0;
  if (!directive.left) out.append(padding, ' ');
  out.append(text);
  if (directive.left) out.append(padding, ' ');
}

// With a precision, the bound is tested before each byte is read, so a buffer without terminator
// is never read past that many bytes.
std::string NarrowStringArgument(const char* text, int precision) {
  size_t bytes = 0;
  if (precision < 0) {
    bytes = std::strlen(text);
  } else {
    while (bytes < static_cast<size_t>(precision) && text[bytes] != 0) ++bytes;
  }
  return ToUtf8(FromAnsi(std::string_view(text, bytes)));
}

std::string WideStringArgument(const KelvoChar* text, int precision) {
  size_t units = 0;
  if (precision < 0) {
    units = kelvo::common::TextLength(text);
  } else {
    // A surrogate pair is two units but one character, so it is never cut in half. The unit after
    // a high surrogate may be looked at because at worst it is the terminator.
    for (int characters = 0; characters < precision && text[units] != 0; ++characters) {
      const bool pair =
          text[units] >= 0xD800 && text[units] <= 0xDBFF && text[units + 1] >= 0xDC00 && text[units + 1] <= 0xDFFF;
      units += pair ? 2 : 1;
    }
  }
  return ToUtf8(KStringView(text, units));
}

std::string WideCharacterArgument(unsigned int value) {
  KString units;
  if (value < 0x10000) {
    units.push_back(static_cast<KelvoChar>(value));
  } else if (value <= 0x10FFFF) {
    // Splits the code point into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving 0xD83D
    // and 0xDE00. Values above 0x10FFFF leave the text empty.
    value -= 0x10000;
    units.push_back(static_cast<KelvoChar>(0xD800 + (value >> 10)));
    units.push_back(static_cast<KelvoChar>(0xDC00 + (value & 0x3FF)));
  }
  return ToUtf8(units);  // a lone surrogate has no UTF-8 form and is dropped
}

void RenderConversion(std::string& out, Kind kind, Directive& directive, va_list* ap) {
  // The narrowing loses nothing, since Classify accepts only ASCII conversion characters.
  const char conversion = static_cast<char>(directive.conversion);
  switch (kind) {
    case Kind::kSigned:
      AppendNumber(out, NarrowFormat(directive, "ll", conversion), FetchSigned(ap, directive.length));
      break;
    case Kind::kUnsigned:
      AppendNumber(out, NarrowFormat(directive, "ll", conversion), FetchUnsigned(ap, directive.length));
      break;
    case Kind::kFloating:
      if (directive.length == Length::kLongDouble) {
        AppendNumber(out, NarrowFormat(directive, "L", conversion), va_arg(*ap, long double));
      } else {
        AppendNumber(out, NarrowFormat(directive, "", conversion), va_arg(*ap, double));
      }
      break;
    case Kind::kCharacter:
      if (directive.length == Length::kLong) {
        AppendPadded(out, WideCharacterArgument(va_arg(*ap, unsigned int)), directive);
      } else {
        // The char was promoted to int in the call; only its low byte is used.
        const char byte = static_cast<char>(static_cast<unsigned char>(va_arg(*ap, int)));
        AppendPadded(out, ToUtf8(FromAnsi(std::string_view(&byte, 1))), directive);
      }
      break;
    case Kind::kString:
      if (directive.length == Length::kLong) {
        const auto* text = va_arg(*ap, const KelvoChar*);
        AppendPadded(out, text ? WideStringArgument(text, directive.precision) : "(null)", directive);
      } else {
        const auto* text = va_arg(*ap, const char*);
        AppendPadded(out, text ? NarrowStringArgument(text, directive.precision) : "(null)", directive);
      }
      break;
    case Kind::kPointer: {
      // The same form on every platform, so that logs compare across them.
      char digits[2 + 2 * sizeof(uintptr_t) + 1];
      const auto address = reinterpret_cast<uintptr_t>(va_arg(*ap, void*));
      // The buffer holds "0x", two digits for each address byte and the terminator. Leading zeros
      // are not printed.
      std::snprintf(digits, sizeof digits, "0x%llx", static_cast<unsigned long long>(address));
      AppendPadded(out, digits, directive);
      break;
    }
    // FormatUtf8 deals with both of these before it calls here.
    case Kind::kPercent:
    case Kind::kUnknown:
      break;
  }
}

}  // namespace

std::string FormatUtf8(const KelvoChar* format, va_list args) {
  std::string out;
  if (!format) return out;
  ArgumentList arguments(args);
  const KelvoChar* p = format;
  while (*p != 0) {
    const KelvoChar* run = p;
    while (*p != 0 && *p != '%') ++p;
    if (p != run) out += ToUtf8(KStringView(run, static_cast<size_t>(p - run)));
    if (*p == 0) break;

    const KelvoChar* percent = p;
    Directive directive;
    p = ParseDirective(p + 1, directive);
    const Kind kind = Classify(directive);
    if (kind == Kind::kUnknown) {
      // Copied as text up to the conversion character, which the next run
      // takes as ordinary text; no argument is read.
      out += ToUtf8(KStringView(percent, static_cast<size_t>(p - percent)));
      // For "%y5" the '%' is already written and p stands on 'y', so the next run copies "y5". At
      // the end of the format p stands on the terminator and the loop ends.
      continue;
    }
    ++p;
    // Handled before any fetch, so "%5%" prints a single '%' and "%*%" reads no argument.
    if (kind == Kind::kPercent) {
      out += '%';
      continue;
    }
    FetchFieldArguments(arguments.get(), directive);
    RenderConversion(out, kind, directive, arguments.get());
  }
  return out;
}

}  // namespace qvlog
