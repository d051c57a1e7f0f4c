// The baseline of the remote call benchmark: a Unix stream socket ping-pong
// between two processes with frames of the sizes a property get request and
// its reply have on the wire, with nothing but blocking reads and writes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <vector>

namespace ovra::bench {

// Wire sizes (header included) of one remote property get that returns a
// VT_UI4, taken from the real message encoders.
struct CallFrameSizes {
  std::size_t request = 0;
  std::size_t reply = 0;
};
CallFrameSizes PropertyGetFrameSizes();

// kBlocking: blocking read and write on both sides, the floor.
// kPollDriven: the syscall pattern of the client library and the server loop
// (non-blocking socket; the client sends, tries a read, polls, reads; the echo
// side waits in poll, reads until EAGAIN, writes, polls once more without
// waiting), to tell the cost of that pattern from the cost of the server's work.
enum class PingPongMode { kBlocking, kPollDriven };

class RawPingPong {
 public:
  // Starts the echo process (forked, so it shares this process's CPU
  // affinity). Call before this process has threads.
  explicit RawPingPong(CallFrameSizes sizes, PingPongMode mode = PingPongMode::kBlocking);
  ~RawPingPong();
  RawPingPong(const RawPingPong&) = delete;
  RawPingPong& operator=(const RawPingPong&) = delete;

  bool ok() const { return fd_ >= 0; }
  pid_t partner() const { return partner_; }
  // One round trip: a request out, a reply back. False when the partner is gone.
  bool RoundTrip();
  // Times `count` round trips, one sample (ns) each, appended to samples.
  bool Measure(std::size_t count, std::vector<double>* samples);
  // Times `count` round trips as one run, no clock read between them: the
  // mean (ns) per round trip, or -1 when the partner is gone. The measure to
  // set beside a cost that is itself the mean of a timed run.
  double MeanOfRun(std::size_t count);

 private:
  bool ReadReply();
  void Echo(int fd);

  CallFrameSizes sizes_;
  PingPongMode mode_;
  std::vector<unsigned char> request_;
  std::vector<unsigned char> reply_;
  int fd_ = -1;
  pid_t partner_ = 0;
};

}  // namespace ovra::bench
