// Serving: each start-up failure returns its code and revokes what was
// registered; the status window's OK command and the lock count reaching zero
// end the message loop. Each run has its own thread, the module's main thread.
#include "server/serving.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "com/class_registry.h"
#include "com/server_process.h"
#include "platform/message_queue.h"
#include "server/class_table.h"
#include "test_objects.h"

namespace ovra {
namespace {

using namespace std::chrono_literals;

// Runs the server's serving routine on a thread of its own and checks how it starts, fails and
// ends. RecordingSteps wraps the real steps, can make one of them fail, and counts registrations
// and revocations. ServingRun owns the thread with its module and status object, and hands the
// result and an after-run snapshot to the test. Tests that need a live server call
// WaitUntilServing first, cause the end, then call Finish before they read the snapshot. The
// fixture checks that no process-wide server state remains.
const CLSID& ZendorClsid() { return kClassList[0].clsid; }

// Every class of the class list is registered and revoked.
constexpr int kClassCount = static_cast<int>(kClassList.size());

// The real steps, with one of them made to fail; counts what happened.
class RecordingSteps : public ServingSteps {
 public:
  HRESULT RegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags,
                              DWORD* cookie) override {
    // The number is the count of registrations that have succeeded so far: with 5, five go through
    // and the sixth call fails without reaching the real step.
    if (fail_register_at && registered == *fail_register_at) return register_failure;
    EXPECT_EQ(context, CLSCTX_LOCAL_SERVER);
    // Suspended class objects are not handed to clients until ResumeClassObjects, so no client can
    // get in while start-up may still fail.
    EXPECT_EQ(flags, REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED);
    HRESULT hr = ServingSteps::RegisterClassObject(clsid, factory, context, flags, cookie);
    if (SUCCEEDED(hr)) ++registered;
    return hr;
  }
  HRESULT RevokeClassObject(DWORD cookie) override {
    // Counts calls whatever the real step returns, so a test can compare it with the number of
    // registrations.
    ++revoked;
    return ServingSteps::RevokeClassObject(cookie);
  }
  bool CreateShutdownEvent(ServerModule& module) override {
    return fail_event ? false : ServingSteps::CreateShutdownEvent(module);
  }
  bool StartShutdownMonitor(ServerModule& module) override {
    return fail_monitor ? false : ServingSteps::StartShutdownMonitor(module);
  }
  HRESULT ResumeClassObjects() override {
    if (FAILED(resume_result)) return resume_result;
    return ServingSteps::ResumeClassObjects();
  }
  // Records the requested time without waiting, which keeps the tests fast and lets them check the
  // value.
  void Pause(DWORD milliseconds) override { paused_ms = milliseconds; }

  std::optional<int> fail_register_at;
  HRESULT register_failure = E_ACCESSDENIED;
  bool fail_event = false;
  bool fail_monitor = false;
  HRESULT resume_result = S_OK;

  // Atomic because the serving thread writes these while the test's thread may read them.
  std::atomic<int> registered{0};
  std::atomic<int> revoked{0};
  std::atomic<DWORD> paused_ms{0};
};

// One serving run on its own thread. The module and the status object belong to
// that thread, as they belong to the main thread of the server process.
class ServingRun {
 public:
  explicit ServingRun(RecordingSteps& steps) : steps_(steps) {
    // The module is created inside the thread because the thread that serves must also be the
    // module's main thread, with its message queue.
    thread_ = std::thread([this] {
      ServerModule module;
      CSDKStatus status;
      thread_id_ = module.MainThreadId();
      status_ = &status;
      module_ = &module;
      HRESULT hr = Serve(module, status, steps_);
      // A wait of 0 only asks whether the monitor has already ended when Serve returns.
      after_.monitor_finished = module.WaitForShutdownMonitor(0);
      after_.activity = module.Activity();
      MSG msg;
      after_.quit_left_in_queue = PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
      after_.lines = status.Lines();
      // Cleared while both objects still exist, since they are destroyed when the thread function
      // returns.
      module_ = nullptr;
      status_ = nullptr;
      // Set last: the snapshot is complete before the future becomes ready, so the test's thread
      // can read it after Finish without a lock.
      result_.set_value(hr);
    });
  }
  ~ServingRun() {
    if (thread_.joinable()) {
      // The watchdog: a run that did not end gets its loop stopped.
      if (!Finish(0ms)) PostThreadMessage(thread_id_, WM_QUIT, 0, 0);
      thread_.join();
    }
  }

