#pragma once
// Tavrik::SocialAndSharing: hands content and links to other applications: sharing a text
// (optionally with a picture), the game's store page, the store's rating page, a Telegram user
// link and the mail composer.
//
// Sharing and rating build platform intents (engine/platform/Intent.h); the links go through
// Application::OpenURL, which opens only http, https and mailto addresses. No operation reports
// an outcome: when nothing handles a link or an intent, the platform's own log line is all.
// Main thread only. Log lines carry the tag "[SocialAndSharing] ".

#include <string>

#include "engine/platform/Intent.h"

namespace Tavrik {

class SocialAndSharing {
public:
    SocialAndSharing() = delete;

    // Configuration: the store's web page for an application's details (followed by "?id=" and
    // the application's identifier) and Telegram's public user links (followed by the name).
    static inline std::string storePageAddress = "https://play.google.com/store/apps/details";
    static inline std::string telegramAddress = "https://t.me/";
    // The store application that shows the rating page.
    static constexpr const char* storePackage = "com.android.vending";

    // One intent under construction; each step returns the builder.
    class IntentClass {
    public:
        engine::Intent iObject;

        // A text to send: action ACTION_SEND, EXTRA_TITLE (only when `title` is not empty),
        // EXTRA_TEXT, type "text/plain".
        IntentClass& SetText(const std::string& message, const std::string& title);
        // ACTION_SEND with EXTRA_STREAM "file://" + `imagePath`, type "image/*".
        IntentClass& SetImageFile(const std::string& imagePath);
        // ACTION_SEND with EXTRA_STREAM `imageUrl` as given, type "image/*".
        IntentClass& SetImageUrl(const std::string& imageUrl);
        // ACTION_VIEW of `uri`; handled only by the application `packName` when it holds a ".".
        IntentClass& SetView(const std::string& packName, const std::string& uri);
        // Logs "RateUs: " + marketPackage + " " + uri, then as SetView with ACTION_EDIT.
        IntentClass& SetEdit(const std::string& marketPackage, const std::string& uri);
        // Hands the intent on (the current activity's startActivity).
        IntentClass& Start();
    };

    static void ShareText(const std::string& message, const std::string& title);
    // `filename`: the full path of a picture in the game's data or cache folder.
    static void ShareTextAndImageFile(const std::string& message, const std::string& title,
                                      const std::string& filename);
    static void ShareTextAndImageUrl(const std::string& message, const std::string& title,
                                     const std::string& imageUrl);
    // Opens storePageAddress + "?id=" + the application's identifier.
    static void OpenPage();
    // A view intent for "market://details?id=" + the identifier, restricted to `storePackage`.
    static void RateUs();
    // Opens telegramAddress + the user name (escaped, so it stays one path segment).
    static void OpenTelegram(const std::string& username);
    // Does nothing for an address of 4 characters or fewer; otherwise opens
    // "mailto:" + address + "?subject=" + subject + "&body=" + body, the subject and body
    // percent-escaped with spaces as "%20". An address holding "?", "&", "#", a blank or a
    // control character is refused (logged): it would change the link's other fields.
    static void SendEmail(const std::string& emailAddress, const std::string& subject,
                          const std::string& body);
};

}  // namespace Tavrik
