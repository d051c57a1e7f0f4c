// The Linux driver's I2C and AUX operations on a copy of the laptop tree: DDC/CI
// at the pace a monitor needs (waits, retries, a bounded transfer) through the
// bus seam, plain I2C devices, the fake tree's own DDC/CI peer with values kept
// across restarts, DPCD reads and writes on the AUX device's stand-in file, and
// every refusal with its reason logged once.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "com/status_log.h"
#include "components/kit/ddc_monitor.h"
#include "components/linux_driver/i2c_bus.h"
#include "components/linux_driver/linux_driver.h"
#include "driver_abi/data_channel_records.h"
#include "driver_abi/ddc_ci.h"
#include "driver_abi/operations.h"
#include "sim_test_support.h"

namespace ovra::linux_driver {
namespace {

using namespace std::chrono_literals;
using sim::testing::ReadFile;
using sim::testing::ReadRecord;
using sim::testing::TempDir;
using sim::testing::WriteFile;
using sim::testing::WriteRecord;

// The fixture copies the laptop tree into a temporary home, and the tests pass transfer records to
// a driver built on that copy through ReadRecord and WriteRecord. Restart() builds the driver with
// a clock that moves without real waiting. By default the DP monitor is then answered by the
// tree's own peer; after UseTestBus() a TestBus stamps each transfer with the fake time, may spoil
// the reply, and otherwise passes it to the kit monitor in monitor_. Results are judged from the
// returned records, the transfer list and the captured log lines. clock_ points into an object
// handed to the driver, so it must be read afresh after each Restart().
constexpr ULONG kMonitor = 0x00030A01;  // card0-DP-1: ddc -> i2c-4, drm_dp_aux0
constexpr ULONG kTv = 0x00030B01;       // card0-HDMI-A-1: ddc -> i2c-3, no device node
constexpr ULONG kPanel = 0x00040E01;    // card0-eDP-1: no ddc link
constexpr ULONG kEmptyDp = 0x00030A02;  // card0-DP-2, disconnected

// Time passes only when the driver sleeps (or a test bus says a transfer took long).
class FakeClock : public LinkClock {
 public:
  TimePoint Now() override { return now; }
  // Jumps straight to the given time, so no real time passes. A time before now would turn the
  // clock back and take away from slept, so callers must pass a later one.
  void SleepUntil(TimePoint when) override {
    slept += when - now;
    now = when;
  }
  // Starts at the epoch, which is why time_since_epoch() serves as the time since the start of the
  // clock.
  TimePoint now{};
  // The sum of the sleeps alone. Time a TestBus adds for a slow transfer moves now but not this,
  // so an unchanged value proves that the driver did not wait.
  std::chrono::nanoseconds slept{};
};

// An empty written marks a pure read, and the tests tell requests from reply reads by it. The time
// is taken before transfer_time is added, so it is the start of the transfer.
struct BusEvent {
  std::chrono::milliseconds at;  // since the clock's start
  std::uint8_t address;
  std::vector<BYTE> written;
  std::size_t read;
};

// A bus in front of a monitor that records every transaction and can spoil
// the replies a test names.
class TestBus : public I2cBus {
 public:
  // Clock, monitor and log are kept by reference and must outlive the bus. The monitor's values
  // and the log therefore survive when the driver drops a bus and opens another.
  TestBus(FakeClock& clock, kit::DdcMonitorState& monitor, std::vector<BusEvent>& log)
      : clock_(clock), peer_(monitor), log_(log) {}
  // Records first, then lets the time pass, then picks who answers. A spoiled transfer is reported
  // as a success (0) with the bad bytes in place and never reaches the peer, so the driver has to
  // find the fault in the bytes themselves.
  int Transfer(std::uint8_t address, std::span<const BYTE> write, std::span<BYTE> read) override {
    log_.push_back(
        {std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now.time_since_epoch()),
         address, std::vector<BYTE>(write.begin(), write.end()), read.size()});
    clock_.now += transfer_time;
    // The short circuit keeps the count right: reads goes up just for transfers that want bytes
    // while a spoil function is set, and the function gets the number before the increment, so the
    // first reply is number 0.
    if (spoil && !read.empty() && spoil(read, reads++)) return 0;
    return peer_.Transfer(address, write, read);
  }
  // Replaces a reply (true) given the bytes to fill and the read's number.
  std::function<bool(std::span<BYTE>, int)> spoil;
  std::chrono::milliseconds transfer_time{0};
  int reads = 0;