  // The run's result, or nothing when it did not end within `limit`.
  std::optional<HRESULT> Finish(std::chrono::milliseconds limit = 20s) {
    // A future gives its value once, so the result is kept for later calls. After a timeout
    // nothing is returned, which compares unequal to any HRESULT and fails the caller's check.
    if (!finished_) {
      if (future_.wait_for(limit) != std::future_status::ready) return std::nullopt;
      finished_ = future_.get();
      thread_.join();
    }
    return finished_;
  }

  // Waits (with a limit) until the class objects are resumed.
  bool WaitUntilServing() {
    auto deadline = std::chrono::steady_clock::now() + 20s;
    // A class object becomes available only once resumed, so polling one class tells that start-up
    // is complete.
    while (!IsClassObjectAvailable(ZendorClsid())) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  // Null before the thread has set it and again after the run. Use the pointer only while the
  // server is serving.
  CSDKStatus* Status() const { return status_.load(); }

  struct After {
    bool monitor_finished = false;
    bool activity = false;
    bool quit_left_in_queue = false;
    std::vector<std::string> lines;
  };
  const After& AfterRun() const { return after_; }

 private:
  RecordingSteps& steps_;
  std::promise<HRESULT> result_;
  // Must be declared after result_, because members are initialised in order of declaration.
  std::future<HRESULT> future_ = result_.get_future();
  std::optional<HRESULT> finished_;
  std::atomic<DWORD> thread_id_{0};
  std::atomic<CSDKStatus*> status_{nullptr};
  std::atomic<ServerModule*> module_{nullptr};
  After after_;
  std::thread thread_;
};

class ServingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetTestThings();
    ASSERT_EQ(ServerProcessReferenceCount(), 0u);
  }
  void TearDown() override {
    // Class objects and the reference count belong to the process, so anything left here would
    // disturb the next test.
    EXPECT_FALSE(IsClassObjectAvailable(ZendorClsid()));
    EXPECT_EQ(ServerProcessReferenceCount(), 0u);
  }
  RecordingSteps steps_;
};

// Newest line first, as the numbers 1 and 0 show.
const std::vector<std::string> kStartUpLines = {"RegisterDeviceNotification succeeded",
                                                "1. Ready for clients to establish connections...",
                                                "0. Launching..."};

TEST_F(ServingTest, ClassObjectRegistrationFailureRevokesTheOnesBefore) {
  // 0 fails with nothing to revoke, 5 early on and 76 far into the list, which therefore must hold
  // more than 76 classes. Steps are created anew in each round so that the counts start at zero.
  for (int fail_at : {0, 5, 76}) {
    SCOPED_TRACE("failing registration " + std::to_string(fail_at));
    RecordingSteps steps;
    steps.fail_register_at = fail_at;
    // Differs from the default failure, to show that Serve returns the step's own code unchanged.
    steps.register_failure = MakeHResult(0x80040155);
    ServingRun run(steps);
    EXPECT_EQ(run.Finish(), MakeHResult(0x80040155));
    EXPECT_EQ(steps.registered, fail_at);
    EXPECT_EQ(steps.revoked, fail_at);
    EXPECT_EQ(run.AfterRun().lines, kStartUpLines);
    EXPECT_FALSE(IsClassObjectAvailable(ZendorClsid()));
  }
}

TEST_F(ServingTest, ShutdownEventFailureIsEFail) {
  steps_.fail_event = true;
  ServingRun run(steps_);
  EXPECT_EQ(run.Finish(), E_FAIL);
  // The event comes after the registrations, so all of them have been made and have to be revoked.
  EXPECT_EQ(steps_.registered, kClassCount);
  EXPECT_EQ(steps_.revoked, kClassCount);
}

