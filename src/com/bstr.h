// BSTR: length-prefixed UTF-16 strings owned by whoever receives them, and a
// small RAII holder. A null BSTR is the empty string.
#pragma once

#include <string>
#include <string_view>

#include "com/types.h"

namespace ovra {

BSTR SysAllocString(LPCOLESTR text);
BSTR SysAllocStringLen(LPCOLESTR text, UINT length);  // text may be null: zeroed content
BSTR SysAllocStringByteLen(const char* bytes, UINT byte_length);
// Reallocates *bstr to a copy of text; FALSE when out of memory (old string kept).
BOOL SysReAllocString(BSTR* bstr, LPCOLESTR text);
void SysFreeString(BSTR bstr);
UINT SysStringLen(BSTR bstr);
UINT SysStringByteLen(BSTR bstr);

// Conversions between UTF-8 and UTF-16. Ill-formed input becomes U+FFFD.
std::u16string Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(std::u16string_view text);
BSTR BstrFromUtf8(std::string_view text);
std::string Utf8FromBstr(BSTR bstr);

// Owns one BSTR.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::string_view utf8) : s_(BstrFromUtf8(utf8)) {}
  explicit Bstr(std::u16string_view text)
      : s_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  Bstr(const Bstr& other) : s_(other.s_ ? SysAllocStringLen(other.s_, other.Length()) : nullptr) {}
  Bstr(Bstr&& other) noexcept : s_(other.Detach()) {}
  ~Bstr() { SysFreeString(s_); }
  Bstr& operator=(Bstr other) noexcept {
    std::swap(s_, other.s_);
    return *this;
  }

  static Bstr Attach(BSTR s) {
    Bstr b;
    b.s_ = s;
    return b;
  }
  [[nodiscard]] BSTR Detach() {
    BSTR s = s_;
    s_ = nullptr;
    return s;
  }
  BSTR Get() const { return s_; }
  BSTR* Put() {
    SysFreeString(s_);
    s_ = nullptr;
    return &s_;
  }
  UINT Length() const { return SysStringLen(s_); }
  std::u16string_view View() const {
    return s_ ? std::u16string_view(s_, Length()) : std::u16string_view();
  }
  std::string Utf8() const { return Utf8FromBstr(s_); }

 private:
  BSTR s_ = nullptr;
};

}  // namespace ovra
