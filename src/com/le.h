// Little-endian field types of alignment 1 for driver records, and the helpers
// that move a record to and from bytes. A record is a struct of these fields, so
// its layout is exactly its table; it is created zeroed and passed as bytes.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "com/types.h"

namespace ovra {

// An unsigned or signed integer of sizeof(T) bytes, stored little-endian.
template <class T>
class LeInt {
  static_assert(std::is_integral_v<T>);

 public:
  using ValueType = T;

  constexpr LeInt() = default;
  constexpr LeInt(T value) { Set(value); }  // NOLINT: a field reads like its value

  constexpr T Get() const {
    using U = std::make_unsigned_t<T>;
    U value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
      value |= static_cast<U>(static_cast<U>(bytes_[i]) << (8 * i));
    return static_cast<T>(value);
  }
  constexpr void Set(T value) {
    using U = std::make_unsigned_t<T>;
    const U bits = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes_[i] = static_cast<BYTE>(bits >> (8 * i));
  }
  constexpr operator T() const { return Get(); }  // NOLINT
  constexpr LeInt& operator=(T value) {
    Set(value);
    return *this;
  }

 private:
  BYTE bytes_[sizeof(T)] = {};
};

using LeU8 = LeInt<std::uint8_t>;
using LeI8 = LeInt<std::int8_t>;
using LeU16 = LeInt<std::uint16_t>;
using LeI16 = LeInt<std::int16_t>;
using LeU32 = LeInt<std::uint32_t>;
using LeI32 = LeInt<std::int32_t>;
using LeU64 = LeInt<std::uint64_t>;
using LeI64 = LeInt<std::int64_t>;

// IEEE single precision stored little-endian.
class LeF32 {
 public:
  constexpr LeF32() = default;
  constexpr LeF32(float value) { Set(value); }  // NOLINT
  constexpr float Get() const { return std::bit_cast<float>(bits_.Get()); }
  constexpr void Set(float value) { bits_.Set(std::bit_cast<std::uint32_t>(value)); }
  constexpr operator float() const { return Get(); }  // NOLINT
  constexpr LeF32& operator=(float value) {
    Set(value);
    return *this;
  }

 private:
  LeU32 bits_;
};

// IEEE double precision stored little-endian.
class LeF64 {
 public:
  constexpr LeF64() = default;
  constexpr LeF64(double value) { Set(value); }  // NOLINT
  constexpr double Get() const { return std::bit_cast<double>(bits_.Get()); }
  constexpr void Set(double value) { bits_.Set(std::bit_cast<std::uint64_t>(value)); }
  constexpr operator double() const { return Get(); }  // NOLINT
  constexpr LeF64& operator=(double value) {
    Set(value);
    return *this;
  }

 private:
  LeU64 bits_;
};

// A fixed array of N fields (records' repeated entries: display IDs, rates ...).
template <class Field, std::size_t N>
struct LeArray {
  Field items[N] = {};

  static constexpr std::size_t size() { return N; }
  constexpr Field& operator[](std::size_t i) { return items[i]; }
  constexpr const Field& operator[](std::size_t i) const { return items[i]; }
  constexpr Field* begin() { return items; }
  constexpr Field* end() { return items + N; }
  constexpr const Field* begin() const { return items; }
  constexpr const Field* end() const { return items + N; }
};

// Raw bytes carried unchanged (EDID blocks, stored data, opaque blocks).
template <std::size_t N>
struct ByteField {
  BYTE bytes[N] = {};

  static constexpr std::size_t size() { return N; }
  std::span<BYTE, N> Span() { return std::span<BYTE, N>(bytes); }
  std::span<const BYTE, N> Span() const { return std::span<const BYTE, N>(bytes); }
  // Copies min(N, data.size()) bytes and zeroes the rest.
  void Assign(std::span<const BYTE> data) {
    const std::size_t n = data.size() < N ? data.size() : N;
    if (n) std::memcpy(bytes, data.data(), n);
    if (n < N) std::memset(bytes + n, 0, N - n);
  }
};

// Bytes a layout leaves unused; zero when sent.
template <std::size_t N>
struct Reserved {
  BYTE bytes[N] = {};
};

// A NUL-terminated UTF-16 text of at most N units including the terminator.
template <std::size_t N>
struct LeUtf16Text {
  static_assert(N >= 1);
  LeU16 units[N] = {};

  static constexpr std::size_t kCapacity = N;

  // False (and the field left empty) when the text plus its terminator do not fit.
  bool Set(std::u16string_view text) {
    for (auto& unit : units) unit = 0;
    if (text.size() >= N) return false;
    for (std::size_t i = 0; i < text.size(); ++i) units[i] = static_cast<std::uint16_t>(text[i]);
    return true;
  }
  // ASCII convenience for names the code spells itself ("NumGammaBits").
  bool SetAscii(std::string_view text) {
    std::u16string wide(text.begin(), text.end());
    return Set(wide);
  }
  // The units up to the first NUL; all N units when no terminator is present.
  std::u16string Get() const {
    std::u16string text;
    for (const auto& unit : units) {
      if (unit.Get() == 0) break;
      text.push_back(static_cast<char16_t>(unit.Get()));
    }
    return text;
  }
  bool IsTerminated() const {
    for (const auto& unit : units)
      if (unit.Get() == 0) return true;
    return false;
  }
};

// What every driver record satisfies: plain bytes, no padding, alignment 1.
template <class T>
concept DriverRecord = std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T> &&
                       alignof(T) == 1;

// The record's bytes, to hand to the driver.
template <DriverRecord T>
std::span<BYTE, sizeof(T)> AsBytes(T& record) {
  return std::span<BYTE, sizeof(T)>(reinterpret_cast<BYTE*>(&record), sizeof(T));
}
template <DriverRecord T>
std::span<const BYTE, sizeof(T)> AsBytes(const T& record) {
  return std::span<const BYTE, sizeof(T)>(reinterpret_cast<const BYTE*>(&record), sizeof(T));
}

// A copy of the record held in `bytes`; nothing when the size differs.
template <DriverRecord T>
std::optional<T> RecordFromBytes(std::span<const BYTE> bytes) {
  if (bytes.size() != sizeof(T)) return std::nullopt;
  T record{};
  std::memcpy(&record, bytes.data(), sizeof(T));
  return record;
}

// Copies the record into `bytes`; false (nothing written) when the size differs.
template <DriverRecord T>
bool RecordToBytes(const T& record, std::span<BYTE> bytes) {
  if (bytes.size() != sizeof(T)) return false;
  std::memcpy(bytes.data(), &record, sizeof(T));
  return true;
}

}  // namespace ovra

// Layout checks next to each record: its size and each named field's offset.
#define OVRA_RECORD_SIZE(Type, bytes)                                        \
  static_assert(::ovra::DriverRecord<Type>, #Type " is not a plain record"); \
  static_assert(sizeof(Type) == (bytes), #Type " has the wrong size")
#define OVRA_RECORD_OFFSET(Type, field, offset) \
  static_assert(offsetof(Type, field) == (offset), #Type "." #field " is at the wrong offset")
