// BSTR allocation (a 4-byte byte-length prefix, then the UTF-16 text and a NUL
// character) and the UTF-8 <-> UTF-16 conversions used around it.
#include "com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace ovra {
namespace {

constexpr std::size_t kPrefixSize = sizeof(UINT);
constexpr char32_t kReplacement = 0xFFFD;

// Allocates a string of `byte_length` bytes plus the prefix and a whole NUL
// character; copies `bytes` when given, zeroes the content otherwise.
BSTR AllocateBytes(const void* bytes, std::size_t byte_length) {
  // The prefix is 32 bits; also leave room for prefix and terminator.
  if (byte_length > std::numeric_limits<UINT>::max() - kPrefixSize - sizeof(OLECHAR)) {
    return nullptr;
  }
  auto* block =
      static_cast<unsigned char*>(std::malloc(kPrefixSize + byte_length + sizeof(OLECHAR)));
  if (!block) return nullptr;
  const auto prefix = static_cast<UINT>(byte_length);
  std::memcpy(block, &prefix, kPrefixSize);
  if (bytes) {
    std::memcpy(block + kPrefixSize, bytes, byte_length);
  } else {
    std::memset(block + kPrefixSize, 0, byte_length);
  }
  std::memset(block + kPrefixSize + byte_length, 0, sizeof(OLECHAR));
  return reinterpret_cast<BSTR>(block + kPrefixSize);
}

unsigned char* BlockOf(BSTR bstr) { return reinterpret_cast<unsigned char*>(bstr) - kPrefixSize; }

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

BSTR SysAllocString(LPCOLESTR text) {
  if (!text) return nullptr;
  std::size_t length = 0;
  while (text[length] != 0) ++length;
  return AllocateBytes(text, length * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(LPCOLESTR text, UINT length) {
  return AllocateBytes(text, std::size_t{length} * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* bytes, UINT byte_length) {
  return AllocateBytes(bytes, byte_length);
}

BOOL SysReAllocString(BSTR* bstr, LPCOLESTR text) {
  if (!bstr) return FALSE;
  // Allocate first: text may point into the old string.
  BSTR copy = SysAllocString(text);
  if (text && !copy) return FALSE;
  SysFreeString(*bstr);
  *bstr = copy;
  return TRUE;
}

void SysFreeString(BSTR bstr) {
  if (bstr) std::free(BlockOf(bstr));
}

UINT SysStringByteLen(BSTR bstr) {
  if (!bstr) return 0;
  UINT bytes = 0;
  std::memcpy(&bytes, BlockOf(bstr), kPrefixSize);
  return bytes;
}

UINT SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(OLECHAR); }

// Decodes with the "maximal subpart" rule: every ill-formed sequence, or the
// valid prefix of a truncated one, becomes a single U+FFFD.
std::u16string Utf16FromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    int extra = 0;
    char32_t c = 0;
    // Range allowed for the first continuation byte, which excludes overlong
    // forms, surrogates and values above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      c = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      c = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      out.push_back(static_cast<char16_t>(kReplacement));
      ++i;
      continue;
    }
    ++i;
    bool complete = true;
    for (int k = 0; k < extra; ++k) {
      if (i >= text.size()) {
        complete = false;
        break;
      }
      const auto next = static_cast<unsigned char>(text[i]);
      const unsigned char min = k == 0 ? low : 0x80;
      const unsigned char max = k == 0 ? high : 0xBF;
      if (next < min || next > max) {
        complete = false;
        break;
      }
      c = (c << 6) | (next & 0x3F);
      ++i;
    }
    AppendUtf16(out, complete ? c : kReplacement);
  }
  return out;
}

std::string Utf8FromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;  // unpaired surrogate
    }
    AppendUtf8(out, c);
  }
  return out;
}

BSTR BstrFromUtf8(std::string_view text) {
  const std::u16string wide = Utf16FromUtf8(text);
  if (wide.size() > std::numeric_limits<UINT>::max()) return nullptr;
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

std::string Utf8FromBstr(BSTR bstr) {
  if (!bstr) return {};
  return Utf8FromUtf16(std::u16string_view(bstr, SysStringLen(bstr)));
}

}  // namespace ovra
