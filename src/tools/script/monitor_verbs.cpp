// caps, getvcp and setvcp: monitor control over DDC/CI, through
// Display.DataChannel.Bus (the capability string, VCP reads) and
// Display.DataChannel.MCCS (VCP writes, which it checks against the monitor's codes).
#include <charconv>
#include <cstdio>

#include "tools/script/type_lookup.h"
#include "tools/script/vcp_codes.h"
#include "tools/script/verbs.h"

namespace ovra::script {
namespace {

// Bounds the reading loop for a monitor that never sends the empty fragment ending the string.
constexpr int kMaxFragments = 200;  // as the server's own reader

// Keeps the low byte and pads to two digits without a prefix: 10 gives "0A" and 0x1A5 gives "A5".
std::string Hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
  return text;
}

std::string CodeText(std::uint8_t code) {
  const std::string_view name = VcpCodeName(code);
  return "0x" + Hex2(code) + (name.empty() ? "" : " " + std::string(name));
}

// The whole text must be a number of 32 bits at most, with no sign or spaces. "0x" alone is too
// short to count as hexadecimal; read as decimal it stops at the 'x' and is refused. Text such as
// "12ab" can leave 12 in *value, so the result counts only when this returns true.
bool ParseNumber(const std::string& text, std::uint32_t* value) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* first = text.data() + (hex ? 2 : 0);
  const char* last = text.data() + text.size();
  auto [end, ec] = std::from_chars(first, last, *value, hex ? 16 : 10);
  return ec == std::errc() && end == last && first != last;
}

// The display ID operand; a usage message when it is not one.
bool DisplayOperand(const std::string& text, ULONG* id, std::string* message) {
  if (ParseDisplayId(text, id)) return true;
  *message = "'" + text + "' is not a display ID (0x30300 or 197376)";
  return false;
}

bool CodeOperand(const std::string& text, std::uint8_t* code, std::string* message) {
  std::uint32_t number = 0;
  if (ParseNumber(text, &number)) {
    // The limit also keeps the cast to one byte from losing bits. A number out of range is refused
    // here and not tried as a name.
    if (number > 0xFE) {
      *message = "a VCP code is 0x00 to 0xFE, not " + text;
      return false;
    }
    *code = static_cast<std::uint8_t>(number);
    return true;
  }
  if (FindVcpCode(text, code)) return true;
  *message = "no VCP code is named '" + text + "'";
  // An empty suggestion means that no name is close enough, and the message then goes without one.
  if (const std::string closest = ClosestName(text, VcpCodeNames()); !closest.empty()) {
    *message += "; did you mean '" + closest + "'?";
  }
  *message += " (ovractl caps ID lists a monitor's codes)";
  return false;
}

// The monitor's DDC/CI address on the display's bus, with the driver adding
// the source byte 0x51 and the checksum (docs/data-channel.md).
bool SetUpBus(CommandContext& context, ULONG id, EvalError* error) {
  // The first statement binds the script variable ddc_bus, which the others here and those of
  // Exchange use by name. So this has to succeed before the first Exchange for a display, and has
  // to run again for another display.
  const std::string setup[] = {"ddc_bus = Display.DataChannel.Bus",
                               "ddc_bus.DeviceID = " + std::to_string(id), "ddc_bus.Address = 0x6E",
                               "ddc_bus.SubAddress = 0x51", "ddc_bus.Indexing = BUS_USE_INDEXING"};
  for (const std::string& statement : setup) {
    if (!context.Run(statement, error)) return false;
  }
  return true;
}

// One DDC/CI exchange: the message written, then `reply_size` bytes read.
bool Exchange(CommandContext& context, const std::vector<unsigned>& message, unsigned reply_size,
              std::vector<BYTE>* reply, EvalError* error) {
  std::string bytes;
  // Builds the elements of a script array in decimal: {0x82, 0x01, 0x10} becomes "130, 1, 16".
  for (unsigned b : message) bytes += (bytes.empty() ? "" : ", ") + std::to_string(b);
  Value read;
  // The order is part of the exchange: direction and byte count are set before the call that uses
  // them, first for the write and then for the read. The || chain stops at the first failure, so a
  // failed write is not followed by a read, which would fetch no answer to this message.
  if (!context.Run("ddc_bus.OperationType = BUS_SET", error) ||
      !context.Run("ddc_bus.NumberOfBytesToWrite = " + std::to_string(message.size()), error) ||
      !context.Run("ddc_bus.Write([" + bytes + "])", error) ||
      !context.Run("ddc_bus.OperationType = BUS_GET", error) ||
      !context.Run("ddc_bus.NumberOfBytesToRead = " + std::to_string(reply_size), error) ||
      !context.Run("ddc_bus.Read()", &read, error)) {
    Value mask;
    // A separate error object, so that a failure to read the mask does not replace the failure
    // being reported; the message then simply goes without the mask.
    EvalError ignored;
    if (context.Run("ddc_bus.Error", &mask, &ignored)) {
      error->message += " (Bus.Error = " + FormatValue(mask, OutputFormat::kText) + ")";
    }
    return false;
  }
  reply->clear();
  // Takes each element as a byte variant. The length and the header are left to the callers, which
  // know what reply they asked for.
  for (const Value& b : CommandContext::Elements(read)) reply->push_back(b.variant->bVal);
  return true;
}

