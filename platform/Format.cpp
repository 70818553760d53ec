// FormatText: the printf-like formatter of DrawFormattedText. It only ever
// reads the values it was given, and a text from data, which comes with none,
// is drawn as written: only "%%" becomes one percent sign. A "%" that starts
// no conversion with a value ("50% off", "50%です", "%d" alone) stays a
// percent sign, and the bytes after it are kept, so no character is lost or
// cut in half.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/Platform.h"

namespace {

void AppendUtf8(std::string& out, unsigned long long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x110000) {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Characters (not bytes) of a UTF-8 text, for the field width.
std::size_t CountChars(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Bytes of the first UTF-8 character of a text.
std::size_t FirstCharBytes(const std::string& s) {
  if (s.empty()) return 0;
  std::size_t n = 1;
  while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
  return n;
}

long long NumberOf(const FormatArg& a) {
  if (a.kind == FormatArg::Int) return a.number;
  return std::strtoll(a.text.c_str(), nullptr, 10);
}

// An int-sized value as printf's unsigned conversions see it.
unsigned long long UnsignedOf(long long v) {
  if (v >= -2147483648LL && v < 0) return static_cast<unsigned int>(v);
  return static_cast<unsigned long long>(v);
}

std::string Digits(unsigned long long v, int base, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string s;
  do {
    s.insert(s.begin(), digits[v % base]);
    v /= base;
  } while (v);
  return s;
}

}  // namespace

std::string FormatText(const char* format, const std::vector<FormatArg>& args) {
  std::string out;
  if (!format) return out;
  std::size_t next = 0;
  const char* p = format;
  while (*p) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out += '%';
      ++p;
      continue;
    }
    bool left = false, zero = false;
    for (;; ++p) {
      if (*p == '-') left = true;
      else if (*p == '0') zero = true;
      else if (*p == '+' || *p == ' ' || *p == '#') continue;  // accepted, not used
      else break;
    }
    std::size_t width = 0;
    while (*p >= '0' && *p <= '9') {
      width = width * 10 + static_cast<std::size_t>(*p - '0');
      if (width > 1000) width = 1000;  // a data text cannot ask for megabytes of padding
      ++p;
    }
    int precision = -1;
    if (*p == '.') {
      ++p;
      precision = 0;
      while (*p >= '0' && *p <= '9') {
        precision = std::min(precision * 10 + (*p - '0'), 1000);
        ++p;
      }
    }
    while (*p == 'h' || *p == 'l' || *p == 'L' || *p == 'z' || *p == 'j' || *p == 't' || *p == 'q' || *p == 'I') {
      // Length modifiers: values are already as wide as they need to be.
      if (*p == 'I' && p[1] == '6' && p[2] == '4') p += 2;
      ++p;
    }
    const char conv = *p;
    const bool known =
        conv == 'd' || conv == 'i' || conv == 'u' || conv == 'x' || conv == 'X' || conv == 'c' || conv == 's';
    if (!known || next >= args.size()) {
      // Not a conversion that has a value: the percent sign is an ordinary
      // character, and what follows it is read again as text.
      out += '%';
      p = start + 1;
      continue;
    }
    ++p;
    const FormatArg& arg = args[next++];
    std::string body;
    bool negative = false;
    bool numeric = true;
    switch (conv) {
      case 'd':
      case 'i': {
        long long v = NumberOf(arg);
        negative = v < 0;
        unsigned long long mag = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : v;
        body = Digits(mag, 10, false);
        break;
      }
      case 'u': body = Digits(UnsignedOf(NumberOf(arg)), 10, false); break;
      case 'x': body = Digits(UnsignedOf(NumberOf(arg)), 16, false); break;
      case 'X': body = Digits(UnsignedOf(NumberOf(arg)), 16, true); break;
      case 'c':
        numeric = false;
        if (arg.kind == FormatArg::Int) AppendUtf8(body, static_cast<unsigned long long>(arg.number) & 0x1FFFFF);
        else body = arg.text.substr(0, FirstCharBytes(arg.text));
        break;
      case 's':
        numeric = false;
        body = arg.kind == FormatArg::Text ? arg.text : std::to_string(arg.number);
        if (precision >= 0 && static_cast<std::size_t>(precision) < body.size()) {
          // Cut at a character boundary.
          std::size_t cut = static_cast<std::size_t>(precision);
          while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80) --cut;
          body.resize(cut);
        }
        break;
      default: break;  // not reached: only the conversions above get here
    }
    if (numeric && precision >= 0 && body.size() < static_cast<std::size_t>(precision))
      body.insert(0, static_cast<std::size_t>(precision) - body.size(), '0');
    const char* sign = negative ? "-" : "";
    std::size_t len = CountChars(body) + (negative ? 1 : 0);
    if (len >= width) {
      out += sign;
      out += body;
    } else if (left) {
      out += sign;
      out += body;
      out.append(width - len, ' ');
    } else if (zero && numeric && precision < 0) {
      out += sign;
      out.append(width - len, '0');
      out += body;
    } else {
      out.append(width - len, ' ');
      out += sign;
      out += body;
    }
  }
  return out;
}
