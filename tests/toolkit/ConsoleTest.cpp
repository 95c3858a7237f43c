/*
 * Exercises the console through typed commands, captured log output, its list of entries, the
 * on-screen rows, saving and system information. Small functions registered as commands append
 * what they received to one shared record, so a test sees both whether a command ran and with
 * which arguments. Log lines reach the list through a queue that empties as frames run, so tests
 * drain it before reading entries that came from the log. Console state is static and outlives a
 * test, so the fixture switches the console off and resets it both before and after.
 */
#include "toolkit/Console.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/platform/Intent.h"
#include "toolkit/DebugEx.h"
#include "toolkit/testing/Reset.h"

using Tavrik::Console;
using Tavrik::ConsoleAttribute;

namespace {

struct Calls {
    std::vector<std::string> seen;
} calls;

// std::to_string prints a float with six decimals, so the arguments 3 and 1.5 are recorded as "add
// 3 1.500000".
void TestAdd(int a, float b) { calls.seen.push_back("add " + std::to_string(a) + " " + std::to_string(b)); }
void TestFlag(bool on) { calls.seen.push_back(on ? "flag on" : "flag off"); }
// The angle brackets make an empty word or stray blanks visible in the record.
void TestSay(const std::string& word) { calls.seen.push_back("say <" + word + ">"); }
void TestNoArgs() { calls.seen.push_back("noargs"); }
// Takes a type the console cannot read from a word, so "test other 1" must be refused before this
// body runs.
void TestOther(Tavrik::DebugEx::Box) { calls.seen.push_back("other"); }
void TestBoom() { throw std::runtime_error("boom"); }

// Registered in mixed case but typed and listed as "test add": lookup ignores case and help prints
// lower case. The names in braces pair with the parameter types to give "a:int b:float".
PEL_CONSOLE_COMMAND(TestAdd, ConsoleAttribute("Test", "Add"), {"a", "b"});
// The third attribute argument takes the place of the generated parameter list in the help text.
PEL_CONSOLE_COMMAND(TestFlag, ConsoleAttribute("test", "flag", "(on) : a switch"), {"on"});
PEL_CONSOLE_COMMAND(TestSay, ConsoleAttribute("test", "say"), {"word"});
// Without a second name the command is called after its function, hence "test testnoargs" in the
// table below.
PEL_CONSOLE_COMMAND(TestNoArgs, ConsoleAttribute("test"));
PEL_CONSOLE_COMMAND(TestOther, ConsoleAttribute("test", "other"), {"box"});
PEL_CONSOLE_COMMAND(TestBoom, ConsoleAttribute("test", "boom"));

// The last line the console wrote to the log.
std::string LastLine(const engine::Log::Capture& cap) {
    // An empty result for an empty capture makes a missing line show up as a failed comparison
    // instead of calling back() on nothing.
    return cap.Entries().empty() ? std::string() : cap.Entries().back().message;
}

}  // namespace

struct ConsoleFixture : ::testing::Test {
    void SetUp() override {
        engine::Engine::Instance().Init({.headless = true});
        engine::Scene::Current().Reset();
        engine::Resources::SetAssetsFolder(std::string(PEL_SOURCE_DIR) + "/assets");
        Console::SetEnabled(false);
        pel::testing::ResetToolkitState();
        // The record belongs to this test program and not to the toolkit, so the reset above does
        // not cover it.
        calls.seen.clear();
    }
    void TearDown() override {
        Console::SetEnabled(false);
        engine::Scene::Current().Reset();
        pel::testing::ResetToolkitState();
    }
    // Runs frames until every queued line is shown (one is taken every third frame).
    void Drain() {
        // At one line per three frames, 3000 frames are enough for about 1000 lines; the limit
        // keeps a queue that never empties from hanging the test.
        for (int i = 0; i < 3000 && Console::QueuedCount() > 0; ++i)
            engine::Engine::Instance().RunFrame();
        // The queue can be empty as soon as the last line is taken, so a few more frames let the
        // view catch up with it.
        engine::Engine::Instance().Run(3);
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        // VisualText carries the repeat count, as in "(5) same", while the text field used
        // elsewhere is the bare line.
        for (const auto& e : Console::textList())
            out.push_back(e.VisualText());
        return out;
    }
};

