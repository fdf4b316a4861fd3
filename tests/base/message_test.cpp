// Tests of the message-box service, its turn hand-over and hooks, and the debug log.
#include "base/message.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "base/directories.h"
#include "base/host.h"
#include "support/text_fixture.h"

namespace tov {
namespace {

using test::TextFixture;
using test::toSjis;

// Records what the hooks saw, in order; with a turn, checks that it was given away.
std::vector<std::string> gSeen;
// Null makes recordPrepare log a plain "prepare". A test that sets it must also install the same
// event as host().loopSignal, or the hook would probe an event showMessage never touches.
platform::Event* gTurn = nullptr;

void recordPrepare() {
    if (gTurn) {
        // The zero timeout makes this a probe that can't block. On an auto-reset event a
        // successful wait also consumes the signal, so the hook now holds the turn and has to set
        // it again before showMessage can take it back.
        bool free = gTurn->wait(0) == platform::WaitResult::Signalled;
        gSeen.push_back(free ? "prepare(turn free)" : "prepare(turn held)");
        if (free) gTurn->set();  // give it back as the other thread would
    } else {
        gSeen.push_back("prepare");
    }
}
void recordCursor(int delta) {
    // The sign alone is kept: +1 gives "cursor+1", while zero would be logged as "cursor-1" too.
    gSeen.push_back(delta > 0 ? "cursor+1" : "cursor-1");
}

struct RecordingUi final : HostUi {
    void prepareForDialog() override { recordPrepare(); }
    void showCursor(int delta) override { recordCursor(delta); }
};
RecordingUi gRecordingUi;

// The recorder and the host's UI pointer are globals that outlive a test, so both ends of each
// test reset them. Recording starts only once a test calls hook().
class MessageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gSeen.clear();
        gTurn = nullptr;
    }
    void TearDown() override {
        gTurn = nullptr;
        host().ui = &nullHostUi();
    }
    void hook() { host().ui = &gRecordingUi; }
};

TEST_F(MessageTest, BoxBeforeTheTurnExists) {
    TextFixture fx(true, {platform::Answer{platform::Answer::Kind::No, {}}});
    hook();
    ASSERT_EQ(host().loopSignal, nullptr);
    // The text goes in as Shift-JIS and is compared below as UTF-8, in the form title, newline,
    // text.
    std::string text = toSjis("設定ファイルがありません");
    EXPECT_EQ(showMessage(text.c_str(), "tovcfg", kMessageYesNo), platform::kAnswerNo);
    EXPECT_EQ(fx.messages(), (std::vector<std::string>{"tovcfg\n設定ファイルがありません"}));
    EXPECT_EQ(gSeen, (std::vector<std::string>{"prepare", "cursor+1", "cursor-1"}));
    EXPECT_EQ(host().frameTimer.timingReset, 1);
}

TEST_F(MessageTest, TurnIsGivenUpWhileTheBoxIsUpAndTakenBack) {
    TextFixture fx;
    hook();
    // Auto reset and initially unsignalled: a wait succeeds only after someone sets the event, and
    // takes the signal with it.
    platform::Event turn(platform::Event::Reset::Auto, false);  // this thread holds the turn
    host().loopSignal = &turn;
    gTurn = &turn;
    EXPECT_EQ(showMessage("a", "b", kMessageOk), platform::kAnswerOk);
    EXPECT_EQ(gSeen, (std::vector<std::string>{"prepare(turn free)", "cursor+1", "cursor-1"}));
    // A timeout proves showMessage consumed the signal again; had it left the turn free, this wait
    // would return Signalled.
    EXPECT_EQ(turn.wait(0), platform::WaitResult::Timeout);  // held again
}

TEST_F(MessageTest, WithoutBackendPrintsAndTakesTheSafeAnswer) {
    TextFixture fx(false);
    std::string text = toSjis("読み込みに失敗しました");
    ::testing::internal::CaptureStderr();
    int answer = showMessage(text.c_str(), nullptr, kMessageYesNo);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, platform::kAnswerNo) << "a question no one saw is never a yes";
    EXPECT_NE(err.find("読み込みに失敗しました"), std::string::npos) << err;
    EXPECT_EQ(showMessage(text.c_str(), nullptr, kMessageOk), platform::kAnswerOk);
}

