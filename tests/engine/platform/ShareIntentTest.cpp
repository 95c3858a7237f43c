/*
 * Tests what starting an Intent does on the desktop. A view intent goes through the URL opener of
 * Application. A share is just remembered and logged in headless mode; otherwise it becomes a JSON
 * record in the shared folder, with a copy of the attached picture if its path passes the checks.
 * The fixture starts out headless and clears the opened URLs and the started intents before and
 * after a test, because both lists belong to the process.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/platform/Intent.h"

namespace engine {
namespace {

class ShareIntentTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/pel_intent_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // The data folder lies one level below dir, which leaves room beside it for files that are
        // not the game's own.
        Application::SetDataDir(dir + "/app");
        Application::SetHeadless(true);
        Application::ClearOpenedUrls();
        Intent::ClearStarted();
    }
    void TearDown() override {
        Application::SetDataDir("");
        Application::SetHeadless(false);
        Application::ClearOpenedUrls();
        Intent::ClearStarted();
        std::filesystem::remove_all(dir);
    }
    static Intent Send(const std::string& stream = "") {
        Intent i;
        i.SetAction(Intent::ACTION_SEND)
            .PutExtra(Intent::EXTRA_TITLE, "Title")
            .PutExtra(Intent::EXTRA_TEXT, "Hi");
        i.SetType("text/plain");
        if (!stream.empty()) i.PutExtra(Intent::EXTRA_STREAM, stream).SetType("image/*");
        return i;
    }
    // The records written to the shared folder, parsed.
    static std::vector<Json> SharedRecords() {
        std::vector<Json> out;
        // The folder also holds copied pictures, so files with other extensions are passed over.
        for (const auto& f : Files::ListFiles(Intent::SharedFolder()))
            if (f.ends_with(".json")) out.push_back(*ParseJson(*Files::ReadAllText(f)));
        return out;
    }
    std::string WriteFile(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The temporary stream closes at the end of the statement, so the file is complete when
        // the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string dir;
};

TEST_F(ShareIntentTest, ViewGoesThroughTheUrlOpenerOnlyWithoutAPackage) {
    Log::Capture cap;
    struct Case {
        const char* uri;
        const char* package;
        bool handled;
    };
    // The last member is the expected result of Start. A package name rules out the opener even
    // for a plain https address. Without one the opener's own check decides, so the market and
    // file schemes and an empty URI fail.
    const Case cases[] = {
        {"https://example.com/a", "", true},
        {"mailto:a@b.cd", "", true},
        {"market://details?id=com.tavrik.pel", "com.android.vending", false},  // no store app here
        {"https://example.com/a", "com.android.chrome", false},
        {"market://details?id=com.tavrik.pel", "", false},  // the opener refuses the scheme
        {"file:///etc/passwd", "", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        Intent i;
        i.SetAction(Intent::ACTION_VIEW).SetData(c.uri).SetPackage(c.package);
        EXPECT_EQ(i.Start(), c.handled) << c.uri << " " << c.package;
    }
    // Two of the seven cases reach the opener, but Started holds all seven, because an intent is
    // recorded whether or not it could be handled.
    EXPECT_EQ(Application::OpenedUrls(),
              (std::vector<std::string>{"https://example.com/a", "mailto:a@b.cd"}));
    EXPECT_EQ(Intent::Started().size(), std::size(cases));
    EXPECT_TRUE(cap.Contains("no application on this desktop handles"));
}

TEST_F(ShareIntentTest, HeadlessShareIsRecordedAndWritesNothing) {
    Log::Capture cap;
    EXPECT_TRUE(Send().Start());
    ASSERT_EQ(Intent::Started().size(), 1u);
    EXPECT_EQ(*Intent::Started()[0].GetExtra(Intent::EXTRA_TEXT), "Hi");
    EXPECT_TRUE(cap.Contains("Intent: shared \"Title\": \"Hi\""));
    // Not even the folder may exist, so asking for its path must not create it.
    EXPECT_FALSE(Files::Exists(Intent::SharedFolder()));
}

TEST_F(ShareIntentTest, DesktopShareWritesARecordAndCopiesOnlyPicturesOfTheGamesFolders) {
    Application::SetHeadless(false);
    const std::string data = Application::persistentDataPath();
    // The upper-case extension shows that the picture check ignores case.
    const std::string inside = WriteFile(data + "/shots/shot.PNG", "png-bytes");
    const std::string outside = WriteFile(dir + "/elsewhere/secret.png", "secret");
    const std::string escaping = data + "/../elsewhere/secret.png";
    const std::string notPicture = WriteFile(data + "/Profile.Data.tavrik", "profile");
    Log::Capture cap;
    // A rejected attachment does not fail the share: Start still returns true and the record is
    // written, just without a copy.
    for (const std::string& stream :
         {"file://" + inside, "file://" + outside, "file://" + escaping, "file://" + notPicture,
          std::string("file://shots/shot.PNG"), std::string("https://example.com/pic.png")})
        ASSERT_TRUE(Send(stream).Start()) << stream;
    ASSERT_TRUE(Send().Start());

    std::vector<Json> records = SharedRecords();
    // Six shares with a stream and one without give seven records.
    ASSERT_EQ(records.size(), 7u);
    int copies = 0;
    for (const Json& r : records) {
        EXPECT_EQ(r["action"], Intent::ACTION_SEND);
        EXPECT_EQ(r["title"], "Title");
        EXPECT_EQ(r["text"], "Hi");
        // streamFile names the copy inside the shared folder. A record without it had no
        // attachment or had one that was rejected.
        if (!r.contains("streamFile")) continue;
        ++copies;
        EXPECT_EQ(r["stream"], "file://" + inside);
        std::string copy = Files::Combine(Intent::SharedFolder(), r["streamFile"].get<std::string>());
        // The source is shot.PNG, so the copy gets its extension in lower case.
        EXPECT_TRUE(copy.ends_with(".png"));
        EXPECT_EQ(*Files::ReadAllText(copy), "png-bytes");
    }
    // Of the six streams, the picture inside the data folder is the single one that may be copied.
    EXPECT_EQ(copies, 1);
    EXPECT_TRUE(cap.Contains("is not in the game's data or cache folder"));
    EXPECT_TRUE(cap.Contains("is not a picture file"));
    EXPECT_TRUE(cap.Contains("is not an absolute path"));
    // Goes by the files on disk and not by the records, so a copy that no record mentions would be
    // noticed too.
    for (const auto& f : Files::ListFiles(Intent::SharedFolder())) {
        if (f.ends_with(".json")) continue;
        EXPECT_EQ(*Files::ReadAllText(f), "png-bytes") << f;
    }
}

}  // namespace
}  // namespace engine