TEST_F(ConsoleFixture, CommandsParseDispatchAndReportErrors) {
    // Commands are unknown until collected; before this call even help finds none.
    Console::CollectCommands();
    struct Case {
        const char* typed;
        std::string line;  // the console's last log line
        std::vector<std::string> ran;
    };
    // The first two words pick the command and the rest are its arguments, split at single blanks.
    // "test say ; rm -rf /" therefore passes four words to a command that takes one and is
    // refused, while a command without parameters runs whatever follows it. 99999999999 does not
    // fit an int and reads as 0.
    const std::vector<Case> cases = {
        {"save", "Nothing to execute!", {}},
        {"save  log", "Command not found!", {}},  // two blanks: the second word is empty
        {"nope nope", "Command not found!", {}},
        {"test add 1", "Mismatched parameters!\ntest add a:int b:float", {}},
        {"test add 3 1.5", "Execute: test add 3 1.5", {"add 3 1.500000"}},
        {"TEST ADD -2 0.25", "Execute: TEST ADD -2 0.25", {"add -2 0.250000"}},
        // A word that is not a number reads as 0, and the command runs.
        {"test add x 1.5", "Execute: test add x 1.5", {"add 0 1.500000"}},
        {"test add 2 1,5", "Execute: test add 2 1,5", {"add 2 0.000000"}},
        {"test add 99999999999 1", "Execute: test add 99999999999 1", {"add 0 1.000000"}},
        {"test add 12abc 1.5x", "Execute: test add 12abc 1.5x", {"add 0 0.000000"}},
        {"test add +4 +0.5", "Execute: test add +4 +0.5", {"add 4 0.500000"}},
        {"test add 1 nan", "Execute: test add 1 nan", {"add 1 0.000000"}},
        {"test add 1 1e999", "Execute: test add 1 1e999", {"add 1 0.000000"}},
        {"test add  ", "Execute: test add  ", {"add 0 0.000000"}},  // two empty words
        // Only the word true (any case) is true.
        {"test flag TRUE", "Execute: test flag TRUE", {"flag on"}},
        {"test flag false", "Execute: test flag false", {"flag off"}},
        {"test flag maybe", "Execute: test flag maybe", {"flag off"}},
        {"test flag 1", "Execute: test flag 1", {"flag off"}},
        {"test say", "Mismatched parameters!\ntest say word:string", {}},
        {"test say ; rm -rf /", "Mismatched parameters!\ntest say word:string", {}},
        {"test say hello", "Execute: test say hello", {"say <hello>"}},
        {"test testnoargs with extra words", "Execute: test testnoargs with extra words", {"noargs"}},
        {"test other 1", "Not a type value!", {}},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps LastLine from returning a line left by the previous
        // one.
        engine::Log::Capture cap;
        calls.seen.clear();
        Console::RunCommand(c.typed);
        EXPECT_EQ(LastLine(cap), c.line) << c.typed;
        // Comparing the whole record also proves that a refused command ran nothing.
        EXPECT_EQ(calls.seen, c.ran) << c.typed;
    }
}

TEST_F(ConsoleFixture, HelpListsCommandsAndAFailingCommandIsLogged) {
    {
        // The inner scope ends this capture before the commands are collected, so it holds only
        // the reply of an empty console.
        engine::Log::Capture cap;
        Console::RunCommand("help");
        EXPECT_EQ(LastLine(cap), "No command founded!");
    }
    Console::CollectCommands();
    Console::CollectCommands();  // collecting again adds nothing
    engine::Log::Capture cap;
    Console::RunCommand("HeLp");
    const std::string help = LastLine(cap);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(help.rfind("List of commands:\n", 0), 0u);
    // The blank before the line break stays because "save log" has no parameters to print after
    // it.
    EXPECT_NE(help.find("\nsave log \n"), std::string::npos);
    EXPECT_NE(help.find("\ntest add a:int b:float\n"), std::string::npos);
    EXPECT_NE(help.find("\ntest flag (on) : a switch\n"), std::string::npos);
    // Searches again from one character past the first hit; finding nothing proves that collecting
    // twice did not list the command twice.
    EXPECT_EQ(help.find("test add", help.find("test add") + 1), std::string::npos);

    Console::RunCommand("test boom");
    // RunCommand has to catch the exception itself and log it once; if it escaped, the test would
    // fail before reaching this check.
    EXPECT_EQ(cap.Count(engine::LogType::Exception), 1);
    EXPECT_TRUE(cap.Contains("boom"));
}

