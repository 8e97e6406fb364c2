// Non-owning views of character strings: StringRef and its compile-time sibling StringLiteral.
#pragma once

#include <oskel/Compiler.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace oskel {

// A pointer and a length over characters owned elsewhere. It may hold embedded NULs; equality
// compares the length and every byte. The referenced storage must outlive the view.
class StringRef {
public:
  // As the largest std::size_t this serves both as "not found" and as "no limit": the methods that
  // take it as a default cap it to Length with std::min.
  static constexpr std::size_t npos = ~std::size_t(0);

  using iterator = const char *;
  using const_iterator = const char *;
  using size_type = std::size_t;
  using value_type = char;

  constexpr StringRef() = default;
  // Rejects a literal nullptr at compile time; a const char * variable that happens to be null
  // still compiles and takes the constructor below.
  StringRef(std::nullptr_t) = delete;
  // A null pointer gives the empty string rather than a crash in strlen.
  constexpr StringRef(const char *str)
      : Data(str), Length(str ? std::char_traits<char>::length(str) : 0) {}
  // Nothing is checked or scanned here, so embedded NULs are kept and the caller vouches that
  // length bytes are readable.
  constexpr StringRef(const char *data, std::size_t length) : Data(data), Length(length) {}
  // Points into the string's own buffer, so a reallocation or the end of a temporary string leaves
  // the view dangling.
  StringRef(const std::string &str) : Data(str.data()), Length(str.size()) {}
  constexpr StringRef(std::string_view str) : Data(str.data()), Length(str.size()) {}

  constexpr iterator begin() const { return Data; }
  constexpr iterator end() const { return Data + Length; }
  // The bytes need not end in a NUL, since a view may stop in the middle of a longer string; pass
  // size() along, or use str() where a C string is needed.
  constexpr const char *data() const { return Data; }
  constexpr std::size_t size() const { return Length; }
  constexpr bool empty() const { return Length == 0; }
  constexpr char front() const { return Data[0]; }
  // Needs a non-empty string: with Length 0 the index wraps round to the largest std::size_t.
  constexpr char back() const { return Data[Length - 1]; }
  constexpr char operator[](std::size_t index) const { return Data[index]; }

  std::string str() const { return Length ? std::string(Data, Length) : std::string(); }
  constexpr operator std::string_view() const { return std::string_view(Data, Length); }
  explicit operator std::string() const { return str(); }

  bool equals(StringRef rhs) const {
    // The length test comes first so that the comparison cannot read past the shorter string.
    return Length == rhs.Length && compareMemory(Data, rhs.Data, Length) == 0;
  }
  bool equals_insensitive(StringRef rhs) const {
    return Length == rhs.Length && compare_insensitive(rhs) == 0;
  }

  // Negative, zero or positive as this string orders before, equal to or after rhs (bytewise,
  // unsigned, a proper prefix first).
  int compare(StringRef rhs) const {
    // Only the shared prefix is compared here; the lengths settle a tie. For "ab" against "abc"
    // two bytes match, then 2 < 3 gives -1.
    if (int c = compareMemory(Data, rhs.Data, std::min(Length, rhs.Length)))
      return c < 0 ? -1 : 1;
    if (Length == rhs.Length)
      return 0;
    return Length < rhs.Length ? -1 : 1;
  }
  OSKEL_EXPORT int compare_insensitive(StringRef rhs) const;

  bool starts_with(StringRef prefix) const {
    return Length >= prefix.Length && compareMemory(Data, prefix.Data, prefix.Length) == 0;
  }
  bool ends_with(StringRef suffix) const {
    // The length test must stay first, or end() - suffix.Length would point before the string. An
    // empty suffix matches any string.
    return Length >= suffix.Length &&
           compareMemory(end() - suffix.Length, suffix.Data, suffix.Length) == 0;
  }
  bool starts_with(char c) const { return !empty() && front() == c; }
  bool ends_with(char c) const { return !empty() && back() == c; }
  bool startswith(StringRef prefix) const { return starts_with(prefix); }
  bool endswith(StringRef suffix) const { return ends_with(suffix); }
  bool startsWith(StringRef prefix) const { return starts_with(prefix); }
  bool endsWith(StringRef suffix) const { return ends_with(suffix); }
  bool starts_with_insensitive(StringRef prefix) const {
    return Length >= prefix.Length && substr(0, prefix.Length).equals_insensitive(prefix);
  }
  bool ends_with_insensitive(StringRef suffix) const {
    return Length >= suffix.Length && substr(Length - suffix.Length).equals_insensitive(suffix);
  }

