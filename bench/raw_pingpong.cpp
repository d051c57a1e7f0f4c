// The raw Unix-socket ping-pong: the floor a remote call is compared with.
#include "raw_pingpong.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "bench_support.h"
#include "com/variant.h"
#include "rpc/messages.h"
#include "rpc/wire_format.h"

namespace ovra::bench {

namespace {

// A stream socket may hand over a frame in pieces, so the read goes on at the advancing offset
// until size bytes are in. End of stream, even in mid-frame, gives false; a read broken off by a
// signal is tried again.
bool ReadExactly(int fd, unsigned char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, data + done, size - done);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

// Serves both modes: on a non-blocking socket a full send buffer gives EAGAIN, and the loop then
// sleeps in poll until there is room and sends what is left.
bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t sent = ::write(fd, data + done, size - done);
    if (sent > 0) {
      done += static_cast<std::size_t>(sent);
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd entry{fd, POLLOUT, 0};
      ::poll(&entry, 1, -1);
    } else if (sent < 0 && errno != EINTR) {
      return false;
    }
  }
  return true;
}

}  // namespace

CallFrameSizes PropertyGetFrameSizes() {
  rpc::InvokeRequest request;
  request.ref = 1;
  request.dispid = 1;
  request.flags = DISPATCH_PROPERTYGET;
  rpc::InvokeReply reply;
  reply.result = Variant::FromULong(0x1000);
  std::vector<std::uint8_t> request_bytes;
  std::vector<std::uint8_t> reply_bytes;
  rpc::EncodeMessage(request, nullptr, &request_bytes);
  rpc::EncodeMessage(reply, nullptr, &reply_bytes);
  // Only the lengths are kept; the encoded bytes are dropped.
  return {request_bytes.size() + rpc::kFrameHeaderSize, reply_bytes.size() + rpc::kFrameHeaderSize};
}

// Each failure returns with fd_ still -1, which is what ok() tests. The fill bytes are never
// checked; only the sizes matter.
RawPingPong::RawPingPong(CallFrameSizes sizes, PingPongMode mode)
    : sizes_(sizes), mode_(mode), request_(sizes.request, 0x5A), reply_(sizes.reply, 0xA5) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pair[0]);
    ::close(pair[1]);
    return;
  }
  if (pid == 0) {
    ::close(pair[0]);
    // The child works on its own copy of this object, and _exit ends it without running the
    // parent's destructors or flushing its copied stdio buffers.
    Echo(pair[1]);
    ::_exit(0);
  }
  ::close(pair[1]);
  fd_ = pair[0];
  partner_ = pid;
  // Each end of the pair has its own file status flags, so Echo sets O_NONBLOCK for the partner's
  // end itself.
  if (mode_ == PingPongMode::kPollDriven) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

// The partner: read a request, answer it, until the other end closes.
void RawPingPong::Echo(int fd) {
  std::vector<unsigned char> in(sizes_.request);
  if (mode_ == PingPongMode::kBlocking) {
    while (ReadExactly(fd, in.data(), in.size()) && WriteAll(fd, reply_.data(), reply_.size())) {
    }
    return;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::vector<unsigned char> chunk(65536);
  std::size_t buffered = 0;
  // -1 waits for a request; 0 is set after each batch of work, for one look without waiting.
  int timeout = -1;
  for (;;) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, timeout) == 0) {
      timeout = -1;  // the loop's look before it waits, found nothing
      continue;
    }
    // Reading until EAGAIN costs one extra recv per wake-up, which is part of the pattern being
    // timed.
    for (;;) {
      const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), 0);
      if (got == 0) return;
      if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        if (errno != EINTR) return;
        continue;
      }
      buffered += static_cast<std::size_t>(got);
    }
    // Only the byte count matters: with requests of 100 bytes, 250 buffered bytes give two replies
    // and leave 50 for the next pass.
    while (buffered >= sizes_.request) {
      buffered -= sizes_.request;
      // A short or refused send ends the partner; MSG_NOSIGNAL turns a closed peer into an error
      // instead of SIGPIPE.
      if (::send(fd, reply_.data(), reply_.size(), MSG_DONTWAIT | MSG_NOSIGNAL) !=
          static_cast<ssize_t>(reply_.size()))
        return;
    }
    timeout = 0;
  }
}

// In poll-driven mode a recv is tried before the first poll, so a reply that is already there
// costs no wait.
bool RawPingPong::ReadReply() {
  if (mode_ == PingPongMode::kBlocking) return ReadExactly(fd_, reply_.data(), reply_.size());
  std::size_t done = 0;
  while (done < reply_.size()) {
    const ssize_t got = ::recv(fd_, reply_.data() + done, reply_.size() - done, 0);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
      continue;
    }
    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
    pollfd entry{fd_, POLLIN, 0};
    ::poll(&entry, 1, -1);
  }
  return true;
}

RawPingPong::~RawPingPong() {
  // The close must come first: the partner leaves its loop on end of stream, and waitpid would
  // otherwise block for good.
  if (fd_ >= 0) ::close(fd_);
  if (partner_ > 0) ::waitpid(partner_, nullptr, 0);
}

bool RawPingPong::RoundTrip() {
  return WriteAll(fd_, request_.data(), request_.size()) && ReadReply();
}

// On failure the samples taken so far stay in the vector.
bool RawPingPong::Measure(std::size_t count, std::vector<double>* samples) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto start = Clock::now();
    if (!RoundTrip()) return false;
    samples->push_back(NanosecondsBetween(start, Clock::now()));
  }
  return true;
}

// The count must be above zero, since the elapsed time is divided by it.
double RawPingPong::MeanOfRun(std::size_t count) {
  const auto start = Clock::now();
  for (std::size_t i = 0; i < count; ++i)
    if (!RoundTrip()) return -1;
  return NanosecondsBetween(start, Clock::now()) / static_cast<double>(count);
}

}  // namespace ovra::bench
