/* The cold-activation baseline: binds a Unix socket, answers one request
 * frame (10-byte header with the payload length first) with a reply of
 * REPLY_BYTES bytes, and exits. With READY_FD it writes one byte there once
 * it listens, as the server tells the activation it started.
 *   trivial_server SOCKET_PATH REPLY_BYTES [READY_FD] */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

/* Serves one client on a Unix stream socket and exits, with code 2 for bad arguments and 1 for a
   failed socket call or request. main reads header and payload through ReadExactly, then sends a
   zero-filled reply that carries over parts of the request header. ReadExactly loops because a
   stream read may return fewer bytes than asked; it gives 0 on an error or early end of stream. */
static int ReadExactly(int fd, unsigned char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = read(fd, data + done, size - done);
    if (got <= 0) return 0;
    done += (size_t)got;
  }
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  size_t reply_size = (size_t)strtoul(argv[2], NULL, 10);
  if (reply_size < 10 || reply_size > 4096) return 2;
  struct sockaddr_un address;
  memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (strlen(argv[1]) >= sizeof address.sun_path) return 2;
  strcpy(address.sun_path, argv[1]);

  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  if (listener < 0) return 1;
  unlink(argv[1]);
  if (bind(listener, (struct sockaddr*)&address, sizeof address) != 0) return 1;
  if (listen(listener, 8) != 0) return 1;
  if (argc == 4) {
    int ready = atoi(argv[3]);
    if (write(ready, "", 1) != 1) return 1;
    close(ready);
  }
  int client = accept(listener, NULL, NULL);
  if (client < 0) return 1;

  unsigned char header[10];
  unsigned char payload[4096];
  if (!ReadExactly(client, header, sizeof header)) return 1;
  uint32_t length = (uint32_t)header[0] | (uint32_t)header[1] << 8 | (uint32_t)header[2] << 16 |
                    (uint32_t)header[3] << 24;
  if (length > sizeof payload || !ReadExactly(client, payload, length)) return 1;

  unsigned char reply[4096];
  memset(reply, 0, reply_size);
  uint32_t reply_payload = (uint32_t)(reply_size - 10);
  reply[0] = (unsigned char)reply_payload;
  reply[1] = (unsigned char)(reply_payload >> 8);
  reply[4] = header[4];
  reply[5] = (unsigned char)(header[5] | 0x80);
  memcpy(reply + 6, header + 6, 4);
  if (write(client, reply, reply_size) != (ssize_t)reply_size) return 1;
  close(client);
  unlink(argv[1]);
  return 0;
}