  std::size_t find(char c, std::size_t from = 0) const {
    for (std::size_t i = from; i < Length; ++i)
      if (Data[i] == c)
        return i;
    return npos;
  }
  std::size_t find(StringRef needle, std::size_t from = 0) const {
    // Testing from first keeps Length - from from wrapping, and subtracting avoids the overflow
    // that from + needle.Length could have.
    if (from > Length || needle.Length > Length - from)
      return npos;
    // An empty needle is found at from, even when from equals Length. Returning here also keeps
    // the loop from reading needle.Data[0] of an empty needle.
    if (needle.empty())
      return from;
    // last is the final start at which the needle still fits: for "ab" in "abcab" it is 5 - 2 = 3.
    // The first-byte test spares most positions a memcmp call.
    for (std::size_t i = from, last = Length - needle.Length; i <= last; ++i)
      if (Data[i] == needle.Data[0] && compareMemory(Data + i, needle.Data, needle.Length) == 0)
        return i;
    return npos;
  }
  // from is exclusive, unlike in std::string::rfind: rfind('a', 2) on "aaa" looks at index 1 first
  // and returns 1.
  std::size_t rfind(char c, std::size_t from = npos) const {
    // i runs one above the index it examines, so the unsigned counter can stop at 0 instead of
    // wrapping below it.
    for (std::size_t i = std::min(from, Length); i != 0; --i)
      if (Data[i - 1] == c)
        return i - 1;
    return npos;
  }
  std::size_t rfind(StringRef needle) const {
    if (needle.Length > Length)
      return npos;
    // Starts one above the last position where the needle fits; an empty needle therefore matches
    // at once and gives Length.
    for (std::size_t i = Length - needle.Length + 1; i != 0; --i)
      if (compareMemory(Data + i - 1, needle.Data, needle.Length) == 0)
        return i - 1;
    return npos;
  }
  std::size_t find_first_of(char c, std::size_t from = 0) const { return find(c, from); }
  std::size_t find_first_of(StringRef chars, std::size_t from = 0) const {
    for (std::size_t i = from; i < Length; ++i)
      if (chars.contains(Data[i]))
        return i;
    return npos;
  }
  std::size_t find_first_not_of(char c, std::size_t from = 0) const {
    for (std::size_t i = from; i < Length; ++i)
      if (Data[i] != c)
        return i;
    return npos;
  }
  std::size_t find_first_not_of(StringRef chars, std::size_t from = 0) const {
    for (std::size_t i = from; i < Length; ++i)
      if (!chars.contains(Data[i]))
        return i;
    return npos;
  }
  std::size_t find_last_of(char c, std::size_t from = npos) const { return rfind(c, from); }
  // from is exclusive here too, as in rfind(char).
  std::size_t find_last_of(StringRef chars, std::size_t from = npos) const {
    for (std::size_t i = std::min(from, Length); i != 0; --i)
      if (chars.contains(Data[i - 1]))
        return i - 1;
    return npos;
  }
  std::size_t find_last_not_of(StringRef chars, std::size_t from = npos) const {
    for (std::size_t i = std::min(from, Length); i != 0; --i)
      if (!chars.contains(Data[i - 1]))
        return i - 1;
    return npos;
  }
  bool contains(char c) const { return find(c) != npos; }
  bool contains(StringRef needle) const { return find(needle) != npos; }
  std::size_t count(char c) const {
    return static_cast<std::size_t>(std::count(begin(), end(), c));
  }

  // Out-of-range positions clamp to the end instead of faulting.
  constexpr StringRef substr(std::size_t start, std::size_t n = npos) const {
    // Clamping start first keeps Length - start from wrapping. On "hello", substr(3, 10) takes
    // min(10, 2) bytes and gives "lo".
    start = std::min(start, Length);
    return StringRef(Data + start, std::min(n, Length - start));
  }
  constexpr StringRef slice(std::size_t start, std::size_t end) const {
    start = std::min(start, Length);
    // An end before start is raised to start, so slice(3, 1) on "hello" is empty rather than a
    // negative length wrapped to a huge one.
    end = std::min(std::max(start, end), Length);
    return StringRef(Data + start, end - start);
  }
  constexpr StringRef drop_front(std::size_t n = 1) const { return substr(n); }
  constexpr StringRef drop_back(std::size_t n = 1) const {
    // Capping n at Length makes dropping too much give an empty string instead of wrapping the
    // subtraction.
    return substr(0, Length - std::min(n, Length));
  }
  constexpr StringRef take_front(std::size_t n = 1) const { return substr(0, n); }
  constexpr StringRef take_back(std::size_t n = 1) const {
    return n >= Length ? *this : drop_front(Length - n);
  }
  template <typename Pred> StringRef drop_while(Pred pred) const {
    std::size_t i = 0;
    while (i < Length && pred(Data[i]))
      ++i;
    return drop_front(i);
  }
  template <typename Pred> StringRef take_while(Pred pred) const {
    std::size_t i = 0;
    while (i < Length && pred(Data[i]))
      ++i;
    return take_front(i);
  }

  // Changes this view only when the prefix matches, so a caller can try several prefixes in turn
  // on the same view.
  bool consume_front(StringRef prefix) {
    if (!starts_with(prefix))
      return false;
    *this = drop_front(prefix.size());
    return true;
  }
  bool consume_back(StringRef suffix) {
    if (!ends_with(suffix))
      return false;
    *this = drop_back(suffix.size());
    return true;
  }