TEST_F(ServingTest, MonitorThreadFailureIsEFail) {
  steps_.fail_monitor = true;
  ServingRun run(steps_);
  EXPECT_EQ(run.Finish(), E_FAIL);
  EXPECT_EQ(steps_.revoked, kClassCount);
}

// The monitor is already running when resuming fails, so Serve has to end it as well. No message
// loop ran to take its quit message, which is why that message is still in the queue.
TEST_F(ServingTest, ResumeFailureEndsTheMonitorAndRevokes) {
  steps_.resume_result = E_OUTOFMEMORY;
  ServingRun run(steps_);
  EXPECT_EQ(run.Finish(), E_OUTOFMEMORY);
  EXPECT_EQ(steps_.revoked, kClassCount);
  EXPECT_TRUE(run.AfterRun().monitor_finished);
  // The monitor posted its quit message, as it does when signalled.
  EXPECT_TRUE(run.AfterRun().quit_left_in_queue);
}

TEST_F(ServingTest, OkCommandEndsServing) {
  ServingRun run(steps_);
  ASSERT_TRUE(run.WaitUntilServing());
  EXPECT_TRUE(IsClassObjectAvailable(FindClassInfo("InstanceProvider")->clsid));
  CSDKStatus* status = run.Status();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->Lines(), kStartUpLines);
  // Posted from the test's thread to a window of the serving thread, whose loop handles it like a
  // click on OK.
  ASSERT_TRUE(PostMessage(status->Window(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0));
  EXPECT_EQ(run.Finish(), S_OK);
  EXPECT_EQ(steps_.revoked, kClassCount);
  EXPECT_EQ(steps_.paused_ms, 1000u);
  // Here the loop did run and took the quit message itself.
  EXPECT_FALSE(run.AfterRun().quit_left_in_queue);
}

TEST_F(ServingTest, LockCountReachingZeroEndsServing) {
  ServingRun run(steps_);
  ASSERT_TRUE(run.WaitUntilServing());
  // The count goes from 0 to 1 and back to 0, and reaching 0 is what starts the shutdown.
  CoAddRefServerProcess();
  CoReleaseServerProcess();
  EXPECT_EQ(run.Finish(), S_OK);
  EXPECT_TRUE(run.AfterRun().activity);
  EXPECT_TRUE(run.AfterRun().monitor_finished);
  EXPECT_EQ(steps_.revoked, kClassCount);
}

TEST_F(ServingTest, ReleasedPlainObjectIsDestroyedWhileTheServerKeepsServing) {
  const CLSID& display = FindClassInfo("Display")->clsid;
  // Makes the Display class create a test object that counts its destruction. The creator is set
  // before serving starts and removed at the end so that later tests do not use it.
  ASSERT_EQ(RegisterClassCreator(display, &testing_support::CreateTestThing), S_OK);
  ServingRun run(steps_);
  ASSERT_TRUE(run.WaitUntilServing());
  ComPtr<testing_support::ITestThing> thing;
  ASSERT_EQ(CoCreateInstance(display, nullptr, CLSCTX_ALL, testing_support::ITestThing::kIid,
                             thing.PutVoid()),
            S_OK);
  thing.Reset();
  EXPECT_EQ(testing_support::g_things_destroyed, 1);
  // The object is gone but the count is still 1, so it has not reached zero and serving goes on.
  EXPECT_EQ(ServerProcessReferenceCount(), 1u);
  EXPECT_TRUE(IsClassObjectAvailable(display));
  // The cancel command ends serving just as OK does. As the count did not cause the end, no
  // activity is reported.
  ASSERT_TRUE(PostMessage(run.Status()->Window(), WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0));
  EXPECT_EQ(run.Finish(), S_OK);
  EXPECT_FALSE(run.AfterRun().activity);
  UnregisterClassCreator(display);
}

}  // namespace
}  // namespace ovra
