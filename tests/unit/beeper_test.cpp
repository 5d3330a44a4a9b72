// The beep worker: beeps in the order asked, exactly as asked, on a thread
// of their own, and the program's thread never waits for one.
#include <gtest/gtest.h>
#include <windows.h>

#include <iterator>
#include <vector>

#include "platform/beeper.h"
#include "test_support.h"

namespace {

// Exercises the beep worker through PlayBeep, with the beep function replaced by RecordBeep, which
// records each beep's frequency, duration and thread for BeepsSoFar. HoldBeeps keeps a beep from
// ending until ReleaseBeeps, so the tests can show PlayBeep returning while a beep still sounds
// and BeeperEnd giving up on a stuck beep. BeeperWaitIdle waits up to the given number of
// milliseconds for the queue to empty and reports whether it did. Each test starts with an idle
// worker and nothing recorded, and ends with a worker running again and the beep function reset.
class Beeper : public testing::Test {
protected:
    void SetUp() override {
        // The worker is started and drained, holds are released and old records discarded; the
        // recorder is installed last, so only this test's beeps are recorded.
        BeeperStart();
        ASSERT_TRUE(BeeperWaitIdle(5000));
        ReleaseBeeps();
        TakeBeeps();
        SetBeepFunction(RecordBeep);
    }
    void TearDown() override {
        // A held beep is released first, or the worker could keep the restart and the wait below
        // from finishing.
        ReleaseBeeps();
        BeeperStart();  // a test may have stopped the worker
        BeeperWaitIdle(5000);
        SetBeepFunction(nullptr);
    }
};

}  // namespace

TEST_F(Beeper, PlaysEveryBeepInOrderWithItsOwnFrequencyAndDuration) {
    // The third field, the thread, stays 0 here; only the recorded beeps carry a thread.
    const Beeped asked[] = {{20, 1, 0}, {2000, 300, 0}, {1500, 300, 0}, {2000, 300, 0}, {20, 1, 0}};
    for (const Beeped& beep : asked) PlayBeep(beep.frequency, beep.duration);
    ASSERT_TRUE(BeeperWaitIdle(5000));
    std::vector<Beeped> result = BeepsSoFar();
    ASSERT_EQ(result.size(), std::size(asked));
    for (size_t i = 0; i < result.size(); ++i) {
        EXPECT_EQ(result[i].frequency, asked[i].frequency) << i;
        EXPECT_EQ(result[i].duration, asked[i].duration) << i;
        // Every beep plays on a thread other than the test's, and all of them on the same thread.
        EXPECT_NE(result[i].thread, GetCurrentThreadId()) << i;
        EXPECT_EQ(result[i].thread, result[0].thread) << "one worker plays them all";
    }
}

TEST_F(Beeper, PlayBeepReturnsWhileTheBeepStillSounds) {
    HoldBeeps();
    PlayBeep(2000, 300);
    PlayBeep(1500, 300);
    // Both calls came back although the first beep has not ended.
    EXPECT_TRUE(BeepsSoFar().empty());
    // A zero wait only asks: the worker is still busy with the held beep.
    EXPECT_FALSE(BeeperWaitIdle(0));
    ReleaseBeeps();
    ASSERT_TRUE(BeeperWaitIdle(5000));
    ASSERT_EQ(BeepsSoFar().size(), 2u);
    EXPECT_EQ(BeepsSoFar()[0].frequency, 2000u);
    EXPECT_EQ(BeepsSoFar()[1].frequency, 1500u);
}

TEST_F(Beeper, BeepsFromSeveralThreadsAreAllPlayed) {
    auto worker = [](LPVOID) -> DWORD {
        for (int i = 0; i < 50; ++i) PlayBeep(1500, 300);
        return 0;
    };
    HANDLE threads[4];
    // Four threads with 50 beeps each, plus 50 from this thread, make 250 beeps in all, and none
    // may be lost.
    for (HANDLE& thread : threads) thread = CreateThread(nullptr, 0, worker, nullptr, 0, nullptr);
    for (int i = 0; i < 50; ++i) PlayBeep(2000, 300);
    WaitForMultipleObjects(4, threads, TRUE, INFINITE);
    for (HANDLE thread : threads) CloseHandle(thread);
    ASSERT_TRUE(BeeperWaitIdle(10000));
    EXPECT_EQ(BeepsSoFar().size(), 250u);
}

TEST_F(Beeper, EndPlaysWhatIsQueuedThenStops) {
    HoldBeeps();
    PlayBeep(2000, 300);
    PlayBeep(1500, 300);
    PlayBeep(20, 1);
    ReleaseBeeps();
    // BeeperEnd returns only after the worker has played all three beeps, so the record can be
    // read without waiting.
    BeeperEnd();
    std::vector<Beeped> result = BeepsSoFar();
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[2].frequency, 20u);
}

TEST_F(Beeper, EndGivesUpOnAStuckBeepAndDropsTheRest) {
    HoldBeeps();
    PlayBeep(2000, 300);
    PlayBeep(1500, 300);
    BeeperEnd();  // returns after its bound although the first beep never ends
    // Only the beep already sounding gets recorded; the queued 1500 Hz beep is dropped.
    ReleaseBeeps();
    BeeperStart();  // waits for the old worker
    ASSERT_TRUE(BeeperWaitIdle(5000));
    std::vector<Beeped> result = BeepsSoFar();
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].frequency, 2000u);
}

TEST_F(Beeper, WithoutAWorkerTheBeepPlaysOnTheCallersThread) {
    BeeperEnd();
    // With the worker ended, PlayBeep plays on this thread, so the beep is recorded before the
    // call returns.
    PlayBeep(2000, 300);
    std::vector<Beeped> result = BeepsSoFar();
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].thread, GetCurrentThreadId());
}

TEST_F(Beeper, StartsAgainAfterEnd) {
    BeeperEnd();
    BeeperStart();
    PlayBeep(2000, 300);
    ASSERT_TRUE(BeeperWaitIdle(5000));
    ASSERT_EQ(BeepsSoFar().size(), 1u);
    // After the restart the beep plays on a worker again.
    EXPECT_NE(BeepsSoFar()[0].thread, GetCurrentThreadId());
}
