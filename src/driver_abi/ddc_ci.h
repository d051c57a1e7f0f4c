// DDC/CI, the monitor control protocol carried over a display's I2C bus: the
// addresses, message codes and checksum that the server's MCCS object and any
// monitor peer (simulated or real) share.
//
//   host → monitor (write to 0x6E):  51  80|n  <n message bytes>  checksum
//   monitor → host (read from 0x6F): 6E  80|n  <n message bytes>  checksum
//
// The checksum is the XOR of every byte before it, the destination address
// included (0x6E for host messages, 0x50 for replies).
#pragma once

#include <span>

#include "com/types.h"

namespace ovra::ddc {

inline constexpr BYTE kMonitorAddress = 0x6E;  // 8-bit write form
inline constexpr BYTE kHostAddress = 0x51;     // source of host messages, the sub-address
inline constexpr BYTE kReplyDestination = 0x50;
inline constexpr BYTE kLengthFlag = 0x80;
inline constexpr std::size_t kMaxMessageLength = 0x7F;

// Message codes.
inline constexpr BYTE kGetVcpFeature = 0x01;
inline constexpr BYTE kGetVcpFeatureReply = 0x02;
inline constexpr BYTE kSetVcpFeature = 0x03;
inline constexpr BYTE kRestoreVcpDefault = 0x09;  // restores one code's factory value
inline constexpr BYTE kCapabilitiesRequest = 0xF3;
inline constexpr BYTE kCapabilitiesReply = 0xE3;

// Result codes of a VCP feature reply.
inline constexpr BYTE kResultNoError = 0x00;
inline constexpr BYTE kResultUnsupportedCode = 0x01;

// Text bytes a capabilities reply carries at most.
inline constexpr std::size_t kCapabilityFragmentSize = 32;

inline BYTE Checksum(BYTE seed, std::span<const BYTE> bytes) {
  BYTE sum = seed;
  for (BYTE b : bytes) sum ^= b;
  return sum;
}

}  // namespace ovra::ddc