 private:
  FakeClock& clock_;
  DdcPeerBus peer_;
  std::vector<BusEvent>& log_;
};

// Hands each open to a function, so the fixture can decide at the time of the open whether to
// return a bus or a null pointer with an errno value in error.
class TestBuses : public I2cBuses {
 public:
  explicit TestBuses(
      std::function<std::unique_ptr<I2cBus>(const std::filesystem::path&, int&)> open)
      : open_(std::move(open)) {}
  std::unique_ptr<I2cBus> Open(const std::filesystem::path& device, int& error) override {
    return open_(device, error);
  }

 private:
  std::function<std::unique_ptr<I2cBus>(const std::filesystem::path&, int&)> open_;
};

class LinuxLinksTest : public ::testing::Test {
 protected:
  LinuxLinksTest() {
    // Set before the first driver is built, so lines logged during its construction are caught
    // too.
    SetStatusLogSink([this](std::string_view line) { log_.emplace_back(line); });
    root_ = home_.path() / "root";
    // Links are copied as links. Followed instead, the ddc entries would become plain copies and
    // the tests of where a link leads would have nothing to work on.
    std::filesystem::copy(
        std::filesystem::path(OVRA_LINUX_TREES_DIR) / "laptop", root_,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    // 35 characters, which is more than the 32 one capability reply can carry, so reading it takes
    // a second fragment of 3 and an empty one to end.
    monitor_.capabilities = "(prot(monitor)vcp(10 12 60(0F 11)))";
    // Brightness 0x10 stands at 75 here and at 60 in the tree's own peer, so the value read back
    // also shows which of the two answered.
    monitor_.features = {{0x10, {100, 75, 50}}, {0x12, {100, 40, 50}}};
    Restart();
  }
  // The sink writes into log_, which is declared after driver_ and so destroyed before it. Without
  // this reset, a line logged while the driver goes down would land in a dead vector.
  ~LinuxLinksTest() override { SetStatusLogSink(nullptr); }

  // A new driver on the same tree and home; with `seam` set, the I2C buses
  // open a TestBus before the test's monitor.
  void Restart(bool seam = false) {
    auto clock = std::make_unique<FakeClock>();
    // The plain pointer is taken before ownership moves into the options. Each restart brings a
    // new clock at zero with nothing slept.
    clock_ = clock.get();
    LinuxDriverOptions options;
    options.roots.root = root_;
    options.state_file = LinuxDriverStateFile(home_.path());
    options.links.clock = std::move(clock);
    if (seam) {
      options.links.buses =
          std::make_unique<TestBuses>([this](const std::filesystem::path& device, int& error) {
            // Noted before the error is considered, so a failed open counts as an attempt as well.
            opened_.push_back(device.filename().string());
            if (open_error_ != 0) {
              error = open_error_;
              return std::unique_ptr<I2cBus>();
            }
            auto bus = std::make_unique<TestBus>(*clock_, monitor_, transfers_);
            bus_ = bus.get();
            configure_(*bus);
            return std::unique_ptr<I2cBus>(std::move(bus));
          });
    }
    // The old driver goes first. Assignment alone would build the new one while the old still
    // lived, with two drivers on the same state file.
    driver_.reset();
    driver_ = std::make_unique<LinuxDriver>(std::move(options));
  }

  // The DP monitor's bus through the seam: the tree's own peer description is taken away.
  void UseTestBus(std::function<void(TestBus&)> configure = [](TestBus&) {}) {
    // Removing a file that is already gone is no error, so a test may call this once per table
    // row.
    std::filesystem::remove(root_ / "dev/i2c-4");
    configure_ = std::move(configure);
    Restart(true);
  }

  // The sub-address is filled in even for records flagged as not indexed; the flag tells the
  // driver whether to use it. The bytes are copied without a length check, so write must fit the
  // record's data array.
  I2CTransferRecord I2c(ULONG id, ULONG address, std::vector<BYTE> write, ULONG read,
                        bool indexed = true) {
    I2CTransferRecord r{};
    r.display_id = id;
    r.address = address;
    r.sub_address = ddc::kHostAddress;
    r.flags = indexed ? kI2CFlagsIndexed : kI2CFlagsNotIndexed;
    r.write_count = static_cast<ULONG>(write.size());
    r.read_count = read;
    std::copy(write.begin(), write.end(), r.data.bytes);
    return r;
  }

  // A DDC/CI request written to the monitor (the driver frames it), then its reply read.
  HRESULT Request(std::vector<BYTE> message, ULONG reply_size, std::vector<BYTE>* reply = nullptr,
                  ULONG id = kMonitor) {
    // Sends the request and the read as two records. A failed write, or a reply_size of 0 for
    // messages without an answer, ends after the first. reply_size counts the whole frame: 11 for
    // a feature reply, 38 for a capability reply (source, length, opcode, two offset bytes, 32 of
    // text, checksum).
    I2CTransferRecord w = I2c(id, ddc::kMonitorAddress, std::move(message), 0);
    if (const HRESULT hr = WriteRecord(*driver_, kI2COperation, w); FAILED(hr) || reply_size == 0) {
      last_error_ = w.header.driver_error_code;
      return hr;
    }
    I2CTransferRecord r = I2c(id, ddc::kMonitorAddress, {}, reply_size);
    const HRESULT hr = ReadRecord(*driver_, kI2COperation, r);
    last_error_ = r.header.driver_error_code;
    // Filled even when the read failed, so callers must look at the result before they trust the
    // bytes.
    if (reply) reply->assign(r.data.bytes, r.data.bytes + reply_size);
    return hr;
  }

  // The first byte is 0x80 plus the number of bytes after it: 0x82 for opcode and code, 0x83 with
  // a two-byte offset, 0x84 with a code and a two-byte value. Source byte and checksum are left to
  // the driver.
  static std::vector<BYTE> GetVcp(BYTE code) { return {0x82, ddc::kGetVcpFeature, code}; }
  static std::vector<BYTE> Capabilities(unsigned offset) {
    // High byte first, so offset 32 goes out as 0x00 0x20.
    return {0x83, ddc::kCapabilitiesRequest, static_cast<BYTE>(offset >> 8),
            static_cast<BYTE>(offset)};
  }
  static std::vector<BYTE> SetVcp(BYTE code, std::uint16_t value) {
    return {0x84, ddc::kSetVcpFeature, code, static_cast<BYTE>(value >> 8),
            static_cast<BYTE>(value)};
  }
  // The current value of a get VCP feature reply.
  static unsigned CurrentOf(const std::vector<BYTE>& reply) { return reply[8] << 8 | reply[9]; }

  // Counts lines that contain the text anywhere; the tests compare with 1 to show that a repeated
  // refusal is logged once.
  std::size_t LinesWith(std::string_view text) const {
    return static_cast<std::size_t>(std::count_if(
        log_.begin(), log_.end(), [&](const std::string& l) { return l.find(text) != l.npos; }));
  }

  TempDir home_;
  std::filesystem::path root_;
  // Declared before driver_, as is transfers_, so both are still there while the driver and the
  // buses that refer to them are destroyed.
  kit::DdcMonitorState monitor_;
  FakeClock* clock_ = nullptr;
  TestBus* bus_ = nullptr;
  std::function<void(TestBus&)> configure_ = [](TestBus&) {};
  // An errno value for the next opens through the seam; 0 lets them succeed.
  int open_error_ = 0;
  std::vector<std::string> opened_;
  std::vector<BusEvent> transfers_;
  std::unique_ptr<LinuxDriver> driver_;
  std::vector<std::string> log_;
  // Taken from the write record when the exchange ended there, otherwise from the read record.
  ULONG last_error_ = 0;
};

TEST_F(LinuxLinksTest, DdcCiExchangesKeepTheMonitorsPace) {
  UseTestBus();
  std::vector<BYTE> reply;
  ASSERT_EQ(Request(GetVcp(0x10), 11, &reply), S_OK);
  EXPECT_EQ(CurrentOf(reply), 75u);
  ASSERT_EQ(Request(Capabilities(0), 38, &reply), S_OK);
  EXPECT_EQ(reply[2], ddc::kCapabilitiesReply);
  ASSERT_EQ(Request(SetVcp(0x10, 20), 0), S_OK);
  // Read back from the monitor, which shows that the set request arrived although it has no reply
  // of its own.
  ASSERT_EQ(Request(GetVcp(0x10), 11, &reply), S_OK);
  EXPECT_EQ(CurrentOf(reply), 20u);

  // Every transaction goes to the monitor's 7-bit address; the driver frames
  // the message with the source byte and checksum.
  ASSERT_EQ(transfers_.size(), 7u);
  // The records carry the 8-bit form 0x6E; without its direction bit that is 0x6E >> 1 = 0x37.
  for (const BusEvent& t : transfers_) EXPECT_EQ(t.address, 0x37);
  EXPECT_EQ(transfers_[0].written,
            kit::FrameHostMessage(std::vector<BYTE>{ddc::kGetVcpFeature, 0x10}));
  // The reply waits after each request and the spacing between writes.
  const std::chrono::milliseconds expected[] = {0ms, 40ms, 50ms, 100ms, 100ms, 150ms, 190ms};
  // The first request goes out at 0 and is read at 40. The capability request waits until 50 and
  // is read 50 ms later, at 100. By then 50 ms have also passed since the last write, so the set
  // request leaves at once; the last request follows at 150 and is read at 190.
  for (std::size_t i = 0; i < transfers_.size(); ++i)
    EXPECT_EQ(transfers_[i].at, expected[i]) << "transfer " << i;
}

TEST_F(LinuxLinksTest, CapabilityRepliesAreKeptUntilAHotplug) {
  UseTestBus();
  // The whole string, fragment by fragment as the MCCS object reads it.
  const auto read_all = [&] {
    std::string text;
    for (unsigned offset = 0;;) {
      std::vector<BYTE> reply;
      EXPECT_EQ(Request(Capabilities(offset), 38, &reply), S_OK);
      // The length byte without its flag, less opcode and two offset bytes: a full fragment has 35
      // - 3 = 32. A length below 3 wraps round to a huge unsigned number, which the check for more
      // than 32 turns into an end of the loop.
      const std::size_t length = (reply[1] & 0x7F) - 3u;
      if (reply[2] != ddc::kCapabilitiesReply || length == 0 || length > 32) return text;
      text.append(reply.begin() + 5, reply.begin() + 5 + static_cast<std::ptrdiff_t>(length));
      offset += static_cast<unsigned>(length);
    }
  };
  const std::string first = monitor_.capabilities;
  EXPECT_EQ(read_all(), first);
  const std::size_t transfers = transfers_.size();
  // 35 characters come as fragments of 32, 3 and 0, each a write and a read.
  EXPECT_EQ(transfers, 6u) << "three requests and their replies";
  const auto slept = clock_->slept;

  // Again: from the kept replies, with no transfer and no wait.
  EXPECT_EQ(read_all(), first);
  EXPECT_EQ(transfers_.size(), transfers);
  EXPECT_EQ(clock_->slept, slept);
  // Other messages still go to the monitor.
  std::vector<BYTE> reply;
  ASSERT_EQ(Request(GetVcp(0x10), 11, &reply), S_OK);
  EXPECT_EQ(CurrentOf(reply), 75u);
  EXPECT_EQ(transfers_.size(), transfers + 2);

  // Another monitor on the connector is asked once its connector reports the hot-plug.
  monitor_.capabilities = "(prot(monitor)vcp(10))";
  // The monitor already has its new string, yet the old one must come back: nothing has told the
  // driver to drop what it kept.
  EXPECT_EQ(read_all(), first);
  driver_->Hotplugged();
  EXPECT_EQ(read_all(), monitor_.capabilities);
  // The new string has 22 characters, so one fragment and the empty one make 4 transfers; the
  // other 2 belong to the feature request above.
  EXPECT_EQ(transfers_.size(), transfers + 2 + 4);
}

TEST_F(LinuxLinksTest, BadRepliesAreAskedForAgainABoundedNumberOfTimes) {
  enum Spoil { kChecksum, kNull };
  struct Row {
    const char* name;
    Spoil spoil;
    // 5 is more than the replies the driver will read for one request, so those rows never see a
    // good one.
    int spoiled;  // the first replies spoiled
    HRESULT result;
    ULONG driver_error;
    std::size_t writes;
  } rows[] = {
      {"one bad checksum", kChecksum, 1, S_OK, 0, 2},
      {"two null messages", kNull, 2, S_OK, 0, 3},
      {"only bad checksums", kChecksum, 5, E_FAIL, kI2CErrorBadReply, 3},
      {"only null messages: the monitor's answer", kNull, 5, S_OK, 0, 3},
  };
  for (const Row& row : rows) {
    transfers_.clear();
    // Builds a new driver and bus for the row, so the read number starts at 0 again. transfers_
    // belongs to the fixture and has to be cleared by hand.
    UseTestBus([&](TestBus& bus) {
      bus.spoil = [&row](std::span<BYTE> out, int read) {
        if (read >= row.spoiled) return false;
        // A null message, or a feature reply whose checksum byte is wrong.
        const std::vector<BYTE> null_message = {ddc::kMonitorAddress, ddc::kLengthFlag, 0xBE};
        // A well-formed reply with the value 75 (0x4B) but for its last byte. XOR over 0x50 and
        // the bytes before it gives 0x8B, not 0x00, so the checksum alone gives it away.
        const std::vector<BYTE> corrupt = {0x6E, 0x88, 0x02, 0x00, 0x10, 0x00,
                                           0x00, 0x64, 0x00, 0x4B, 0x00};
        const std::vector<BYTE>& reply = row.spoil == kNull ? null_message : corrupt;
        // Bytes behind a short message read as 0xFF, so the 3-byte null message must be recognised
        // without help from what follows it.
        std::fill(out.begin(), out.end(), 0xFF);
        std::copy(reply.begin(), reply.end(), out.begin());
        return true;
      };
    });
    std::vector<BYTE> reply;
    EXPECT_EQ(Request(GetVcp(0x10), 11, &reply), row.result) << row.name;
    EXPECT_EQ(last_error_, row.driver_error) << row.name;
    const auto writes = std::count_if(transfers_.begin(), transfers_.end(),
                                      [](const BusEvent& t) { return !t.written.empty(); });
    EXPECT_EQ(static_cast<std::size_t>(writes), row.writes) << row.name;
    // Every request written again had its spacing and its reply wait.
    for (std::size_t i = 1; i < transfers_.size(); ++i) {
      // Steps back to the latest write: one place when the transfer before was a write, two when
      // it was a reply read. This relies on no two reads following each other, and the first
      // transfer being a write keeps the index from going below 0.
      const auto since_write =
          transfers_[i].at - transfers_[i - 1 - (transfers_[i - 1].written.empty() ? 1 : 0)].at;
      EXPECT_GE(since_write, transfers_[i].written.empty() ? 40ms : 50ms)
          << row.name << " transfer " << i;
    }
    // Where each reply was spoiled the call may still succeed, with the null message as its
    // answer, and then there is no value to compare.
    if (row.result == S_OK && row.spoiled < kReplyAttempts) {
      EXPECT_EQ(CurrentOf(reply), 75u) << row.name;
    }
  }
}

TEST_F(LinuxLinksTest, ATransferNeverRunsPastItsBudget) {
  UseTestBus([](TestBus& bus) {
    // Each transfer costs 400 ms and returns zeros that cannot pass as a reply, so time runs out
    // before the attempts do. That is why a timeout is expected below and not a bad reply.
    bus.transfer_time = 400ms;
    bus.spoil = [](std::span<BYTE> out, int) {
      std::fill(out.begin(), out.end(), 0x00);
      return true;
    };
  });
  ASSERT_EQ(Request(GetVcp(0x10), 0), S_OK);
  // Taken after the request was written, so the budget is measured for the read call alone,
  // including any requests it writes again.
  const auto start = clock_->now;
  I2CTransferRecord r = I2c(kMonitor, ddc::kMonitorAddress, {}, 11);
  EXPECT_EQ(ReadRecord(*driver_, kI2COperation, r), E_FAIL);
  EXPECT_EQ(r.header.driver_error_code, kAuxErrorTimeout);
  // The last transfer may start just before the deadline.
  EXPECT_LE(clock_->now - start, kTransferBudget + 400ms);
}

TEST_F(LinuxLinksTest, OtherDevicesGetTheirBytesAsAddressed) {
  UseTestBus();
  struct Row {
    const char* name;
    I2CTransferRecord record;
    // Chosen apart from the record's own counts, so a row can send a record whose counts
    // contradict the direction of the call.
    bool write;
    HRESULT result;
    ULONG driver_error;
    std::vector<BYTE> wire;  // what the bus got, when it got anything
  } rows[] = {
      {"an indexed read writes the index first",
       I2c(kMonitor, 0xA0, {}, 8),
       false,
       E_FAIL,
       kI2CErrorNoAcknowledge,
       {0x51}},
      {"a DDC/CI message without index goes as given",
       I2c(kMonitor, 0x6E, kit::FrameHostMessage(std::vector<BYTE>{1, 0x10}), 0, false), true, S_OK,
       0, kit::FrameHostMessage(std::vector<BYTE>{1, 0x10})},
      {"the EDID's word address may be set",
       I2c(kMonitor, 0xA0, {0x00}, 0, false),
       true,
       E_FAIL,
       kI2CErrorNoAcknowledge,
       {0x00}},
      {"an odd (read) address",
       I2c(kMonitor, 0x6F, {}, 4),
       false,
       E_FAIL,
       kDriverErrorInvalidParameter,
       {}},
      {"an address beyond 8 bits",
       I2c(kMonitor, 0x16E, {}, 4),
       false,
       E_FAIL,
       kDriverErrorInvalidParameter,
       {}},
      {"a read that writes",
       I2c(kMonitor, 0x6E, {1}, 4),
       false,
       E_FAIL,
       kDriverErrorInvalidParameter,
       {}},
      {"a write that reads",
       I2c(kMonitor, 0x6E, {1}, 4),
       true,
       E_FAIL,
       kDriverErrorInvalidParameter,
       {}},
      {"nothing to move",
       I2c(kMonitor, 0x6E, {}, 0, false),
       false,
       E_FAIL,
       kDriverErrorInvalidParameter,
       {}},
      {"a DDC/CI message without bytes",
       I2c(kMonitor, 0x6E, {}, 0),
       true,
       E_FAIL,
       kDriverErrorInvalidParameter,
       {}},
      {"a display that is not connected",
       I2c(kEmptyDp, 0x6E, {}, 4),
       false,
       E_FAIL,
       kDriverErrorInvalidDisplay,
       {}},
      {"the EDID memory is not written",
       I2c(kMonitor, 0xA0, {0x10, 0x20}, 0, false),
       true,
       E_NOTIMPL,
       kDriverErrorNotSupported,
       {}},
  };
  // Not const, because the driver writes its error code into the record's header.
  for (Row& row : rows) {
    transfers_.clear();
    I2CTransferRecord& r = row.record;
    const HRESULT hr = row.write ? WriteRecord(*driver_, kI2COperation, r)
                                 : ReadRecord(*driver_, kI2COperation, r);
    EXPECT_EQ(hr, row.result) << row.name;
    EXPECT_EQ(r.header.driver_error_code, row.driver_error) << row.name;
    // Refused records must not touch the bus at all, and a missing acknowledge must not be tried
    // again, so there is one transfer or none. The assertion also guards the access to the first
    // element below.
    ASSERT_EQ(transfers_.size(), row.wire.empty() ? 0u : 1u) << row.name;
    if (!row.wire.empty()) {
      EXPECT_EQ(transfers_[0].written, row.wire) << row.name;
    }
  }
  I2CTransferRecord selector = I2c(kMonitor, 0x6E, {}, 4);
  selector.bus_selector = 2;
  EXPECT_EQ(ReadRecord(*driver_, kI2COperation, selector), E_FAIL);
  EXPECT_EQ(selector.header.driver_error_code, kDriverErrorInvalidParameter);
}

TEST_F(LinuxLinksTest, BusesThatCannotBeReachedAreNotSupportedWithTheFix) {
  struct Row {
    const char* name;
    ULONG id;
    int open_error;  // what opening the bus through the seam fails with
    const char* reason;
  } rows[] = {
      {"no permission", kMonitor, EACCES,
       "I2C: cannot open "
       "%ROOT%/dev/i2c-4: Permission denied; add the user to the \"i2c\" group"},
      {"no i2c-dev", kMonitor, ENOENT, "load the I2C device interface (sudo modprobe i2c-dev)"},
      {"no ddc link", kPanel, 0, "I2C: card0-eDP-1 has no DDC bus (the kernel lists no ddc link)"},
  };
  for (const Row& row : rows) {
    open_error_ = row.open_error;
    // The new driver has logged nothing yet, so each row can expect its own line.
    UseTestBus();
    std::string reason = row.reason;
    // The root is a temporary folder known only at run time, so its path is put in place of the
    // six characters of the marker.
    if (auto at = reason.find("%ROOT%"); at != reason.npos) reason.replace(at, 6, root_.string());
    // The second call must be refused just like the first but add no second line.
    for (int call = 0; call < 2; ++call) {
      I2CTransferRecord r = I2c(row.id, 0x6E, {}, 4);
      EXPECT_EQ(ReadRecord(*driver_, kI2COperation, r), E_NOTIMPL) << row.name;
      EXPECT_EQ(r.header.status, 1) << row.name;
      EXPECT_EQ(r.header.driver_error_code, kDriverErrorNotSupported) << row.name;
    }
    EXPECT_EQ(LinesWith(reason), 1u) << row.name << "\n" << testing::PrintToString(log_);
  }
  // A ddc link that leads out of the tree is not followed.
  std::filesystem::remove(root_ / "sys/class/drm/card0-HDMI-A-1/ddc");
  std::filesystem::create_symlink("/sys/bus/i2c/devices/i2c-0",
                                  root_ / "sys/class/drm/card0-HDMI-A-1/ddc");
  // The last row left open_error_ at 0, so an open would succeed here and show up in this list. An
  // empty list proves that the driver stopped at the link.
  opened_.clear();
  I2CTransferRecord r = I2c(kTv, 0x6E, {}, 4);
  EXPECT_EQ(ReadRecord(*driver_, kI2COperation, r), E_NOTIMPL);
  EXPECT_TRUE(opened_.empty()) << testing::PrintToString(opened_);
  EXPECT_EQ(LinesWith("card0-HDMI-A-1/ddc leads out of " + root_.string()), 1u)
      << testing::PrintToString(log_);
}

TEST_F(LinuxLinksTest, TheDeviceBusesOpenOnlyI2cAdapters) {
  int error = 0;
  // In the tree this name is a regular file with a description of a peer, so it exists but is no
  // I2C adapter; i2c-3 below does not exist at all. The two errors keep these cases apart.
  EXPECT_EQ(MakeDeviceI2cBuses()->Open(root_ / "dev/i2c-4", error), nullptr);
  EXPECT_EQ(error, ENOTTY);
  EXPECT_EQ(MakeDeviceI2cBuses()->Open(root_ / "dev/i2c-3", error), nullptr);
  EXPECT_EQ(error, ENOENT);
  // Without a seam the HDMI bus is the missing device node itself.
  I2CTransferRecord r = I2c(kTv, 0x6E, {}, 4);
  EXPECT_EQ(ReadRecord(*driver_, kI2COperation, r), E_NOTIMPL);
  EXPECT_EQ(LinesWith("I2C: cannot open " + (root_ / "dev/i2c-3").string() +
                      ": No such file or directory"),
            1u)
      << testing::PrintToString(log_);
}

TEST_F(LinuxLinksTest, TheTreesPeerServesItsCapabilityFileAndKeepsItsValues) {
  const std::string capabilities =
      ReadFile(std::filesystem::path(OVRA_MCCS_CORPUS_DIR) / "002.txt");
  std::vector<BYTE> reply;
  ASSERT_EQ(Request(Capabilities(32), 38, &reply), S_OK);
  // The text starts behind five bytes of header, so bytes 5 to 36 of the reply are characters 32
  // to 63 of the file.
  EXPECT_EQ(std::string(reply.begin() + 5, reply.begin() + 37), capabilities.substr(32, 32));
  ASSERT_EQ(Request(GetVcp(0x10), 11, &reply), S_OK);
  EXPECT_EQ(CurrentOf(reply), 60u);
  ASSERT_EQ(Request(SetVcp(0x10, 33), 0), S_OK);
  // Same home, so the same state file: 33 can only come from there, as the tree's own value is 60.
  Restart();
  ASSERT_EQ(Request(GetVcp(0x10), 11, &reply), S_OK);
  EXPECT_EQ(CurrentOf(reply), 33u);
  // The real pace, also with the peer.
  EXPECT_GE(clock_->slept, 40ms);

  // A description whose capability file lies outside the tree is refused.
  WriteFile(root_ / "dev/i2c-4", R"({"capabilitiesFile": "../../outside.txt"})");
  // The path is taken from the dev folder, so two steps up lead to the home folder beside the
  // root. The file is really there, which makes its place the reason for the refusal, not its
  // absence.
  WriteFile(home_.path() / "outside.txt", "(vcp(10))");
  Restart();
  EXPECT_EQ(Request(GetVcp(0x10), 11), E_NOTIMPL);
  EXPECT_EQ(LinesWith("the capability file \"../../outside.txt\" is outside"), 1u)
      << testing::PrintToString(log_);
}

TEST_F(LinuxLinksTest, DpcdTransfersGoToTheAuxDevice) {
  const std::filesystem::path dpcd = root_ / "dev/drm_dp_aux0";
  const std::string before = ReadFile(dpcd);
  AuxTransferRecord read{};
  read.display_id = kMonitor;
  read.operation = kAuxNativeRead;
  read.size = 16;
  ASSERT_EQ(ReadRecord(*driver_, kAuxOperation, read), S_OK);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.data.bytes), 16), before.substr(0, 16));

  AuxTransferRecord write{};
  write.display_id = kMonitor;
  write.operation = kAuxNativeWrite;
  write.address = 0x100;
  write.size = 2;
  write.data.bytes[0] = 0x0A;
  write.data.bytes[1] = 0x82;
  ASSERT_EQ(WriteRecord(*driver_, kAuxOperation, write), S_OK);
  EXPECT_EQ(ReadFile(dpcd).substr(0x100, 2), "\x0A\x82");

  // The first row ends one byte too far: 17 bytes from 0xFFFF0 reach 0x100000, and 20-bit
  // addresses stop at 0xFFFFF. Malformed records give an invalid parameter, while a well-formed
  // request that no sink answers gives a timeout.
  struct Row {
    const char* name;
    ULONG id, operation, address, size;
    bool write;
    HRESULT result;
    ULONG driver_error;
  } rows[] = {
      {"past the address space", kMonitor, kAuxNativeRead, 0xFFFF0, 17, false, E_FAIL,
       kDriverErrorInvalidParameter},
      {"more than the record holds", kMonitor, kAuxNativeRead, 0, 137, false, E_FAIL,
       kDriverErrorInvalidParameter},
      {"a read type to write", kMonitor, kAuxNativeRead, 0, 1, true, E_FAIL,
       kDriverErrorInvalidParameter},
      {"past the sink's registers", kMonitor, kAuxNativeRead, 0x2F8, 16, false, E_FAIL,
       kAuxErrorTimeout},
      {"HDMI has no AUX", kTv, kAuxNativeRead, 0, 1, false, E_FAIL, kAuxErrorTimeout},
      {"status requests", kMonitor, kAuxI2CWriteStatusRequest, 0x6E, 1, true, E_NOTIMPL,
       kDriverErrorNotSupported},
      {"not connected", kEmptyDp, kAuxNativeRead, 0, 1, false, E_FAIL, kDriverErrorInvalidDisplay},
  };
  for (const Row& row : rows) {
    AuxTransferRecord r{};
    r.display_id = row.id;
    r.operation = row.operation;
    r.address = row.address;
    r.size = row.size;
    EXPECT_EQ(row.write ? WriteRecord(*driver_, kAuxOperation, r)
                        : ReadRecord(*driver_, kAuxOperation, r),
              row.result)
        << row.name;
    EXPECT_EQ(r.header.driver_error_code, row.driver_error) << row.name;
  }

  // A DisplayPort connector without the device: the kernel's choice, said once.
  std::filesystem::remove_all(root_ / "sys/class/drm/card0-DP-1/drm_dp_aux0");
  for (int call = 0; call < 2; ++call)
    EXPECT_EQ(ReadRecord(*driver_, kAuxOperation, read), E_NOTIMPL);
  EXPECT_EQ(LinesWith("AUX: card0-DP-1 lists no drm_dp_aux channel"), 1u)
      << testing::PrintToString(log_);
}

