/*
 * Tests the static Application interface on a Linux desktop: identity, data folders, URL opening,
 * quitting, device identifier, hashing, memory figures and reachability. Tests that change
 * settings use a fixture that gives them a fresh temporary folder and resets settings afterwards,
 * because Application keeps them for the whole process. EnvVar does the same for environment
 * variables, and its destructor runs at the end of a test body, before the fixture's TearDown.
 * Log::Capture is opened just before the calls whose messages matter, so that counts are not
 * disturbed by earlier ones.
 */
#include "engine/platform/Application.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"

namespace engine {
namespace {

// Saves and restores an environment variable.
class EnvVar {
public:
    explicit EnvVar(const char* name) : name_(name) {
        // The value is copied into a string because a later setenv may invalidate the pointer that
        // getenv returned. A variable that was not set leaves old_ without a value, so the
        // destructor unsets it again and does not leave it set to an empty string.
        if (const char* v = std::getenv(name)) old_ = v;
    }
    ~EnvVar() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }
    void Set(const char* value) { value ? setenv(name_, value, 1) : unsetenv(name_); }

private:
    // Just the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/pel_app_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    // Runs after a failed test too, so these settings do not leak into the next test of the same
    // process. The identifier is not reset here, so a test that changes it must put it back
    // itself.
    void TearDown() override {
        Application::SetDataDir("");
        Application::SetHeadless(false);
        Application::ClearOpenedUrls();
        Application::ResetQuitRequest();
        Application::SetInternetReachabilityOverride(std::nullopt);
        std::filesystem::remove_all(dir);
    }
    std::string dir;
};

TEST_F(ApplicationTest, IdentityDefaults) {
    EXPECT_EQ(Application::identifier(), "com.tavrik.pel");
    EXPECT_EQ(Application::productName(), "Pel");
    EXPECT_EQ(Application::version(), PEL_VERSION);
    EXPECT_FALSE(Application::version().empty());
    EXPECT_EQ(Application::platform(), "Linux");
    EXPECT_FALSE(Application::isMobilePlatform());
    Application::SetIdentifier("...");
    EXPECT_EQ(Application::identifier(), "...");
    Application::SetIdentifier("com.tavrik.pel");
}

TEST_F(ApplicationTest, FoldersFollowXdgUnlessADataDirIsSet) {
    EnvVar home("HOME"), data("XDG_DATA_HOME"), cache("XDG_CACHE_HOME");
    home.Set(dir.c_str());
    using Text = std::optional<std::string>;
    // nullopt means the variable is unset, which is not the same as empty. In the second row a
    // relative data home and an empty cache home are both ignored, so the paths fall back to HOME.
    // In the third row the absolute dir/xd gives dir/xd/pel.
    struct Case {
        Text dataHome, cacheHome;
        std::string wantData, wantCache;
    } cases[] = {
        {std::nullopt, std::nullopt, dir + "/.local/share/pel", dir + "/.cache/pel"},
        {"relative/ignored", "", dir + "/.local/share/pel", dir + "/.cache/pel"},
        {dir + "/xd", dir + "/xc", dir + "/xd/pel", dir + "/xc/pel"},
    };
    for (const auto& c : cases) {
        data.Set(c.dataHome ? c.dataHome->c_str() : nullptr);
        cache.Set(c.cacheHome ? c.cacheHome->c_str() : nullptr);
        EXPECT_EQ(Application::persistentDataPath(), c.wantData);
        EXPECT_EQ(Application::temporaryCachePath(), c.wantCache);
        // Asking for a path is what creates its folder, so this check has to follow the two
        // getters.
        EXPECT_TRUE(Files::IsDirectory(c.wantData) && Files::IsDirectory(c.wantCache))
            << "created on first use";
    }
    // Both XDG variables still hold the last row's values here, so the result shows that an
    // explicit data folder wins over them. The trailing slash must not be doubled: dir/run/ gives
    // dir/run/data.
    Application::SetDataDir(dir + "/run/");
    EXPECT_EQ(Application::persistentDataPath(), dir + "/run/data");
    EXPECT_EQ(Application::temporaryCachePath(), dir + "/run/cache");
    EXPECT_TRUE(Files::IsDirectory(dir + "/run/data") && Files::IsDirectory(dir + "/run/cache"));
}

TEST_F(ApplicationTest, HeadlessOpenUrlRecordsOnlyAcceptableUrls) {
    Application::SetHeadless(true);
    const char* accepted[] = {"https://play.example.com/store/apps/details?id=com.tavrik.pel", "http://x.org",
                              "mailto:a@b.cd?subject=Hi%20there", "HTTPS://UPPER.example"};
    const char* refused[] = {"",
                             "--help",
                             "file:///etc/passwd",
                             "javascript:alert(1)",
                             "https:/one-slash",
                             "https://a.b/\nnext",
                             "www.example.com",
                             "/usr/bin/xterm"};
    for (const char* url : accepted)
        EXPECT_TRUE(Application::OpenURL(url)) << url;
    // Opened after the accepted URLs, so the count below covers the refused ones alone: eight
    // URLs, eight errors.
    Log::Capture cap;
    for (const char* url : refused)
        EXPECT_FALSE(Application::OpenURL(url)) << url;
    EXPECT_EQ(cap.Count(LogType::Error), int(std::size(refused)));
    EXPECT_TRUE(cap.Contains("Application: cannot open URL \"file:///etc/passwd\""));
    // Accepted URLs are recorded in call order and unchanged, upper-case scheme included. A
    // refused URL leaves no entry.
    EXPECT_EQ(Application::OpenedUrls(), std::vector<std::string>(std::begin(accepted), std::end(accepted)));
}

// The opener gets the URL as one argument, untouched by any shell.
TEST_F(ApplicationTest, OpenUrlStartsXdgOpenWithoutAShell) {
    EnvVar path("PATH");
    const std::string script = dir + "/xdg-open", out = dir + "/args";
    // This replacement opener prints its argument count and then its arguments, with a bar after
    // each item, so one argument u gives 1|u|. It writes under a temporary name and renames the
    // file, so the polling loop below cannot see it half-written.
    ASSERT_TRUE(Files::WriteAllTextAtomic(script, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > " + out +
                                                      ".tmp && mv " + out + ".tmp " + out + "\n"));
    chmod(script.c_str(), 0755);
    // The test folder comes first so that this xdg-open is found before an installed one. The
    // system folders stay because the script needs mv.
    path.Set((dir + ":/usr/bin:/bin").c_str());
    // Holds a space, both kinds of quotes, an ampersand, backticks and a command substitution. A
    // shell in between could split or change the text, and running the substitution would create
    // the pwned file.
    const std::string url = "https://e.com/a b?q='$(touch " + dir + "/pwned)';x=`id`&y=\"z\"";
    ASSERT_TRUE(Application::OpenURL(url));
    // The opener may still be running when OpenURL returns, so the test polls for about two
    // seconds at most (200 steps of 10 ms).
    for (int i = 0; i < 200 && !Files::Exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Files::ReadAllText(out), "1|" + url + "|");
    EXPECT_FALSE(Files::Exists(dir + "/pwned"));
    // With headless mode off, the URL goes to the opener and is not recorded.
    EXPECT_TRUE(Application::OpenedUrls().empty());

    // The search path now holds a single folder without an xdg-open, so the start itself fails,
    // and OpenURL has to report that to its caller.
    path.Set(dir.c_str());
    Files::DeleteFile(script);
    Log::Capture cap;
    EXPECT_FALSE(Application::OpenURL("https://e.com"));
    EXPECT_TRUE(cap.Contains("xdg-open"));
}

TEST_F(ApplicationTest, QuitRaisesTheEventOnceAndKeepsTheFlag) {
    int raised = 0;
    auto connection = Application::quitRequested().Connect([&] { ++raised; });
    EXPECT_FALSE(Application::IsQuitRequested());
    Application::Quit();
    // The flag is already set, so this call raises nothing. ResetQuitRequest arms the event again,
    // which lets the third call take the count from 1 to 2.
    Application::Quit();
    EXPECT_TRUE(Application::IsQuitRequested());
    EXPECT_EQ(raised, 1);
    Application::ResetQuitRequest();
    Application::Quit();
    EXPECT_EQ(raised, 2);
}

TEST_F(ApplicationTest, DeviceIdentifierIsStableHexAndHidesTheMachineId) {
    std::string id = Application::deviceUniqueIdentifier();
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_EQ(Application::deviceUniqueIdentifier(), id);

    using platform_detail::MakeDeviceIdentifier;
    const std::string m1 = dir + "/m1", m2 = dir + "/m2", fallback = dir + "/state/device-id";
    ASSERT_TRUE(Files::WriteAllTextAtomic(m1, "0123456789abcdef0123456789abcdef\n"));
    ASSERT_TRUE(Files::WriteAllTextAtomic(m2, "fedcba9876543210fedcba9876543210"));
    // The files are tried in order and a missing one is passed over, so this must equal the result
    // for m1 alone.
    std::string fromM1 = MakeDeviceIdentifier({dir + "/none", m1}, fallback);
    EXPECT_EQ(fromM1, MakeDeviceIdentifier({m1}, fallback));
    EXPECT_NE(fromM1, MakeDeviceIdentifier({m2}, fallback));
    EXPECT_NE(fromM1, "0123456789abcdef0123456789abcdef") << "the raw machine id is never handed out";
    // The calls above all found a machine id, and in that case the fallback file must not be
    // created.
    EXPECT_FALSE(Files::Exists(fallback));

    // No machine id: a random id, kept and reused; a damaged file is replaced.
    std::string random = MakeDeviceIdentifier({dir + "/none"}, fallback);
    EXPECT_EQ(random.size(), 32u);
    EXPECT_EQ(MakeDeviceIdentifier({dir + "/none"}, fallback), random);
    ASSERT_TRUE(Files::WriteAllTextAtomic(fallback, "garbage"));
    Log::Capture cap;
    // The text "garbage" is no valid identifier, so a new one is made and saved. The second call
    // has to read back the same value.
    std::string renewed = MakeDeviceIdentifier({dir + "/none"}, fallback);
    EXPECT_EQ(renewed.size(), 32u);
    EXPECT_EQ(MakeDeviceIdentifier({dir + "/none"}, fallback), renewed);
    EXPECT_TRUE(cap.Contains("malformed"));
}

TEST(ApplicationHash, Sha256KnownVectors) {
    using platform_detail::Sha256Hex;
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // This message has 56 bytes. With the marker byte and the 8-byte length it needs 65, one more
    // than a block holds, so the padding spills into a second block.
    EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // 1,000,000 bytes are exactly 15,625 blocks of 64, so the padding gets a block of its own
    // after a long run of full ones.
    EXPECT_EQ(Sha256Hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(ApplicationMemory, MeminfoFieldsAndLiveFigures) {
    using platform_detail::MeminfoField;
    const char* text = "MemTotal:       16318412 kB\nMemFree:         1234 kB\nMemAvailable:   9000000 kB\n";
    EXPECT_EQ(MeminfoField(text, "MemTotal"), 16318412u);
    EXPECT_EQ(MeminfoField(text, "MemAvailable"), 9000000u);
    EXPECT_EQ(MeminfoField(text, "Mem"), std::nullopt) << "a prefix of a field is not the field";
    EXPECT_EQ(MeminfoField(text, "SwapTotal"), std::nullopt);
    // A field without digits gives no value, not zero, so the caller can tell it from a real
    // figure.
    EXPECT_EQ(MeminfoField("MemTotal: kB\n", "MemTotal"), std::nullopt);

    // These figures come from the machine that runs the test, so bounds are checked instead of
    // exact values.
    int total = Application::systemMemorySize();
    EXPECT_GT(total, 0);
    EXPECT_GT(Application::SystemMemoryAvailable(), 0);
    EXPECT_LE(Application::SystemMemoryAvailable(), total);
    EXPECT_EQ(Application::graphicsMemorySize(), 0);
}

// Two different overrides are tried, so the machine's real connection state cannot pass for both.
TEST_F(ApplicationTest, ReachabilityOverride) {
    Application::SetInternetReachabilityOverride(NetworkReachability::ReachableViaCarrierDataNetwork);
    EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
    Application::SetInternetReachabilityOverride(NetworkReachability::NotReachable);
    EXPECT_EQ(Application::internetReachability(), NetworkReachability::NotReachable);
}

}  // namespace
}  // namespace engine