TEST_F(ConsoleFixture, SwitchCreatesOneConsoleAndDestroysIt) {
    engine::Log::Capture cap;
    Console::SetEnabled(true);
    Console* console = Console::instance();
    ASSERT_NE(console, nullptr);
    EXPECT_TRUE(Console::Enabled());
    EXPECT_EQ(console->gameObject()->name(), "Console");
    // Enabling twice must keep the existing object: same pointer, and still a single component in
    // the scene.
    Console::SetEnabled(true);
    EXPECT_EQ(Console::instance(), console);
    EXPECT_EQ(engine::Scene::Current().FindObjectsOfType<Console>().size(), 1u);
    EXPECT_NE(engine::FindObjectOfType<engine::EventSystem>(), nullptr);

    Console::SetEnabled(false);
    EXPECT_FALSE(Console::Enabled());
    EXPECT_TRUE(engine::Scene::Current().FindObjectsOfType<Console>().empty());
    // Without a console, log lines are not queued.
    const size_t queued = Console::QueuedCount();
    engine::Log::Info("while off");
    // Compared with the earlier count and not with zero, since no frame has run here and older
    // lines may still be waiting.
    EXPECT_EQ(Console::QueuedCount(), queued);
    EXPECT_EQ(cap.Count(engine::LogType::Error), 0);
}

TEST_F(ConsoleFixture, LinesFromAnotherThreadShowOnceInOrderAndRepeatsFold) {
    engine::Log::Capture cap;
    Console::SetEnabled(true);
    Console::SetEnabled(false);
    Console::SetEnabled(true);  // a re-created console still sees each line once
    Drain();
    std::thread worker([] {
        for (int i = 0; i < 5; ++i)
            engine::Log::Info("worker " + std::to_string(i));
        for (int i = 0; i < 5; ++i)
            engine::Log::Warning("same");
        engine::Log::Error("bad");
    });
    // Joining first means all eleven lines are logged before the drain starts: five worker lines,
    // five equal warnings and one error, which fold into seven entries.
    worker.join();
    Drain();
    const std::vector<std::string> texts = Texts();
    // Must stop the test when it fails, because end() - 7 below would otherwise point before the
    // beginning.
    ASSERT_GE(texts.size(), 7u);
    EXPECT_EQ(Console::textList().front().text.rfind("Start Version ", 0), 0u);
    const std::vector<std::string> tail(texts.end() - 7, texts.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"worker 0", "worker 1", "worker 2", "worker 3", "worker 4",
                                              "(5) same", "bad"}));
    const auto& list = Console::textList();
    EXPECT_EQ(list.front().color, engine::Color::Green());
    // The entry before last is the folded warning, and the last one is the error.
    EXPECT_EQ(list[list.size() - 2].color, engine::Color::Yellow());
    EXPECT_EQ(list.back().color, engine::Color::Red());
}

TEST_F(ConsoleFixture, LongLinesSplitIntoPiecesOfAtMostTheLimit) {
    Console::SetEnabled(true);
    Console::maxTextLength = 2000;
    // Removes whatever the console has already shown, so the list holds only the pieces of the
    // text added below.
    Console::instance()->Clear();
    std::string text;
    // 1000 and 3000 are not multiples of 26, so the expected pieces begin with a, m and k, and
    // swapped or shifted pieces cannot compare equal.
    for (int i = 0; i < 5000; ++i)
        text += static_cast<char>('a' + i % 26);
    Console::instance()->AddToLog(text, engine::Color::White());
    std::vector<std::string> pieces;
    for (const auto& e : Console::textList())
        pieces.push_back(e.text);
    // 5000 characters with a limit of 2000 give pieces of 1000, 2000 and 2000: the short one comes
    // first, and no character is lost or repeated.
    EXPECT_EQ(pieces,
              (std::vector<std::string>{text.substr(0, 1000), text.substr(1000, 2000), text.substr(3000)}));
}

