// The beep worker: beeps in the order asked, exactly as asked, on a thread
// of their own, and the program's thread never waits for one.
#include <gtest/gtest.h>
#include <windows.h>

#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/beeper.h"

namespace {

struct Played {
    DWORD frequency, duration, thread;
};

std::mutex playedLock;
std::vector<Played> played;
HANDLE release = nullptr;  // while not signalled, a "beep" lasts (10 s at most)

BOOL WINAPI RecordBeep(DWORD frequency, DWORD duration) {
    if (release) WaitForSingleObject(release, 10000);
    std::lock_guard<std::mutex> guard(playedLock);
    played.push_back({frequency, duration, GetCurrentThreadId()});
    return TRUE;
}

std::vector<Played> PlayedSoFar() {
    std::lock_guard<std::mutex> guard(playedLock);
    return played;
}

class Beeper : public testing::Test {
protected:
    void SetUp() override {
        BeeperStart();
        ASSERT_TRUE(BeeperWaitIdle(5000));
        release = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        played.clear();
        SetBeepFunction(RecordBeep);
    }
    void TearDown() override {
        SetEvent(release);
        BeeperStart();  // a test may have stopped the worker
        BeeperWaitIdle(5000);
        SetBeepFunction(nullptr);
        CloseHandle(std::exchange(release, nullptr));
    }
};

}  // namespace

TEST_F(Beeper, PlaysEveryBeepInOrderWithItsOwnFrequencyAndDuration) {
    const Played asked[] = {{20, 1, 0}, {2000, 300, 0}, {1500, 300, 0}, {2000, 300, 0}, {20, 1, 0}};
    for (const Played& beep : asked) PlayBeep(beep.frequency, beep.duration);
    ASSERT_TRUE(BeeperWaitIdle(5000));
    std::vector<Played> result = PlayedSoFar();
    ASSERT_EQ(result.size(), std::size(asked));
    for (size_t i = 0; i < result.size(); ++i) {
        EXPECT_EQ(result[i].frequency, asked[i].frequency) << i;
        EXPECT_EQ(result[i].duration, asked[i].duration) << i;
        EXPECT_NE(result[i].thread, GetCurrentThreadId()) << i;
        EXPECT_EQ(result[i].thread, result[0].thread) << "one worker plays them all";
    }
}

TEST_F(Beeper, PlayBeepReturnsWhileTheBeepStillSounds) {
    ResetEvent(release);
    PlayBeep(2000, 300);
    PlayBeep(1500, 300);
    // Both calls came back although the first beep has not ended.
    EXPECT_TRUE(PlayedSoFar().empty());
    EXPECT_FALSE(BeeperWaitIdle(0));
    SetEvent(release);
    ASSERT_TRUE(BeeperWaitIdle(5000));
    ASSERT_EQ(PlayedSoFar().size(), 2u);
    EXPECT_EQ(PlayedSoFar()[0].frequency, 2000u);
    EXPECT_EQ(PlayedSoFar()[1].frequency, 1500u);
}

TEST_F(Beeper, BeepsFromSeveralThreadsAreAllPlayed) {
    auto worker = [](LPVOID) -> DWORD {
        for (int i = 0; i < 50; ++i) PlayBeep(1500, 300);
        return 0;
    };
    HANDLE threads[4];
    for (HANDLE& thread : threads) thread = CreateThread(nullptr, 0, worker, nullptr, 0, nullptr);
    for (int i = 0; i < 50; ++i) PlayBeep(2000, 300);
    WaitForMultipleObjects(4, threads, TRUE, INFINITE);
    for (HANDLE thread : threads) CloseHandle(thread);
    ASSERT_TRUE(BeeperWaitIdle(10000));
    EXPECT_EQ(PlayedSoFar().size(), 250u);
}

TEST_F(Beeper, EndPlaysWhatIsQueuedThenStops) {
    ResetEvent(release);
    PlayBeep(2000, 300);
    PlayBeep(1500, 300);
    PlayBeep(20, 1);
    SetEvent(release);
    BeeperEnd();
    std::vector<Played> result = PlayedSoFar();
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[2].frequency, 20u);
}

TEST_F(Beeper, EndGivesUpOnAStuckBeepAndDropsTheRest) {
    ResetEvent(release);
    PlayBeep(2000, 300);
    PlayBeep(1500, 300);
    BeeperEnd();  // returns after its bound although the first beep never ends
    SetEvent(release);
    BeeperStart();  // waits for the old worker
    ASSERT_TRUE(BeeperWaitIdle(5000));
    std::vector<Played> result = PlayedSoFar();
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].frequency, 2000u);
}

TEST_F(Beeper, WithoutAWorkerTheBeepPlaysOnTheCallersThread) {
    BeeperEnd();
    PlayBeep(2000, 300);
    std::vector<Played> result = PlayedSoFar();
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].thread, GetCurrentThreadId());
}

TEST_F(Beeper, StartsAgainAfterEnd) {
    BeeperEnd();
    BeeperStart();
    PlayBeep(2000, 300);
    ASSERT_TRUE(BeeperWaitIdle(5000));
    ASSERT_EQ(PlayedSoFar().size(), 1u);
    EXPECT_NE(PlayedSoFar()[0].thread, GetCurrentThreadId());
}