TEST_F(LinuxLinksTest, I2cOverAuxReachesTheMonitorOnTheDdcBus) {
  AuxTransferRecord write{};
  write.display_id = kMonitor;
  write.operation = kAuxI2CWriteMot;
  // Here the message is framed in full before it is sent, source byte and checksum included,
  // unlike the indexed I2C records, which the driver frames.
  write.address = ddc::kMonitorAddress;
  const std::vector<BYTE> message =
      kit::FrameHostMessage(std::vector<BYTE>{ddc::kGetVcpFeature, 0x12});
  write.size = static_cast<ULONG>(message.size());
  std::copy(message.begin(), message.end(), write.data.bytes);
  ASSERT_EQ(WriteRecord(*driver_, kAuxOperation, write), S_OK);
  AuxTransferRecord read{};
  read.display_id = kMonitor;
  read.operation = kAuxI2CRead;
  read.address = ddc::kMonitorAddress;
  read.size = 11;
  ASSERT_EQ(ReadRecord(*driver_, kAuxOperation, read), S_OK);
  EXPECT_EQ(read.data.bytes[0], ddc::kMonitorAddress);
  // No test bus is in use, so the value comes from the tree's own peer: 70, where monitor_ would
  // have said 40.
  EXPECT_EQ(read.data.bytes[8] << 8 | read.data.bytes[9], 70);
}

}  // namespace
}  // namespace ovra::linux_driver
