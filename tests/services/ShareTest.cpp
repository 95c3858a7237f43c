// SocialAndSharing: the intents and links it hands on (headless: recorded, nothing opened).

#include "ServicesFixture.h"
#include "engine/platform/Intent.h"
#include "services/SocialAndSharing.h"

namespace {

using engine::Application;
using engine::Intent;
using Tavrik::SocialAndSharing;

// The opened links and started intents are kept in static lists, so they are emptied on both sides
// of each test; otherwise Last and the exact list comparisons would see entries from a neighbour.
class ShareTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        Application::SetHeadless(true);
        Application::ClearOpenedUrls();
        Intent::ClearStarted();
    }
    void TearDown() override {
        Application::ClearOpenedUrls();
        Intent::ClearStarted();
        Application::SetHeadless(false);
        ServicesTest::TearDown();
    }
    static Intent Last() {
        // An ASSERT cannot be used in a function that returns a value. An empty list is recorded
        // as a failure, and an empty intent goes back so that the caller's checks fail without a
        // crash.
        auto started = Intent::Started();
        EXPECT_FALSE(started.empty());
        return started.empty() ? Intent{} : started.back();
    }
    static std::string Extra(const Intent& i, const char* name) {
        const std::string* v = i.GetExtra(name);
        // The marker stands for a missing extra, which keeps it apart from an extra that is
        // present but empty.
        return v ? *v : "<none>";
    }
};

TEST_F(ShareTest, ShareIntentsCarryTextTitleAndPicture) {
    SocialAndSharing::ShareText("Beat level 3!", "");
    Intent text = Last();
    EXPECT_EQ(text.action(), Intent::ACTION_SEND);
    EXPECT_EQ(text.type(), "text/plain");
    EXPECT_EQ(Extra(text, Intent::EXTRA_TEXT), "Beat level 3!");
    EXPECT_EQ(text.GetExtra(Intent::EXTRA_TITLE), nullptr);  // empty title: no title extra

    SocialAndSharing::ShareTextAndImageFile("Look", "Pel", "/data/shot.png");
    Intent file = Last();
    EXPECT_EQ(file.type(), "image/*");
    EXPECT_EQ(Extra(file, Intent::EXTRA_TITLE), "Pel");
    EXPECT_EQ(Extra(file, Intent::EXTRA_TEXT), "Look");
    EXPECT_EQ(Extra(file, Intent::EXTRA_STREAM), "file:///data/shot.png");

    SocialAndSharing::ShareTextAndImageUrl("Look", "Pel", "https://example.com/p.png");
    EXPECT_EQ(Extra(Last(), Intent::EXTRA_STREAM), "https://example.com/p.png");
    EXPECT_TRUE(Application::OpenedUrls().empty());
}

// The store page and the channel open as web links, while rating starts an intent aimed at the
// store application; hence two separate lists are checked.
TEST_F(ShareTest, StoreAndTelegramLinks) {
    engine::Log::Capture cap;  // the rating intent has no handler on the desktop
    SocialAndSharing::OpenPage();
    SocialAndSharing::RateUs();
    Intent rate = Last();
    EXPECT_EQ(rate.action(), Intent::ACTION_VIEW);
    EXPECT_EQ(rate.data(), "market://details?id=" + Application::identifier());
    EXPECT_EQ(rate.package(), "com.android.vending");

    SocialAndSharing::OpenTelegram("pel_riders");
    // Slashes, the question mark and the equals sign are percent-encoded, so the name cannot climb
    // out of its path or add a query.
    SocialAndSharing::OpenTelegram("x/../../evil?a=b");  // stays one path segment
    EXPECT_EQ(
        Application::OpenedUrls(),
        (std::vector<std::string>{"https://play.google.com/store/apps/details?id=com.tavrik.pel",
                                  "https://t.me/pel_riders", "https://t.me/x%2F..%2F..%2Fevil%3Fa%3Db"}));

    SocialAndSharing::IntentClass edit;
    edit.SetEdit("com.android.vending", "market://details?id=x");
    EXPECT_EQ(edit.iObject.action(), Intent::ACTION_EDIT);
    EXPECT_EQ(edit.iObject.package(), "com.android.vending");
    EXPECT_TRUE(cap.Contains("RateUs: com.android.vending market://details?id=x"));
    SocialAndSharing::IntentClass view;
    view.SetView("nopackage", "https://example.com");
    EXPECT_EQ(view.iObject.package(), "");  // no full stop: any application
}

// An address is refused if its domain has no full stop, as in a@bc, or if it holds a space, ? or
// &, which could add fields such as an attachment. In the subject and body a blank becomes %20, a
// plus %2B and a newline %0A, and other letters are encoded by their UTF-8 bytes.
TEST_F(ShareTest, EmailLinks) {
    struct Case {
        const char* address;
        const char* subject;
        const char* body;
        const char* opened;  // "" when nothing opens
    };
    const Case cases[] = {
        {"a@bc", "Hi", "", ""},
        {"a@b.c", "Hi", "", "mailto:a@b.c?subject=Hi&body="},
        {"dev@pel.game", "Bug report + idea", "line 1\nline 2",
         "mailto:dev@pel.game?subject=Bug%20report%20%2B%20idea&body=line%201%0Aline%202"},
        {"dev@pel.game", "Привет", "",
         "mailto:dev@pel.game?subject=%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82&body="},
        {"a@b.c?attach=/etc/passwd", "Hi", "", ""},
        {"a@b.c&cc=x@y.z", "Hi", "", ""},
        {"a b@c.d", "Hi", "", ""},
    };
    // One capture spans the whole table, since the warning comes from only some of the rows.
    engine::Log::Capture cap;
    for (const Case& c : cases) {
        Application::ClearOpenedUrls();
        SocialAndSharing::SendEmail(c.address, c.subject, c.body);
        std::vector<std::string> expected;
        if (*c.opened) expected.push_back(c.opened);
        EXPECT_EQ(Application::OpenedUrls(), expected) << c.address;
    }
    EXPECT_TRUE(cap.Contains("would change the mail link"));
}

}  // namespace
