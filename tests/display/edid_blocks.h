// Builds EDID base blocks for tests: header, detailed timings and display
// descriptors at the four descriptor positions.
#pragma once

#include <array>
#include <cstring>
#include <string_view>

#include "com/types.h"

namespace ovra::testing {

struct EdidBlockBuilder {
  static constexpr std::size_t kFirstDescriptor = 54;
  static constexpr std::size_t kDescriptorSize = 18;

  std::array<BYTE, 128> bytes{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

  // A display descriptor: zero pixel clock, `tag` at byte 3, up to 13 text
  // bytes from byte 5 (the rest zero).
  EdidBlockBuilder& Descriptor(std::size_t index, BYTE tag, std::string_view text) {
    BYTE* d = bytes.data() + kFirstDescriptor + index * kDescriptorSize;
    std::memset(d, 0, kDescriptorSize);
    d[3] = tag;
    std::memcpy(d + 5, text.data(), text.size() < 13 ? text.size() : 13);
    return *this;
  }
  // A detailed timing: its non-zero pixel clock marks it as no display descriptor.
  EdidBlockBuilder& DetailedTiming(std::size_t index) {
    BYTE* d = bytes.data() + kFirstDescriptor + index * kDescriptorSize;
    std::memset(d, 0, kDescriptorSize);
    d[0] = 0x02;
    d[1] = 0x3A;
    d[3] = 0xFC;  // would read as a name tag if the clock were ignored
    return *this;
  }
};

}  // namespace ovra::testing
