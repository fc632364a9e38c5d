/*
 * Exercises the PortAudio backend through the real library, then the rule that picks between it
 * and the simulator. In the streaming test the main thread opens and primes two streams, each
 * stream hands finished buffers to its own queue, and a handler thread pops, checks and requeues
 * them. The main thread reads the handler's counters and takes over the queues only after joining
 * it. Tests here change environment variables of the whole process, so each puts them back or
 * unsets them at its end.
 */
#include "platform/audio/PortAudioBackend.h"

#include "platform/audio/AudioBackendChoice.h"

#include "platform/audio/SpscQueue.h"
#include "platform/usb/MicUsbIds.h"
#include "platform/usb/UsbDevicePresent.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace kel {
namespace {

// Runs on any machine, with or without sound devices: listing works, and a device number outside the
// lists fails cleanly with nothing left open.
TEST(PortAudioBackend, ListsDevicesAndRefusesMissingOnesCleanly) {
    PortAudioBackend backend;
    const std::vector<std::string> outs = backend.OutputDeviceNames();
    const std::vector<std::string> ins = backend.InputDeviceNames();
    for (const std::string& n : outs) EXPECT_FALSE(n.empty());
    for (const std::string& n : ins) EXPECT_FALSE(n.empty());
    EXPECT_EQ(backend.Name(), "PortAudio");

    // Without a working driver every open fails for that reason, whatever the number. The format
    // query further down reports a bad device id in both situations.
    const WaveResult missing = backend.Available() ? WaveErrBadDeviceId : WaveErrNoDriver;
    // Below the range, the first index past the end, and far beyond it.
    for (int device : {-1, static_cast<int>(outs.size()), 1000}) {
        std::unique_ptr<WaveOut> out;
        EXPECT_EQ(backend.OpenOutput(device, {48000, 1, 16}, {}, out), missing);
        EXPECT_FALSE(out);
        EXPECT_EQ(backend.QueryOutputFormat(device, {48000, 1, 16}), WaveErrBadDeviceId);
    }
    for (int device : {-1, static_cast<int>(ins.size()), 1000}) {
        std::unique_ptr<WaveIn> in;
        EXPECT_EQ(backend.OpenInput(device, {48000, 2, 16}, {}, in), missing);
        EXPECT_FALSE(in);
    }
    EXPECT_EQ(backend.OpenStreamCount(), 0);
    // A refresh is possible here because no stream is open; the streaming test shows it refused
    // while two are.
    EXPECT_EQ(backend.RefreshDevices(), backend.Available() ? WaveOk : WaveErrNoDriver);
    EXPECT_EQ(backend.OutputDeviceNames().size(), outs.size());
}

// A start and exit of the sound system leaves standard error empty: probing for a JACK server that is
// not running, and libjack's clean-up at process exit, used to print half a dozen lines. The exit
// part only shows in a process of its own, so the test runs itself again as that process.
TEST(PortAudioBackend, StartAndExitPrintNothingOnStandardError) {
    // The variable marks the child process. Without this early return the child would spawn itself
    // again without end.
    if (std::getenv("KELVORA_QUIET_CHILD") != nullptr) {
        PortAudioBackend backend;
        (void)backend.InputDeviceNames();
        return;
    }
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the order they are added. Standard output is discarded so that the test
    // report stays out of the way, and the pipe must be duplicated onto descriptor 2 before its
    // original descriptors are closed.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);

    std::vector<std::string> env{"KELVORA_QUIET_CHILD=1"};
    // Variables starting with these 12 characters are left out, so a setting inherited from the
    // caller cannot be what keeps the child quiet.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string_view(*e).substr(0, 12) != "JACK_NO_STAR") env.emplace_back(*e);
    // These pointers refer into the strings of env, so env must be complete by now and stay
    // unchanged until the spawn.
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=PortAudioBackend.StartAndExitPrintNothingOnStandardError";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string err;
    char buf[4096];
    // Reading comes before waiting, since a child that filled the pipe would block and never exit.
    // The read returns 0 only once every write end is closed, which is why the parent has just
    // closed its own.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        err.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // An empty pipe proves nothing if the child crashed or failed, so its exit status counts too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(err, "");
}

// ALSA's "null" device consumes and produces audio as fast as PortAudio asks, with no sound card
// behind it. Declared in a private ~/.asoundrc, it lets the real PortAudio path run here: the callbacks
// split PortAudio's periods across our buffers, every buffer comes back once and in order, and reset
// and close leave nothing behind.
class AlsaNullDevice : public ::testing::Test {
protected:
    std::filesystem::path home;
    std::string oldHome;