// A get VCP feature exchange: one write and one read, the least a VCP read costs.
bool GetVcp(CommandContext& context, ULONG id, std::uint8_t code, ULONG* current, ULONG* maximum,
            EvalError* error) {
  std::vector<BYTE> reply;
  if (!SetUpBus(context, id, error)) return false;
  // In DDC/CI the low seven bits of the first byte count the bytes that follow, so 0x82 announces
  // two: the get request 0x01 and the code. The answer has 11 bytes: source address, length,
  // opcode, result, code, type, two for the maximum, two for the current value and the checksum.
  if (!Exchange(context, {0x82, 0x01, code}, 11, &reply, error)) {
    error->message = "no DDC/CI monitor answers on the bus of " + HexId(id) + ": " + error->message;
    return false;
  }
  // The checksum of a reply is the XOR of its bytes before the last, starting from 0x50. For 6E 88
  // 02 00 10 00 00 64 00 32 it comes to F2, and the reply means maximum 100 and current 50, high
  // byte first.
  BYTE checksum = 0x50;
  for (std::size_t i = 0; i + 1 < reply.size() && i < 10; ++i) checksum ^= reply[i];
  // The length test comes first and guards the indexes after it as well as those further down.
  if (reply.size() < 11 || reply[0] != 0x6E || reply[1] != 0x88 || reply[2] != 0x02 ||
      reply[10] != checksum) {
    *error = CommandContext::Plain(
        HexId(id) + " gave no valid VCP reply (is DDC/CI on in its menu?)", E_FAIL);
    return false;
  }
  // Looked at only once the frame has proved valid, so a garbled reply is not mistaken for an
  // unsupported code. A result other than 0 is the monitor's refusal, and the echoed code must be
  // the one asked for.
  if (reply[3] != 0 || reply[4] != code) {
    *error = CommandContext::Plain(HexId(id) + " does not support VCP code 0x" + Hex2(code) +
                                       " (ovractl caps " + HexId(id) + " lists those it does)",
                                   E_FAIL);
    return false;
  }
  *maximum = (ULONG{reply[6]} << 8) | reply[7];
  *current = (ULONG{reply[8]} << 8) | reply[9];
  return true;
}

// Reads the capability string over the I2C bus, as a script would: a
// capabilities request at each offset until an empty fragment.
bool ReadCapabilityString(CommandContext& context, ULONG id, std::string* text, EvalError* error) {
  if (!SetUpBus(context, id, error)) return false;
  unsigned offset = 0;
  for (int fragment = 0; fragment < kMaxFragments; ++fragment) {
    std::vector<BYTE> bytes;
    // The offset goes out high byte first: 300 is sent as 1 and 44. The 38 bytes read have room
    // for five of header, the 32 of text a fragment can hold and the checksum.
    if (!Exchange(context, {0x83, 0xF3, offset >> 8, offset & 0xFF}, 38, &bytes, error)) {
      error->message = "reading the capability string of " + HexId(id) + ": " + error->message;
      return false;
    }
    // Five bytes are the header up to the offset; a shorter reply has no text and may lack the
    // bytes tested here.
    if (bytes.size() < 5 || bytes[0] != 0x6E || bytes[2] != 0xE3) {
      *error = CommandContext::Plain(
          HexId(id) + " gave no capabilities reply (is DDC/CI on in its menu?)", E_FAIL);
      return false;
    }
    // The length also counts the opcode and the two offset bytes, hence the 3 taken off: 0xA3
    // gives 35, so 32 bytes of text. A length below 3 counts as no text, since the unsigned
    // subtraction would wrap to a huge count.
    const std::size_t length = bytes[1] & 0x7F;
    const std::size_t count = length >= 3 ? length - 3 : 0;
    // The empty fragment is the regular end of the string.
    if (count == 0) return true;
    // Copying stops at the declared count, at the end of the bytes received or at a NUL, whichever
    // comes first.
    for (std::size_t i = 0; i < count && 5 + i < bytes.size() && bytes[5 + i] != 0; ++i) {
      *text += static_cast<char>(bytes[5 + i]);
    }
    // Advances by the count the monitor declared and not by the characters copied, so a NUL left
    // out of the text does not shift the next request.
    offset += static_cast<unsigned>(count);
  }
  return true;
}