TEST_F(MessageTest, ShowIfZeroDoesNothing) {
    TextFixture fx;
    hook();
    platform::Event turn(platform::Event::Reset::Auto, false);
    host().loopSignal = &turn;
    // With a last argument of 0 the result is 0 in place of an answer, and the hooks, the box, the
    // timer and the turn all stay untouched.
    EXPECT_EQ(showMessageIf("a", "b", kMessageOk, 0), 0);
    EXPECT_TRUE(gSeen.empty());
    EXPECT_TRUE(fx.messages().empty());
    EXPECT_EQ(host().frameTimer.timingReset, 0);
    EXPECT_EQ(turn.wait(0), platform::WaitResult::Timeout);  // never released
    EXPECT_EQ(showMessageIf("a", "b", kMessageOk, 1), platform::kAnswerOk);
    EXPECT_EQ(fx.messages().size(), 1u);
}

TEST_F(MessageTest, PrepareForDialogUsesTheHookWhenSet) {
    TextFixture fx;
    prepareForDialog();  // no window: nothing to do, nothing breaks
    EXPECT_TRUE(gSeen.empty());
    hook();
    prepareForDialog();
    EXPECT_EQ(gSeen, (std::vector<std::string>{"prepare"}));
}

TEST_F(MessageTest, LastErrorShowsErrnoText) {
    TextFixture fx;
    hook();
    platform::Event turn(platform::Event::Reset::Auto, false);
    host().loopSignal = &turn;
    errno = ENOENT;
    // Built from the same errno value through the standard library, so the test doesn't depend on
    // the system's wording.
    std::string expected = std::error_code(ENOENT, std::generic_category()).message();
    EXPECT_EQ(showLastError(), 1);
    EXPECT_EQ(fx.messages(), (std::vector<std::string>{"Error\n" + expected}));
    EXPECT_EQ(gSeen, (std::vector<std::string>{"prepare"}));  // neither cursor nor turn
    EXPECT_EQ(turn.wait(0), platform::WaitResult::Timeout);
}

// logStarted is global: left at 1 by one test, it would make the next test's first write append
// instead of replace.
class DebugLogTest : public ::testing::Test {
  protected:
    void SetUp() override { logStarted = 0; }
    void TearDown() override { logStarted = 0; }
};

TEST_F(DebugLogTest, FirstWriteOfARunReplacesLaterWritesAppend) {
    TextFixture fx;
    fx.write("DebugLog/tov_log.txt", "previous run\n");
    fx.makeDir("SAVEDATA");
    // With a subdirectory selected, the log must still land in the base directory's DebugLog, and
    // the selection must survive the writes.
    ASSERT_EQ(selectSubdirectory("SAVEDATA", 0), 1);
    const std::string history = toSjis("履歴") + "\r\nline";
    EXPECT_EQ(writeDebugLog(history.data(), history.size()), 1);
    EXPECT_EQ(logStarted, 1);
    EXPECT_EQ(writeDebugLog(history.data(), history.size()), 1);
    // The bytes are stored unconverted, "\r\n" included, and each write adds a single "\n";
    // "previous run" is gone.
    EXPECT_EQ(fx.read("DebugLog/tov_log.txt"), history + "\n" + history + "\n");
    EXPECT_EQ(host().currentDirectory, "SAVEDATA");

    logStarted = 0;  // the next run
    EXPECT_EQ(writeDebugLog("x", 1), 1);
    EXPECT_EQ(fx.read("DebugLog/tov_log.txt"), "x\n");
}

TEST_F(DebugLogTest, CreatesTheDirectoryAndReportsAnOpenFailure) {
    TextFixture fx;
    // An empty text still counts as a write and leaves just the newline.
    EXPECT_EQ(writeDebugLog("", 0), 1);
    EXPECT_TRUE(fx.isDir("DebugLog"));
    EXPECT_EQ(fx.read("DebugLog/tov_log.txt"), "\n");

    TextFixture blocked;
    // The write above set this to 1; without the reset, the check after the failed open would
    // prove nothing.
    logStarted = 0;
    blocked.makeDir("DebugLog/tov_log.txt");  // cannot be opened as a file
    blocked.makeDir("Data");
    ASSERT_EQ(selectSubdirectory("Data", 0), 1);
    EXPECT_EQ(writeDebugLog("abc", 3), 0);
    EXPECT_EQ(logStarted, 1);  // set whether or not the open succeeded
    // The selected directory is kept on the failure path as well.
    EXPECT_EQ(host().currentDirectory, "Data");
}

}  // namespace
}  // namespace tov