    // Runs before a test creates its backend, so PortAudio sees the null device when it lists
    // ALSA's. The process id keeps parallel runs in separate directories.
    void SetUp() override {
        home = std::filesystem::temp_directory_path() / ("kelvora-alsa-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home);
        std::ofstream(home / ".asoundrc") << "pcm.kelvoranull {\n    type null\n}\n";
        if (const char* h = std::getenv("HOME")) oldHome = h;
        ::setenv("HOME", home.c_str(), 1);
        snd_config_update_free_global(); // read the configuration again, with our file
    }
    void TearDown() override {
        if (oldHome.empty())
            ::unsetenv("HOME");
        else
            ::setenv("HOME", oldHome.c_str(), 1);
        // Drops the cached configuration so later tests do not keep the null device from the file
        // about to be deleted.
        snd_config_update_free_global();
        std::filesystem::remove_all(home);
    }
};

TEST_F(AlsaNullDevice, BuffersCirculateThroughRealPortAudioStreams) {
    PortAudioBackend backend;
    const std::vector<std::string> outs = backend.OutputDeviceNames();
    const std::vector<std::string> ins = backend.InputDeviceNames();
    const auto outIt = std::find(outs.begin(), outs.end(), "kelvoranull");
    const auto inIt = std::find(ins.begin(), ins.end(), "kelvoranull");
    if (outIt == outs.end() || inIt == ins.end())
        GTEST_SKIP() << "PortAudio does not list the ALSA null device";

    // Twelve buffers circulate for 40 rounds, so 480 must come back in each direction. A queue
    // never has to hold more than those 12.
    constexpr int kFrames = 2730, kCount = 12, kRounds = 40;
    using Ring = SpscQueue<WaveBuffer, 16>;
    // A single-producer queue cannot be shared by two streams, hence one for each direction.
    Ring outDone, inDone;
    auto push = [](void* ring, WaveBuffer* b) { static_cast<Ring*>(ring)->Push(b); };
    // The recording area is filled with 0x5555 so that a buffer handed back unwritten can be
    // recognised.
    std::vector<std::int16_t> outData(kCount * kFrames, 1000), inData(kCount * kFrames * 2, 0x5555);
    WaveBuffer outBuf[kCount], inBuf[kCount];
    std::unique_ptr<WaveOut> out;
    std::unique_ptr<WaveIn> in;
    ASSERT_EQ(
        backend.OpenOutput(static_cast<int>(outIt - outs.begin()), {48000, 1, 16}, {push, &outDone}, out),
        WaveOk);
    ASSERT_EQ(backend.OpenInput(static_cast<int>(inIt - ins.begin()), {48000, 2, 16}, {push, &inDone}, in),
              WaveOk);
    EXPECT_EQ(backend.OpenStreamCount(), 2);
    EXPECT_EQ(backend.RefreshDevices(), WaveErrAllocated);
    // Pausing first lets all twelve buffers queue up before any is played.
    ASSERT_EQ(out->Pause(), WaveOk);
    for (int i = 0; i < kCount; ++i) {
        outBuf[i].data = &outData[static_cast<size_t>(i) * kFrames];
        outBuf[i].bytes = kFrames * 2;
        // The index travels with the buffer and lets the handler check the order of return.
        outBuf[i].user = static_cast<std::uintptr_t>(i);
        inBuf[i].data = &inData[static_cast<size_t>(i) * kFrames * 2];
        inBuf[i].bytes = kFrames * 4;
        inBuf[i].user = static_cast<std::uintptr_t>(i);
        ASSERT_EQ(out->Prepare(outBuf[i]), WaveOk);
        ASSERT_EQ(out->Write(outBuf[i]), WaveOk);
        ASSERT_EQ(in->Prepare(inBuf[i]), WaveOk);
        ASSERT_EQ(in->AddBuffer(inBuf[i]), WaveOk);
    }

    // The handler: requeue what comes back, check the order and the recorded content.
    std::atomic<bool> stop{false}, finished{false};
    // Plain integers are enough: only the handler touches them while it runs, and join makes them
    // visible to the main thread.
    int outReturned = 0, inReturned = 0, orderErrors = 0, contentErrors = 0;
    std::thread handler([&] {
        while (!stop.load(std::memory_order_acquire)) {
            if (WaveBuffer* b = inDone.Pop()) {
                // With 12 buffers already returned, the next must be number 0 again.
                if (static_cast<int>(b->user) != inReturned % kCount) ++orderErrors;
                const auto* s = static_cast<const std::int16_t*>(b->data);
                // The null device records whatever its ring holds (silence on a fresh heap, old data
                // after other tests), so the check is that every frame was written over the fill.
                if (b->bytesRecorded != b->bytes ||
                    std::all_of(s, s + 2 * kFrames, [](std::int16_t v) { return v == 0x5555; }))
                    ++contentErrors;
                // Restores the fill, otherwise the next round would pass on this round's data.
                std::fill_n(static_cast<std::int16_t*>(b->data), 2 * kFrames, 0x5555);
                ++inReturned;
                // Twelve are queued at the start and returns 1 to 468 are requeued, which makes
                // exactly 480. The queue then runs dry and the counts cannot overshoot.
                if (inReturned + kCount <= kRounds * kCount) in->AddBuffer(*b);
            }
            if (WaveBuffer* b = outDone.Pop()) {
                if (static_cast<int>(b->user) != outReturned % kCount) ++orderErrors;
                ++outReturned;
                if (outReturned + kCount <= kRounds * kCount) out->Write(*b);
            }
            if (outReturned == kRounds * kCount && inReturned == kRounds * kCount) break;
        }
        finished.store(true, std::memory_order_release);
    });
    // Paused, the output keeps its buffers.
    ASSERT_EQ(in->Start(), WaveOk);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(outDone.Empty());
    ASSERT_EQ(out->Restart(), WaveOk);
    // At 48 kHz, 480 buffers of 2730 frames would last 27.3 seconds, so this limit relies on the
    // null device running faster than real time. A stalled stream ends in failed counts instead of
    // a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!finished.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Needed after a timeout, when the handler is still looping and join would wait forever.
    stop.store(true, std::memory_order_release);
    handler.join();
    EXPECT_EQ(outReturned, kRounds * kCount);
    EXPECT_EQ(inReturned, kRounds * kCount);
    EXPECT_EQ(orderErrors, 0);
    EXPECT_EQ(contentErrors, 0);

    // Queue a few again; reset hands every one back before it returns.
    for (int i = 0; i < 3; ++i) {
        // Pausing an output that is already paused must succeed as well.
        ASSERT_EQ(out->Pause(), WaveOk);
        ASSERT_EQ(out->Write(outBuf[i]), WaveOk);
    }
    ASSERT_EQ(out->Reset(), WaveOk);
    int back = 0;
    while (outDone.Pop()) ++back;
    EXPECT_EQ(back, 3);
    for (const WaveBuffer& b : outBuf) EXPECT_FALSE(b.IsQueued());
    EXPECT_EQ(out->Close(), WaveOk);
    EXPECT_EQ(in->Close(), WaveOk);
    // A second close is refused, and the count of open streams must still end at zero.
    EXPECT_EQ(out->Close(), WaveErrInvalidHandle);
    EXPECT_EQ(backend.OpenStreamCount(), 0);
}

// An explicit "sim", in either case, wins over a present capture device, and "system" holds even
// without one. Only an unset variable leaves the decision to the hardware.
TEST(AudioBackendChoice, SettingAndCaptureDevicesDecide) {
    struct Case {
        const char* setting;
        bool hasCapture;
        AudioBackendKind expect;
    };
    const Case cases[] = {
        {nullptr, true, AudioBackendKind::System},  {nullptr, false, AudioBackendKind::Simulator},
        {"sim", true, AudioBackendKind::Simulator}, {"system", false, AudioBackendKind::System},
        {"", true, AudioBackendKind::System},       {"SIM", false, AudioBackendKind::Simulator},
        {"other", true, AudioBackendKind::System},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseAudioBackend(c.setting, c.hasCapture), c.expect)
            << (c.setting ? c.setting : "(unset)");
}

TEST(AudioBackendChoice, EnvironmentForcesEitherBackend) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("kelvora-choice-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "Kelvora");
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    ::setenv("KELVORA_AUDIO", "sim", 1);
    std::unique_ptr<WaveBackend> b = CreateWaveBackend(); // no Simulator.ini: the 48 kHz model
    EXPECT_EQ(b->Name(), "Simulator");
    EXPECT_TRUE(UsbDevicePresent(MicUsbVendorId, Mic48kUsbProductId));
    EXPECT_FALSE(UsbDevicePresent(MicUsbVendorId, Mic96kUsbProductId));
    EXPECT_TRUE(b->SettingsProblems().empty());
    std::ofstream(dir / "Kelvora" / "Simulator.ini") << "[Simulator]\nModel=96000\nGain=abc\n";
    // The new backend is built before the old one is destroyed, and the USB answers below must
    // follow the new one.
    b = CreateWaveBackend();
    EXPECT_EQ(b->InputDeviceNames().at(0), "Kelvora40k (simulated)");
    // The bad gain is reported and skipped, while the model from the same file still takes effect.
    EXPECT_EQ(b->SettingsProblems(), std::vector<std::string>{"Simulator.ini: Gain=abc ignored"});
    EXPECT_FALSE(UsbDevicePresent(MicUsbVendorId, Mic48kUsbProductId));
    EXPECT_TRUE(UsbDevicePresent(MicUsbVendorId, Mic96kUsbProductId));

    ::setenv("KELVORA_AUDIO", "system", 1);
    b = CreateWaveBackend();
    EXPECT_EQ(b->Name(), "PortAudio");
    ::unsetenv("KELVORA_AUDIO");
    b = CreateWaveBackend();
    // With nothing forced the result depends on the machine, so the expectation is worked out from
    // a fresh PortAudio device list.
    EXPECT_EQ(b->Name(), PortAudioBackend().InputDeviceNames().empty() ? "Simulator" : "PortAudio");
    ::unsetenv("XDG_DATA_HOME");
    // Clears the USB source for the whole process, so later tests do not see a simulated
    // microphone.
    SetUsbDeviceSource({});
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace kel