// The MCCS object set up for `code` of `id`, width 2.
bool SetUpMccs(CommandContext& context, ULONG id, std::uint8_t code, EvalError* error) {
  // Binds the script variable mccs, which MccsSet and the assignment of the value in SetVcpVerb
  // rely on. The std::string wrappers are needed because a braced list in a range-based for must
  // have elements of one type.
  for (const std::string& statement :
       {std::string("mccs = Display.DataChannel.MCCS"), "mccs.DeviceID = " + std::to_string(id),
        std::string("mccs.Size = 2"), "mccs.ControlCode = " + std::to_string(code)}) {
    if (!context.Run(statement, error)) return false;
  }
  return true;
}

// The MCCS set operation (6); false with a message naming the mask when it set bits.
bool MccsSet(CommandContext& context, EvalError* error) {
  Value mask;
  // The call to Set can succeed while the operation itself did not, so the Error mask is read
  // afterwards and decides the outcome.
  if (!context.Run("mccs.OperationType = 6", error) || !context.Run("mccs.Set()", error) ||
      !context.Run("mccs.Error", &mask, error)) {
    return false;
  }
  // Brings the mask to VT_UI4 first, because ulVal is meaningful only for that type.
  Variant number;
  VariantChangeType(number.Get(), mask.variant.Get(), 0, VT_UI4);
  if (number->ulVal == 0) return true;
  *error = CommandContext::Plain(
      "MCCS.Error = " + FormatValue(mask, OutputFormat::kText) + context.ServerProblems(), E_FAIL);
  return false;
}

// A value with a name is shown in hexadecimal with the name behind it, one without as a plain
// decimal number.
std::string ValueText(std::uint8_t code, ULONG value) {
  const std::string_view name = VcpValueName(code, value);
  return name.empty() ? std::to_string(value) : "0x" + Hex2(value) + " (" + std::string(name) + ")";
}

}  // namespace

int CapsVerb(CommandContext& context, const VerbArgs& args) {
  if (args.operands.size() != 1) return context.Usage("caps takes one display ID");
  ULONG id = 0;
  std::string message;
  // Operands are checked before any statement runs, so a typing mistake gives a usage message and
  // costs no request.
  if (!DisplayOperand(args.operands[0], &id, &message)) return context.Usage("caps: " + message);
  std::string text;
  EvalError error;
  if (!ReadCapabilityString(context, id, &text, &error))
    return context.Failed("caps " + HexId(id), error);
  const Capabilities caps = ParseCapabilities(text);
  if (context.Json()) {
    // The text is built whole and written in one go after the reading has succeeded, so a failure
    // leaves no partial JSON in the output. Codes and values are decimal, as JSON has no
    // hexadecimal numbers.
    std::string json = "{\"id\": " + std::to_string(id) + ", \"capabilities\": " + JsonQuote(text) +
                       ", \"type\": " + JsonQuote(caps.type) +
                       ", \"model\": " + JsonQuote(caps.model) +
                       ", \"mccs_version\": " + JsonQuote(caps.mccs_version) + ", \"commands\": [";
    for (std::size_t i = 0; i < caps.commands.size(); ++i)
      json += (i ? ", " : "") + std::to_string(caps.commands[i]);
    json += "], \"vcp\": [";
    for (std::size_t i = 0; i < caps.vcp.size(); ++i) {
      const VcpCapability& entry = caps.vcp[i];
      // The std::string around the separator is needed because two string literals cannot be
      // joined with +.
      json += std::string(i ? ", " : "") + "{\"code\": " + std::to_string(entry.code) +
              ", \"name\": " + JsonQuote(VcpCodeName(entry.code)) + ", \"values\": [";
      for (std::size_t k = 0; k < entry.values.size(); ++k) {
        json += std::string(k ? ", " : "") + "{\"value\": " + std::to_string(entry.values[k]) +
                ", \"name\": " + JsonQuote(VcpValueName(entry.code, entry.values[k])) + "}";
      }
      json += "]}";
    }
    context.out() << json << "]}\n";
    return kExitOk;
  }
  std::ostream& out = context.out();
  out << "capabilities: " << text << "\n";
  // A monitor that returned no text is not a failure. The text output ends here, while the JSON
  // output still has all its keys with empty values.
  if (text.empty()) return kExitOk;
  if (!caps.type.empty()) out << "type: " << caps.type << "\n";
  if (!caps.model.empty()) out << "model: " << caps.model << "\n";
  if (!caps.mccs_version.empty()) out << "MCCS version: " << caps.mccs_version << "\n";
  out << "commands:";
  for (std::uint8_t command : caps.commands) out << " " << Hex2(command);
  out << "\nVCP codes:\n";
  for (const VcpCapability& entry : caps.vcp) {
    out << "  " << CodeText(entry.code);
    // The first value follows ": " and later ones ", ", so a code without listed values ends right
    // after its name.
    for (std::size_t k = 0; k < entry.values.size(); ++k) {
      const std::string_view name = VcpValueName(entry.code, entry.values[k]);
      out << (k ? ", " : ": ") << "0x" << Hex2(entry.values[k])
          << (name.empty() ? "" : " " + std::string(name));
    }
    out << "\n";
  }
  return kExitOk;
}