  // Splits at the first occurrence of the separator; the second part is empty when absent.
  std::pair<StringRef, StringRef> split(char separator) const {
    std::size_t at = find(separator);
    if (at == npos)
      return {*this, StringRef()};
    // Only the first separator is used: "a,b,c" gives "a" and "b,c". "a," and "a" both give "a"
    // with an empty second part, so comparing the parts does not tell whether a separator was
    // there.
    return {slice(0, at), substr(at + 1)};
  }
  std::pair<StringRef, StringRef> split(StringRef separator) const {
    // An empty separator is found at 0, giving an empty first part and the whole string as the
    // second; a loop that keeps splitting the second part would not advance.
    std::size_t at = find(separator);
    if (at == npos)
      return {*this, StringRef()};
    return {slice(0, at), substr(at + separator.size())};
  }
  // Splits at the last occurrence: "a.b.c" gives "a.b" and "c". Without a separator the whole
  // string is the first part, as in split.
  std::pair<StringRef, StringRef> rsplit(char separator) const {
    std::size_t at = rfind(separator);
    if (at == npos)
      return {*this, StringRef()};
    return {slice(0, at), substr(at + 1)};
  }

  StringRef ltrim(StringRef chars = " \t\n\v\f\r") const {
    // When all characters are trimmed the search gives npos, which std::min turns into Length,
    // leaving an empty string.
    return drop_front(std::min(Length, find_first_not_of(chars)));
  }
  StringRef rtrim(StringRef chars = " \t\n\v\f\r") const {
    std::size_t last = find_last_not_of(chars);
    // last is the index of the final byte to keep, hence the + 1: for "ab  " it is 1, and two
    // bytes remain.
    return last == npos ? substr(0, 0) : substr(0, last + 1);
  }
  StringRef trim(StringRef chars = " \t\n\v\f\r") const { return ltrim(chars).rtrim(chars); }

  OSKEL_EXPORT std::string lower() const;
  OSKEL_EXPORT std::string upper() const;

  // Parses the whole string as an integer in the radix (0 picks 0x/0o/0b/decimal from a
  // prefix). Returns true on failure, including overflow of T, and leaves result unchanged then.
  template <typename T> bool getAsInteger(unsigned radix, T &result) const {
    static_assert(std::is_integral_v<T>, "getAsInteger needs an integer type");
    if constexpr (std::is_signed_v<T>) {
      long long value;
      // The parser returns true on failure, so value is read only after it succeeded. Parsing at
      // full width and then checking the range is what catches narrow types: 300 does not fit a
      // signed char and is refused.
      if (parseSigned(radix, value) || value < (long long)std::numeric_limits<T>::min() ||
          value > (long long)std::numeric_limits<T>::max())
        return true;
      result = static_cast<T>(value);
    } else {
      unsigned long long value;
      if (parseUnsigned(radix, value) || value > (unsigned long long)std::numeric_limits<T>::max())
        return true;
      result = static_cast<T>(value);
    }
    return false;
  }

private:
  // memcmp with a null pointer is undefined even for zero bytes.
  static int compareMemory(const char *a, const char *b, std::size_t n) {
    return n == 0 ? 0 : std::memcmp(a, b, n);
  }
  // Both parsers follow the convention of getAsInteger, true meaning failure, and must set result
  // whenever they return false.
  OSKEL_EXPORT bool parseUnsigned(unsigned radix, unsigned long long &result) const;
  OSKEL_EXPORT bool parseSigned(unsigned radix, long long &result) const;

  const char *Data = nullptr;
  std::size_t Length = 0;
};

inline bool operator==(StringRef lhs, StringRef rhs) { return lhs.equals(rhs); }
inline bool operator!=(StringRef lhs, StringRef rhs) { return !lhs.equals(rhs); }
inline bool operator<(StringRef lhs, StringRef rhs) { return lhs.compare(rhs) < 0; }
inline bool operator<=(StringRef lhs, StringRef rhs) { return lhs.compare(rhs) <= 0; }
inline bool operator>(StringRef lhs, StringRef rhs) { return lhs.compare(rhs) > 0; }
inline bool operator>=(StringRef lhs, StringRef rhs) { return lhs.compare(rhs) >= 0; }

inline std::string &operator+=(std::string &buffer, StringRef s) {
  return buffer.append(s.data(), s.size());
}
inline std::string operator+(StringRef lhs, StringRef rhs) {
  std::string out = lhs.str();
  out += rhs;
  return out;
}

// A StringRef over a string literal, usable in constant expressions and static tables.
class StringLiteral : public StringRef {
public:
  // N counts the terminating NUL, so "abc" has N = 4 and length 3. Embedded NULs stay in the text,
  // whereas the const char * constructor of StringRef stops at the first one.
  template <std::size_t N> constexpr StringLiteral(const char (&str)[N]) : StringRef(str, N - 1) {}
};

} // namespace oskel

template <> struct std::hash<oskel::StringRef> {
  std::size_t operator()(oskel::StringRef s) const noexcept {
    // Hashes the characters, not the address, so strings that compare equal hash alike wherever
    // they are stored. A container keyed by StringRef still does not own the characters, which
    // must outlive its entries.
    return std::hash<std::string_view>()(std::string_view(s));
  }
};
