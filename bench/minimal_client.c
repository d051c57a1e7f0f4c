/* The floor of a short-lived client: connects to the server's socket, answers
 * its Hello, sends one CreateInstance frame (given in hexadecimal, encoded by
 * the benchmark with the real encoders), reads the reply and exits; 0 when the
 * reply is a success.   minimal_client SOCKET_PATH CREATE_FRAME_HEX */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

static int ReadExactly(int fd, unsigned char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = read(fd, data + done, size - done);
    if (got <= 0) return 0;
    done += (size_t)got;
  }
  return 1;
}

static uint32_t U32At(const unsigned char* bytes) {
  return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 |
         (uint32_t)bytes[3] << 24;
}

static void PutU32(unsigned char* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = (unsigned char)(value >> (8 * i));
}

/* One frame into header and payload; the payload's length, or -1. */
static long ReadFrame(int fd, unsigned char* header, unsigned char* payload, size_t capacity) {
  if (!ReadExactly(fd, header, 10)) return -1;
  uint32_t length = U32At(header);
  if (length > capacity || !ReadExactly(fd, payload, length)) return -1;
  return (long)length;
}

static int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  unsigned char create[256];
  size_t create_size = strlen(argv[2]) / 2;
  if (create_size > sizeof create || strlen(argv[2]) % 2) return 2;
  for (size_t i = 0; i < create_size; ++i) {
    int high = HexValue(argv[2][2 * i]), low = HexValue(argv[2][2 * i + 1]);
    if (high < 0 || low < 0) return 2;
    create[i] = (unsigned char)(high << 4 | low);
  }
  struct sockaddr_un address;
  memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (strlen(argv[1]) >= sizeof address.sun_path) return 2;
  strcpy(address.sun_path, argv[1]);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0 || connect(fd, (struct sockaddr*)&address, sizeof address) != 0) return 1;

  unsigned char header[10];
  unsigned char payload[4096];
  /* The server speaks first; the client answers with its own Hello:
   * magic "OVRA", version 1, its process id. */
  if (ReadFrame(fd, header, payload, sizeof payload) < 0 || header[4] != 0x01 || header[5] != 0)
    return 1;
  unsigned char hello[20] = {10, 0, 0, 0, 0x01, 0x00, 1, 0, 0, 0, 'O', 'V', 'R', 'A', 1, 0};
  PutU32(hello + 16, (uint32_t)getpid());
  if (write(fd, hello, sizeof hello) != (ssize_t)sizeof hello) return 1;
  long length = ReadFrame(fd, header, payload, sizeof payload);
  if (length < 4 || U32At(payload) != 0) return 1;

  if (write(fd, create, create_size) != (ssize_t)create_size) return 1;
  length = ReadFrame(fd, header, payload, sizeof payload);
  if (length < 4 || !(header[5] & 0x80) || U32At(payload) != 0) return 1;
  close(fd);
  return 0;
}
