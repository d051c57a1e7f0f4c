// A local server endpoint on a thread of its own (with its own message loop)
// serving the sample class, a client session to it, a watchdog, and call
// helpers, for the stub and proxy tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "com/class_registry.h"
#include "platform/event_loop.h"
#include "remote_sample.h"
#include "rpc/client_session.h"
#include "rpc/dispatch_proxy.h"
#include "rpc/local_server_endpoint.h"
#include "support/watchdog.h"

namespace ovra::rpc::testing {

using ovra::testing::WaitUntil;
using ovra::testing::Watchdog;

class SampleFactory : public ComObject<SampleFactory, IClassFactory> {
 public:
  static constexpr bool kLocksServer = false;
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    return CreateComInstance<CRemoteSample>(outer, iid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

class FakeHooks : public ServerHostHooks {
 public:
  std::vector<std::string> StatusLines() override { return {"first line", "second line"}; }
  ServerInfo Info() override {
    ServerInfo info;
    info.process_id = 42;
    info.start_time = 1700000000;
    info.machine_profile = "/profiles/tv.json";
    info.log_file = "/state/ovraSDK.log";
    info.driver_component = "Linux Driver Interface Component (/opt/ovra/libovra_linux_driver.so)";
    info.driver_source = "kernel: /sys, /dev";
    info.recent_errors = {"first error", "second error"};
    return info;
  }
  HRESULT PostOkCommand() override {
    std::lock_guard lock(mutex);
    ++ok_commands;
    return S_OK;
  }
  HRESULT Notify(Notification what) override {
    std::lock_guard lock(mutex);
    notified.push_back(what);
    return S_OK;
  }

  // Guards the two members below, which the hooks write while the server runs; a test has to hold
  // it to read them.
  std::mutex mutex;
  int ok_commands = 0;
  std::vector<Notification> notified;
};

// The endpoint and its loop run on their own thread, as on a server's main thread.
class ServerThread {
 public:
  ServerThread(std::string socket_path, TransportOptions options, ServerHostHooks* hooks) {
    std::promise<HRESULT> started;
    auto result = started.get_future();
    // `started` and `hooks` are captured by reference and live only as long as this constructor,
    // so the thread may use them up to set_value and not after. The path and options are copied.
    thread_ = std::thread([&, socket_path, options] {
      // The queue has to exist before the constructor returns, because RunOnServer and the
      // destructor post to this thread's id.
      EnsureMessageQueue();
      thread_id_ = GetCurrentThreadId();
      LocalServerEndpoint endpoint(options);
      endpoint_ = &endpoint;
      std::string error;
      HRESULT hr = endpoint.Start(socket_path, hooks, &error);
      if (FAILED(hr)) std::fprintf(stderr, "endpoint: %s\n", error.c_str());
      // Reported before the loop starts, since the loop runs until quit and the constructor is
      // waiting. After a failed start the loop is skipped and the thread ends by itself.
      started.set_value(hr);
      if (SUCCEEDED(hr)) RunMessageLoop();
      endpoint.Stop();
      endpoint_ = nullptr;
    });
    start_result_ = result.get();
  }
  ~ServerThread() {
    // PostQuitMessage acts on the thread that calls it, so it is posted to the server thread as a
    // task; join then waits until the endpoint has stopped.
    if (start_result_ == S_OK) PostTask(thread_id_, [] { PostQuitMessage(0); });
    thread_.join();
  }
  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;

  HRESULT start_result() const { return start_result_; }

  // Runs task on the server thread, between its calls, and waits for it.
  template <class Task>
  auto RunOnServer(Task task) {
    using Result = decltype(task(*endpoint_));
    std::promise<Result> done;
    auto result = done.get_future();
    // Capturing locals by reference works because get() below blocks until the task has run. The
    // server must have started, and the caller must not be on the server thread, or the wait would
    // never end.
    PostTask(thread_id_, [&] { done.set_value(task(*endpoint_)); });
    return result.get();
  }

 private:
  std::thread thread_;
  DWORD thread_id_ = 0;
  LocalServerEndpoint* endpoint_ = nullptr;
  HRESULT start_result_ = E_FAIL;
};

class RpcServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterRemoteSampleLibrary();
    // mkdtemp replaces the X's in place, so `pattern` names the new directory afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "ovra-rpc-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    socket_path_ = directory_ + "/server.sock";
    ComPtr<SampleFactory> factory = MakeComObject<SampleFactory>();
    ASSERT_EQ(CoRegisterClassObject(kRemoteSampleClsid, factory.Get(), CLSCTX_LOCAL_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie_),
              S_OK);
    StartServer(TransportOptions{});
    ASSERT_EQ(server_->start_result(), S_OK);
    session_ = Connect();
    ASSERT_TRUE(session_);
  }

