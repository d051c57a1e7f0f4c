// What whole-tree reads through ovractl cost in frames and time, each against
// its floor, in one run:
// - the full mode list of the built-in TV (every field of its 14 modes):
//   frames and round trips through a counting relay, and its time beside one
//   remote property get;
// - `ovractl displays` on machines of 3 and of 35 displays: frames through the
//   relay, and the driver's EDID reads from the simulated driver's call journal;
// - `ovractl Zendor` with the server running, spawn to exit, against a minimal
//   C client that connects, answers the handshake and makes one CreateInstance.
//
//   ovractl_frames_bench [--quick] [--count ROUNDS]
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/classes.h"
#include "bench_support.h"
#include "com/class_registry.h"
#include "driver_abi/operations.h"
#include "frame_relay.h"
#include "rpc/local_server_endpoint.h"
#include "rpc/messages.h"

// Child programs are timed whole, from spawn to exit, and the same commands are run again through
// a counting relay that they find by their environment. Run first measures the built-in machine,
// interleaving the timed programs with remote gets made from this process, and counts frames only
// afterwards. It then ends the server and repeats the displays command on two generated machines,
// with the journal read from an offset. The order matters: a running process keeps the environment
// it started with, so each machine needs a new server and a rebuilt Environments.
extern char** environ;

namespace ovra::bench {
namespace {

// ModeListCommand reads l[0] to l[13] from this count, so it has to match the list the server
// returns; a smaller number would leave modes unread and make the frame count look better.
constexpr int kModes = 14;  // the built-in TV's (0x30200) supported modes
constexpr int kFewDisplays = 3;
constexpr int kManyDisplays = 35;  // the most a machine profile may list

// Every field of every mode, one statement each, as a script reads them.
std::vector<std::string> ModeListCommand() {
  // All statements go to one process as separate arguments, so l, m and b carry over from one to
  // the next. The list is fetched once, then each mode takes 9 statements: 1 + 14 * 9 = 127, plus
  // the executable at index 0.
  std::vector<std::string> command = {OVRA_CTL_EXECUTABLE,
                                      "l = Display.ModeList.GetSupportedModesFor(0x30200)"};
  for (int i = 0; i < kModes; ++i) {
    command.push_back("m = l[" + std::to_string(i) + "]");
    command.push_back("b = m.BasicModeDetails");
    for (const char* field :
         {"ResolutionSourceX", "ResolutionSourceY", "ColorBPP", "RefreshRate", "IsInterlaced"})
      command.push_back(std::string("b.") + field);
    command.push_back("m.SupportedRotations");
    command.push_back("m.SupportedScalings");
  }
  return command;
}

// A machine of `displays` DisplayPort monitors, each with a generated EDID.
std::string WriteProfile(const std::string& directory, int displays) {
  // The display count is in the name, so the profiles of the two machines do not overwrite each
  // other.
  const std::string path = directory + "/machine-" + std::to_string(displays) + ".json";
  std::ofstream out(path);
  out << "{\"displays\": [";
  for (int i = 0; i < displays; ++i) {
    out << (i ? ", " : "") << "{\"connector\": \"displayport\", \"edid\": {\"name\": \"Monitor "
        << i << "\", \"serial\": \"SN" << i
        << "\"}, \"preferredMode\": {\"width\": 1920, \"height\": 1080, "
        << "\"refreshRate\": 60}}";
  }
  out << "]}\n";
  // An empty path tells Run that the stream has failed.
  return out ? path : std::string();
}

// The driver calls of `operation` in the journal's lines after `offset` bytes.
int JournalCalls(const std::string& path, std::streamoff offset, ULONG operation) {
  // Starting at the offset leaves out the calls journaled before the measured command. If the file
  // cannot be opened, the loop does not run and the result is 0.
  std::ifstream in(path);
  in.seekg(offset);
  int calls = 0;
  std::string line;
  const std::string key = "\"op\":";
  while (std::getline(in, line)) {
    std::size_t at = line.find(key);
    if (at == std::string::npos) continue;
    at += key.size();
    while (at < line.size() && line[at] == ' ') ++at;
    // strtoul stops at the first character after the digits, and the comparison adds 1 or 0. With
    // operation 12, a line holding "op": 12, adds 1 and one holding "op": 120 adds nothing, which
    // a plain text search for 12 would get wrong.
    calls += std::strtoul(line.c_str() + at, nullptr, 10) == operation;
  }
  return calls;
}

// An error, such as a journal that does not exist yet, gives 0, so counting then starts at the
// beginning of the file.
std::streamoff FileSize(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<std::streamoff>(size);
}

// High digit first and in lower case, because the minimal client's HexValue refuses A to F: the
// byte 0x0a becomes 0a.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t byte : bytes) {
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 15]);
  }
  return text;
}