int GetVcpVerb(CommandContext& context, const VerbArgs& args) {
  if (args.operands.size() != 2)
    return context.Usage("getvcp takes a display ID and a VCP code or name");
  ULONG id = 0;
  std::uint8_t code = 0;
  std::string message;
  // The || stops at the first bad operand, so the message speaks of that one.
  if (!DisplayOperand(args.operands[0], &id, &message) ||
      !CodeOperand(args.operands[1], &code, &message)) {
    return context.Usage("getvcp: " + message);
  }
  const std::string what = "getvcp " + HexId(id) + " " + CodeText(code);
  ULONG current = 0;
  ULONG maximum = 0;
  EvalError error;
  if (!GetVcp(context, id, code, &current, &maximum, &error)) return context.Failed(what, error);
  if (context.Json()) {
    // A std::uint8_t would be streamed as a character; unsigned{code} makes it a number.
    context.out() << "{\"id\": " << id << ", \"code\": " << unsigned{code}
                  << ", \"name\": " << JsonQuote(VcpCodeName(code)) << ", \"current\": " << current
                  << ", \"maximum\": " << maximum
                  << ", \"value_name\": " << JsonQuote(VcpValueName(code, current)) << "}\n";
  } else {
    context.out() << CodeText(code) << ": current " << ValueText(code, current) << ", maximum "
                  << maximum << "\n";
  }
  return kExitOk;
}

int SetVcpVerb(CommandContext& context, const VerbArgs& args) {
  if (args.operands.size() != 3)
    return context.Usage("setvcp takes a display ID, a VCP code or name and a value");
  ULONG id = 0;
  std::uint8_t code = 0;
  std::string message;
  if (!DisplayOperand(args.operands[0], &id, &message) ||
      !CodeOperand(args.operands[1], &code, &message)) {
    return context.Usage("setvcp: " + message);
  }
  std::uint32_t value = 0;
  // A number wins over a name, and names are looked up among the values of this code, which is why
  // the code operand is parsed first.
  if (!ParseNumber(args.operands[2], &value) && !FindVcpValue(code, args.operands[2], &value)) {
    return context.Usage("setvcp: '" + args.operands[2] +
                         "' is not a value (a number, or a name caps lists)");
  }
  // A VCP value travels in two bytes, and the value read back could not equal a larger one.
  if (value > 0xFFFF)
    return context.Usage("setvcp: a VCP value is 0 to 65535, not " + args.operands[2]);
  const std::string what = "setvcp " + HexId(id) + " " + CodeText(code);
  EvalError error;
  // Filled by GetVcp, the last step of the chain below. Each step needs those before it: the code
  // is chosen before the value, the value before the set, and nothing is read back after a failed
  // write.
  ULONG read_back = 0;
  ULONG maximum = 0;
  // The write goes through the MCCS object, which checks the code against the
  // monitor's capabilities first; the read back is one exchange.
  if (!SetUpMccs(context, id, code, &error) ||
      !context.Run("mccs.Value = " + std::to_string(value), &error) || !MccsSet(context, &error) ||
      !GetVcp(context, id, code, &read_back, &maximum, &error)) {
    return context.Failed(what, error);
  }
  // A write without an error is no proof that the monitor changed, so the value read back decides
  // both the output and the exit code.
  const bool taken = read_back == value;
  if (context.Json()) {
    context.out() << "{\"id\": " << id << ", \"code\": " << unsigned{code}
                  << ", \"name\": " << JsonQuote(VcpCodeName(code)) << ", \"value\": " << value
                  << ", \"read_back\": " << read_back
                  << ", \"taken\": " << (taken ? "true" : "false") << "}\n";
  } else if (taken) {
    context.out() << CodeText(code) << ": " << ValueText(code, value) << "\n";
  }
  // Runs after the JSON too: a script gets the object with "taken": false as well as the failing
  // exit code. The text output prints no success line in this case, just the report.
  if (!taken) {
    context.Report(what + ": the monitor did not take " + std::to_string(value) + ": it reads " +
                   ValueText(code, read_back) + " after the write");
    return kExitStatementFailed;
  }
  return kExitOk;
}

}  // namespace ovra::script