TEST_F(ConsoleFixture, OnlyOnScreenEntriesOwnRowsAndTheViewFollowsTheBottom) {
    Console::SetEnabled(true);
    Console* console = Console::instance();
    Drain();
    auto* content = console->scrollbox->content.Get();
    const float view = console->scrollbox->viewRect()->rect().height;
    ASSERT_GT(view, 0);
    for (int i = 0; i < 200; ++i)
        engine::Log::Info("line " + std::to_string(i));
    Drain();
    const auto& list = Console::textList();
    // The 200 lines logged above plus the one entry already there from starting the console.
    ASSERT_EQ(list.size(), 201u);
    // Tops grow more negative down the list, so the last height minus the last top is the height
    // of the whole list.
    const float total = list.back().height - list.back().top;
    // With more than two views of content, the first and last entries can never be visible
    // together, which the row checks below depend on.
    ASSERT_GT(total, view * 2);

    // Followed the bottom while lines came in.
    EXPECT_NEAR(content->anchoredPosition().y, total - view, 0.5f);
    // Counts the entries that currently own a text object; the others keep only their data.
    auto rows = [&] {
        int n = 0;
        for (const auto& e : list)
            n += e.visual.Get() ? 1 : 0;
        return n;
    };
    EXPECT_GT(rows(), 0);
    EXPECT_LT(rows(), 60);
    EXPECT_EQ(list.front().visual.Get(), nullptr);
    // Remembered to show that a visible entry keeps the same object and is not given a new one
    // every frame.
    engine::Text* lastRow = list.back().visual.Get();
    ASSERT_NE(lastRow, nullptr);
    engine::Engine::Instance().Run(6);
    EXPECT_EQ(list.back().visual.Get(), lastRow);  // kept across frames

    // Scrolled to the top: the first entries get rows, the last lose theirs.
    content->SetAnchoredPosition({0, 0});
    // Rows are handed out as frames run, so moving the content alone would not change them yet.
    engine::Engine::Instance().Run(3);
    EXPECT_NE(list.front().visual.Get(), nullptr);
    EXPECT_EQ(list.back().visual.Get(), nullptr);
    // Scrolled up, a new line leaves the view where it is.
    engine::Log::Info("one more");
    Drain();
    EXPECT_NEAR(content->anchoredPosition().y, 0, 0.01f);

    console->Clear();
    EXPECT_TRUE(Console::textList().empty());
    // Checked without running a frame: Clear itself empties the list and shrinks the content to a
    // height of 10.
    EXPECT_EQ(content->rect().height, 10);
}

TEST_F(ConsoleFixture, SaveLogWritesTheShownLinesAndSharesThem) {
    // The process id keeps test processes running at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("pel_console_" + std::to_string(::getpid()));
    engine::Application::SetDataDir(dir.string());
    engine::Application::SetHeadless(true);
    // Drops intents started by earlier tests, so the count of one below belongs to this save.
    engine::Intent::ClearStarted();
    Console::SetEnabled(true);
    Console::instance()->Clear();
    Console::instance()->AddToLog("first\nsecond", engine::Color::White());
    Console::instance()->AddToLog("x", engine::Color::White());
    // Repeats the previous line, so the two fold into one entry that is saved as "(2) x".
    Console::instance()->AddToLog("x", engine::Color::White());
    engine::Log::Capture cap;
    Console::SaveLog();
    ASSERT_FALSE(cap.Entries().empty());
    const std::string line = cap.Entries()[0].message;
    ASSERT_EQ(line.rfind("Saved to ", 0), 0u) << line;
    // 9 is the length of "Saved to ", which leaves the bare path.
    const std::string path = line.substr(9);
    EXPECT_EQ(engine::Files::ParentOf(path), engine::Application::temporaryCachePath());
    // Line breaks inside an entry and between entries are both written as \r\n. An unreadable file
    // becomes an empty string and fails the comparison.
    EXPECT_EQ(engine::Files::ReadAllText(path).value_or(""), "first\r\nsecond\r\n(2) x\r\n");
    const auto shared = engine::Intent::Started();
    ASSERT_EQ(shared.size(), 1u);
    // Stops the test before the next check would dereference a null pointer.
    ASSERT_NE(shared[0].GetExtra(engine::Intent::EXTRA_TEXT), nullptr);
    EXPECT_EQ(*shared[0].GetExtra(engine::Intent::EXTRA_TEXT), "first\r\nsecond\r\n(2) x\r\n");
    engine::Application::SetDataDir("");
    std::filesystem::remove_all(dir);
}

TEST_F(ConsoleFixture, DeviceIdInGroupsOfFourAndSystemInfoShape) {
    // The hooks outlive this test, so the original is put back once the fixed id has been used.
    auto saved = Console::hooks().deviceId;
    Console::hooks().deviceId = [] { return std::string("0123456789"); };
    // Ten digits make groups of 4, 4 and 2, with no blank after the short last group.
    EXPECT_EQ(Console::DisplayDeviceID(), "0123 4567 89");
    Console::hooks().deviceId = saved;
    const std::string info = Console::GetSystemInfo();
    // Only labels are checked, because the figures depend on the machine.
    EXPECT_EQ(info.rfind("GPU Memory: ", 0), 0u);
    EXPECT_NE(info.find(" - System Memory: "), std::string::npos);
    EXPECT_NE(info.find("\nTotalUnusedReservedMemory:"), std::string::npos);
}