// The environment as it is, and pointed at the relay.
struct Environments {
  // The pointer vectors point into the strings of the vectors above them, so those strings must
  // not change or move while a program is being started with them. A copy of this struct would
  // still point into the original.
  std::vector<std::string> direct, relayed;
  std::vector<char*> direct_pointers, relayed_pointers;
  // Takes a snapshot, so it has to be called again after each setenv; otherwise the programs would
  // start with the old values. It rebuilds strings and pointers together.
  void Make(const std::string& relay_directory) {
    direct.clear();
    for (char** entry = environ; *entry; ++entry) direct.emplace_back(*entry);
    relayed = EnvironmentWith("OVRA_RUNTIME_DIR", relay_directory);
    direct_pointers = Pointers(direct);
    relayed_pointers = Pointers(relayed);
  }
  // The strings are taken by non-const reference because the entries have to be char*, and the
  // closing null marks the end of the array, as environ's own does.
  static std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
  }
};

struct Counted {
  FrameCounts counts;
  bool ok = false;
};

Counted CountThroughRelay(FrameRelay* relay, const std::vector<std::string>& command,
                          Environments* env) {
  // The result is dropped on purpose: it clears what earlier connections left, so the second Take
  // holds this command alone.
  relay->Take();
  Counted counted;
  // Only the sign of the time is used. The extra hop through the relay would distort it, so
  // reported times come from runs in the direct environment.
  counted.ok = TimeProgram(command, env->relayed_pointers.data()) >= 0;
  counted.counts = relay->Take();
  return counted;
}

void PrintCounts(const char* what, const FrameCounts& counts) {
  std::printf(
      "  %-40s %4zu frames (%zu requests, %zu replies), %zu round trips, %zu connection(s)\n", what,
      counts.requests + counts.replies, counts.requests, counts.replies, counts.round_trips,
      counts.connections);
}

int Fail(const char* what) {
  std::fprintf(stderr, "ovractl_frames_bench: %s\n", what);
  return 1;
}