  // Takes things down in reverse of SetUp: the client before its server, then the class
  // registration, then the directory that held the socket. The error_code overload keeps a failed
  // removal from throwing.
  void TearDown() override {
    session_.reset();
    server_.reset();
    CoRevokeClassObject(cookie_);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  void StartServer(TransportOptions options, ServerHostHooks* hooks = nullptr) {
    // The old server has to be gone before the new one is built on the same socket path; the
    // assignment alone would build the new one first. An existing session_ is not reconnected.
    server_.reset();
    server_ =
        std::make_unique<ServerThread>(socket_path_, std::move(options), hooks ? hooks : &hooks_);
  }

  std::unique_ptr<ClientConnection> ConnectRaw(HRESULT* result = nullptr) {
    std::unique_ptr<ClientConnection> connection;
    std::string error;
    HRESULT hr = ClientConnection::Connect(socket_path_, ClientOptions{}, &connection, &error);
    if (result) *result = hr;
    return connection;
  }

  std::shared_ptr<ClientSession> Connect() {
    auto connection = ConnectRaw();
    if (!connection) return nullptr;
    return ClientSession::Create(std::move(connection));
  }

  ComPtr<IDispatch> CreateSample() {
    ComPtr<IDispatch> object;
    EXPECT_EQ(session_->CreateInstance(kRemoteSampleClsid, IDispatch::kIid, object.PutVoid()), S_OK)
        << session_->last_error();
    return object;
  }

  // Invokes by name with arguments in natural order.
  HRESULT CallByName(IDispatch* object, std::string_view name, WORD flags,
                     std::vector<Variant> args, Variant* result = nullptr,
                     UINT* arg_err = nullptr) {
    std::u16string wide = Utf16FromUtf8(name);
    LPOLESTR names[] = {wide.data()};
    DISPID dispid = 0;
    HRESULT hr = object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid);
    if (FAILED(hr)) return hr;
    return CallById(object, dispid, flags, std::move(args), result, arg_err);
  }

  HRESULT CallById(IDispatch* object, DISPID dispid, WORD flags, std::vector<Variant> args,
                   Variant* result = nullptr, UINT* arg_err = nullptr) {
    std::vector<VARIANT> reversed;
    // Invoke takes arguments last first, so {a, b} goes in as {b, a}. These are plain struct
    // copies: `args` still owns the contents, so `reversed` must not be cleared.
    for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(*it->Get());
    DISPPARAMS params;
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    params.cArgs = static_cast<UINT>(reversed.size());
    DISPID put = DISPID_PROPERTYPUT;
    // Automation wants the new value of a property put named DISPID_PROPERTYPUT and placed first
    // in rgvarg; the reversal puts it there when it is the last of `args`.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
      params.rgdispidNamedArgs = &put;
      params.cNamedArgs = 1;
    }
    UINT ignored = 0;
    return object->Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                          result ? result->Get() : nullptr, nullptr, arg_err ? arg_err : &ignored);
  }

  std::uint32_t ServerCountOf(ObjectRef ref) {
    return server_->RunOnServer([ref](LocalServerEndpoint& endpoint) {
      std::uint32_t count = 0;
      // Sums over connection ids 1 to 63, skipping those with no table: counts of 1 and 2 on two
      // connections give 3. A connection with a higher id would not be counted.
      for (ConnectionId id = 1; id < 64; ++id)
        if (const StubTable* table = endpoint.objects().TableOf(id)) count += table->CountOf(ref);
      return count;
    });
  }

  Watchdog watchdog_;
  // Declared before server_, so it is destroyed later; the server is given a pointer to it.
  FakeHooks hooks_;
  std::string directory_;
  std::string socket_path_;
  DWORD cookie_ = 0;
  std::unique_ptr<ServerThread> server_;
  std::shared_ptr<ClientSession> session_;
};

}  // namespace ovra::rpc::testing
