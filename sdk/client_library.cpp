// libovra-client.so: the library's code is that of the static libraries it
// takes whole (sdk/CMakeLists.txt); this file only names what it is.
extern "C" const char* ovra_client_version() { return OVRA_VERSION; }