int Run(const Flags& flags) {
  ServerInstallation installation;
  std::string error;
  if (!installation.Create(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const int rounds = flags.count > 0 ? static_cast<int>(flags.count) : (flags.quick ? 5 : 15);
  const std::string relay_directory = installation.runtime_dir() + "/relay";
  ::mkdir(relay_directory.c_str(), 0700);
  const std::string server_socket = rpc::DefaultSocketPath();
  FrameRelay relay;
  if (!relay.Start(relay_directory + "/ovraSDK.sock", server_socket))
    return Fail("cannot start the relay");
  Environments env;
  env.Make(relay_directory);

  std::vector<std::uint8_t> create_payload;
  rpc::EncodeMessage(rpc::CreateInstanceRequest{FindClassInfo("Zendor")->clsid, IDispatch::kIid},
                     nullptr, &create_payload);
  // The frame is encoded once, before any timing, so the client's measured run holds only the
  // decoding of the hexadecimal text.
  const std::vector<std::string> minimal = {
      OVRA_MINIMAL_CLIENT, server_socket,
      Hex(rpc::EncodeFrame(rpc::MessageType::kCreateInstance, 2, create_payload))};
  const std::vector<std::string> zendor = {OVRA_CTL_EXECUTABLE, "Zendor"};
  const std::vector<std::string> base = {OVRA_CTL_EXECUTABLE, "d = Display"};
  const std::vector<std::string> modes = ModeListCommand();

  std::printf("ovractl frames and start, %s, %d rounds\n", AffinityText().c_str(), rounds);
  // The built-in machine: the mode list and the start of ovractl.
  if (TimeProgram(zendor, env.direct_pointers.data()) < 0) return Fail("ovractl Zendor failed");
  // The untimed run above has already started the server. The minimal client depends on that,
  // since it only connects and cannot start one.
  PropertyTarget target;
  if (!OpenPropertyTarget(&target, &error)) return Fail(error.c_str());
  std::vector<double> base_runs, mode_runs, zendor_runs, minimal_runs, gets;
  for (int round = 0; round < rounds; ++round) {
    // The two arrays are parallel. Even rounds run 0, 1, 2, 3 and odd rounds 3, 2, 1, 0, so slow
    // drift of the machine falls on all four alike; index 3 must stay the minimal client for the
    // error text below.
    const std::vector<std::string>* order[] = {&base, &modes, &zendor, &minimal};
    std::vector<double>* into[] = {&base_runs, &mode_runs, &zendor_runs, &minimal_runs};
    for (int k = 0; k < 4; ++k) {
      const int index = round % 2 ? 3 - k : k;
      const double ns = TimeProgram(*order[index], env.direct_pointers.data());
      if (ns < 0) return Fail(index == 3 ? "the minimal client failed" : "ovractl failed");
      into[index]->push_back(ns);
    }
    // The gets are spread over the rounds, so they meet the same machine conditions as the
    // programs they are compared with: 15 rounds give 3,000 samples.
    for (int i = 0; i < 200; ++i) {
      Variant value;
      // The Variant is made before the clock starts and destroyed after the sample is stored, so
      // neither is in the time.
      const auto start = Clock::now();
      if (FAILED(GetProperty(target.object.Get(), target.dispid, value.Get())))
        return Fail("remote get failed");
      gets.push_back(NanosecondsBetween(start, Clock::now()));
    }
  }
  target = {};
  const Counted mode_frames = CountThroughRelay(&relay, modes, &env);
  const Counted zendor_frames = CountThroughRelay(&relay, zendor, &env);
  // This client takes its socket as an argument and ignores the environment, so the relay's path
  // has to be passed explicitly; minimal[2] is the same encoded frame as in the timed runs.
  const Counted minimal_frames = CountThroughRelay(
      &relay, {OVRA_MINIMAL_CLIENT, relay_directory + "/ovraSDK.sock", minimal[2]}, &env);
  if (!mode_frames.ok || !zendor_frames.ok || !minimal_frames.ok)
    return Fail("a run through the relay failed");

  const double get = Summarize(gets).median;
  const double base_run = Summarize(base_runs).median;
  // A difference of two medians: start, connection, the read of Display and exit are in both runs
  // and cancel out. Runs of 9 ms and 4 ms would leave 5 ms for the list.
  const double mode_list = Summarize(mode_runs).median - base_run;
  const double zendor_run = Summarize(zendor_runs).median;
  const double minimal_run = Summarize(minimal_runs).median;
  std::printf(" the full mode list (%d modes, %zu statements)\n", kModes, modes.size() - 1);
  PrintCounts("through ovractl:", mode_frames.counts);
  std::printf(
      "  %-40s %s (run %s less 'd = Display' %s)\n", "time:", FormatDuration(mode_list).c_str(),
      FormatDuration(Summarize(mode_runs).median).c_str(), FormatDuration(base_run).c_str());
  std::printf("  %-40s %s; ratio %.1f\n", "one remote get (median):", FormatDuration(get).c_str(),
              mode_list / get);
  std::printf(" ovractl Zendor, server running\n");
  PrintCounts("ovractl Zendor:", zendor_frames.counts);
  PrintCounts("minimal C client:", minimal_frames.counts);
  std::printf("  %-40s %s against %s: ratio %.2f\n",
              "spawn to exit:", FormatDuration(zendor_run).c_str(),
              FormatDuration(minimal_run).c_str(), zendor_run / minimal_run);

  // `ovractl displays` on machines of 3 and of 35 displays.
  installation.ShutDownServer();
  // In these arrays index 0 is the machine of 3 displays and index 1 that of 35.
  FrameCounts displays_counts[2];
  double edid_reads_per_display[2] = {0, 0};
  double displays_runs[2] = {0, 0};
  const int sizes[2] = {kFewDisplays, kManyDisplays};
  const std::vector<std::string> displays = {OVRA_CTL_EXECUTABLE, "displays"};
  const std::string journal = installation.home() + "/journal.jsonl";
  for (int k = 0; k < 2; ++k) {
    const std::string profile = WriteProfile(installation.home(), sizes[k]);
    if (profile.empty()) return Fail("cannot write the machine profile");
    ::setenv("OVRA_MACHINE", profile.c_str(), 1);
    ::setenv("OVRA_SIM_JOURNAL", journal.c_str(), 1);
    // env still holds copies from before the setenv calls, so without this the next server would
    // not get the new profile or journal.
    env.Make(relay_directory);
    // Starts this machine's server ahead of the measurement, so that journal entries from its
    // start lie before the offset taken next.
    if (TimeProgram(zendor, env.direct_pointers.data()) < 0) return Fail("ovractl Zendor failed");
    const std::streamoff offset = FileSize(journal);
    const Counted counted = CountThroughRelay(&relay, displays, &env);
    if (!counted.ok) return Fail("ovractl displays failed");
    displays_counts[k] = counted.counts;
    // Read before the timed runs below, which would add their own driver calls. 35 reads on 35
    // displays give 1.00.
    edid_reads_per_display[k] =
        JournalCalls(journal, offset, kEdidOperation) / static_cast<double>(sizes[k]);
    std::vector<double> runs;
    for (int round = 0; round < rounds; ++round)
      runs.push_back(TimeProgram(displays, env.direct_pointers.data()));
    displays_runs[k] = Summarize(runs).median;
    // The next profile needs a fresh server, and after the last one none is left running with it.
    installation.ShutDownServer();
  }
  ::unsetenv("OVRA_MACHINE");
  ::unsetenv("OVRA_SIM_JOURNAL");
  std::printf(" ovractl displays\n");
  for (int k = 0; k < 2; ++k) {
    const std::string what = std::to_string(sizes[k]) + " displays:";
    PrintCounts(what.c_str(), displays_counts[k]);
    std::printf("  %-40s %.2f per display; spawn to exit %s\n",
                "EDID reads by the driver:", edid_reads_per_display[k],
                FormatDuration(displays_runs[k]).c_str());
  }
  auto frames = [](const FrameCounts& c) { return static_cast<double>(c.requests + c.replies); };
  // The cost that does not depend on the number of displays cancels out: 40 frames for 3 displays
  // and 72 for 35 would give 32 / 32 = 1.00.
  const double per_extra_display =
      (frames(displays_counts[1]) - frames(displays_counts[0])) / (kManyDisplays - kFewDisplays);
  std::printf("  %-40s %.2f\n", "frames per display beyond the 3rd:", per_extra_display);

  PrintResult("modelist_frames", frames(mode_frames.counts), "frames");
  PrintResult("modelist_us", mode_list / 1e3, "us");
  PrintResult("remote_get_median", get / 1e3, "us");
  PrintResult("ovractl_zendor_us", zendor_run / 1e3, "us");
  PrintResult("minimal_client_us", minimal_run / 1e3, "us");
  PrintResult("ovractl_zendor_round_trips", static_cast<double>(zendor_frames.counts.round_trips),
              "round trips");
  PrintResult("displays_3_frames", frames(displays_counts[0]), "frames");
  PrintResult("displays_35_frames", frames(displays_counts[1]), "frames");
  PrintResult("displays_35_us", displays_runs[1] / 1e3, "us");
  PrintGoal("modelist_round_trips", static_cast<double>(mode_frames.counts.round_trips), 5);
  PrintGoal("modelist_vs_remote_get", mode_list / get, 10);
  PrintGoal("displays_frames_per_extra_display", per_extra_display, 1);
  // The worse of the two machines is judged, so a good figure on one cannot hide a bad one on the
  // other.
  PrintGoal("displays_edid_reads_per_display",
            std::max(edid_reads_per_display[0], edid_reads_per_display[1]), 1);
  PrintGoal("ovractl_zendor_vs_minimal_client", zendor_run / minimal_run, 2);
  relay.Stop();
  // Reaching this point means that everything was measured; the ratios themselves do not change
  // the value returned here.
  return 0;
}

}  // namespace
}  // namespace ovra::bench

int main(int argc, char** argv) { return ovra::bench::Run(ovra::bench::ParseFlags(argc, argv)); }
