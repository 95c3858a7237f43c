/*
 * Sends text, pictures and links out of the game by two routes. Sharing and the store rating fill
 * an intent step by step and start it; the web page, the Telegram link and the mail link are
 * assembled as strings for Application::OpenURL. Each builder step writes into the same intent and
 * returns it, so the last step to set an action or type decides it, and Start has to come last.
 */
#include "services/SocialAndSharing.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "toolkit/UtilsMonoEx.h"

namespace Tavrik {

namespace {
constexpr const char* kLogName = "[SocialAndSharing] ";

// URL escaping with every "+" written as "%20".
std::string EncodeMailField(const std::string& text) {
    // A plus sign typed by the user is already "%2B" at this point, so any "+" still present
    // stands for a space. Mail links have no plus-for-space rule, and the composer would show the
    // sign itself.
    std::string escaped = MonoEx::EscapeURL(text);
    std::string out;
    out.reserve(escaped.size());
    for (char c : escaped) {
        if (c == '+') out += "%20";
        else out += c;
    }
    return out;
}

// Counts UTF-8 characters by skipping continuation bytes (binary 10xxxxxx): "é" is the two bytes
// C3 A9 and counts once.
size_t CharacterCount(std::string_view text) {
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Whether the address could end the address part of a mailto link or break the line.
bool HasLinkBreakingCharacter(std::string_view address) {
    // The unsigned type matters: as negative chars, bytes from 0x80 up would pass the `<= 0x20`
    // test and non-ASCII addresses would be refused.
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7f || c == '?' || c == '&' || c == '#') return true;
    return false;
}
}  // namespace

SocialAndSharing::IntentClass& SocialAndSharing::IntentClass::SetText(const std::string& message,
                                                                      const std::string& title) {
    iObject.SetAction(engine::Intent::ACTION_SEND);
    if (!title.empty()) iObject.PutExtra(engine::Intent::EXTRA_TITLE, title);
    iObject.PutExtra(engine::Intent::EXTRA_TEXT, message);
    iObject.SetType("text/plain");
    return *this;
}

SocialAndSharing::IntentClass& SocialAndSharing::IntentClass::SetImageFile(const std::string& imagePath) {
    return SetImageUrl("file://" + imagePath);
}

SocialAndSharing::IntentClass& SocialAndSharing::IntentClass::SetImageUrl(const std::string& imageUrl) {
    iObject.SetAction(engine::Intent::ACTION_SEND);
    iObject.PutExtra(engine::Intent::EXTRA_STREAM, imageUrl);
    iObject.SetType("image/*");
    return *this;
}

SocialAndSharing::IntentClass& SocialAndSharing::IntentClass::SetView(const std::string& packName,
                                                                      const std::string& uri) {
    iObject.SetAction(engine::Intent::ACTION_VIEW);
    iObject.SetData(uri);
    // A name without a dot, such as an empty one, leaves the choice of application to the
    // platform.
    if (packName.find('.') != std::string::npos) iObject.SetPackage(packName);
    return *this;
}

SocialAndSharing::IntentClass& SocialAndSharing::IntentClass::SetEdit(const std::string& marketPackage,
                                                                      const std::string& uri) {
    engine::Log::Info("RateUs: " + marketPackage + " " + uri);
    SetView(marketPackage, uri);
    // Must follow SetView, which sets ACTION_VIEW.
    iObject.SetAction(engine::Intent::ACTION_EDIT);
    return *this;
}

SocialAndSharing::IntentClass& SocialAndSharing::IntentClass::Start() {
    iObject.Start();
    return *this;
}

void SocialAndSharing::ShareText(const std::string& message, const std::string& title) {
    IntentClass().SetText(message, title).Start();
}

void SocialAndSharing::ShareTextAndImageFile(const std::string& message, const std::string& title,
                                             const std::string& filename) {
    IntentClass().SetText(message, title).SetImageFile(filename).Start();
}

void SocialAndSharing::ShareTextAndImageUrl(const std::string& message, const std::string& title,
                                            const std::string& imageUrl) {
    IntentClass().SetText(message, title).SetImageUrl(imageUrl).Start();
}

void SocialAndSharing::OpenPage() {
    engine::Application::OpenURL(storePageAddress +
                                 "?id=" + MonoEx::EscapeURL(engine::Application::identifier()));
}

void SocialAndSharing::RateUs() {
    IntentClass().SetView(storePackage, "market://details?id=" + engine::Application::identifier()).Start();
}

void SocialAndSharing::OpenTelegram(const std::string& username) {
    engine::Application::OpenURL(telegramAddress + MonoEx::EscapeURL(username));
}

void SocialAndSharing::SendEmail(const std::string& emailAddress, const std::string& subject,
                                 const std::string& body) {
    if (CharacterCount(emailAddress) <= 4) return;
    // The address goes into the link unescaped, so this check is what keeps it from adding fields
    // of its own.
    if (HasLinkBreakingCharacter(emailAddress)) {
        // The address is escaped for the log too, so a line break in it cannot split the line.
        engine::Log::Errorf(
            "{}the e-mail address \"{}\" holds a character that would change the mail link; "
            "the composer is not opened",
            kLogName, MonoEx::EscapeURL(emailAddress));
        return;
    }
    // Escaping keeps "&" inside its field: the subject "A & B" becomes "A%20%26%20B".
    engine::Application::OpenURL("mailto:" + emailAddress + "?subject=" + EncodeMailField(subject) +
                                 "&body=" + EncodeMailField(body));
}

}  // namespace Tavrik
