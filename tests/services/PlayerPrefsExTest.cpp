/*
 * Exercises the scrambled storage for preferences and objects, and the JSON helpers beside it.
 * Single values go to the engine's preferences under a scrambled key, and objects go to one
 * encrypted file each, named after the scrambled key. A typed object is wrapped in a member "obj"
 * while an untyped one is stored as the record's own JSON; both use the same file for a key, so a
 * key must be read in the form it was written. A missing, empty or unreadable file gives the
 * default, but content that does not fit the record throws StorageError. Several tests write raw
 * preferences or files past the class to set up damage.
 */
#include "toolkit/PlayerPrefsEx.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <set>

#include "engine/core/Log.h"
#include "services/JsonUtilityEx.h"
#include "tests/services/ServicesFixture.h"
#include "toolkit/Crypto.h"

namespace {

using Tavrik::PlayerPrefsEx;

struct Sample {
    int32_t count = 3;
    std::string label = "none";
    std::vector<float> values;
    // The order given here is the order of the members in the JSON, which the tests compare as
    // exact text.
    PEL_FIELDS(count, label, values)
    friend bool operator==(const Sample&, const Sample&) = default;
};

struct Base {
    int32_t a = 1;
    // Makes the type polymorphic, which the dynamic_cast on a loaded record depends on.
    virtual ~Base() = default;
    PEL_FIELDS(a)
};
struct Derived : Base {
    std::string b = "x";
    // The base's fields are written before the derived ones, giving "a" and then "b".
    PEL_FIELDS_DERIVED(Base, b)
};

// Uses the read result without a check, so the file must exist.
std::vector<uint8_t> FileBytes(const std::string& path) { return *engine::Files::ReadAllBytes(path); }
std::string PlainFile(const std::string& key) {
    auto plain = Tavrik::Core::Decrypt(FileBytes(PlayerPrefsEx::ObjectFilePath(key)));
    return {plain.begin(), plain.end()};
}
// Writes the bytes as they are, without encryption, so the loader meets content that did not come
// from its own save.
void WriteFile(const std::string& path, std::string_view bytes) {
    ASSERT_TRUE(engine::Files::WriteAllTextAtomic(path, bytes));
}

class PlayerPrefsExTest : public ServicesTest {};

TEST_F(PlayerPrefsExTest, StorageKeysAreStableAndSafeForFileNames) {
    bool sawReplaced = false;
    std::set<std::string> names;
    for (int i = 0; i < 400; ++i) {
        // Gives distinct keys, four in five of them with bytes outside ASCII. For i = 7 the key is
        // "Key.55433" followed by two bytes of 0x87.
        std::string key =
            "Key." + std::to_string(i * 7919) + std::string(i % 5, static_cast<char>(0x80 + i % 64));
        std::string name = PlayerPrefsEx::EncryptName(key);
        std::string plain = PlayerPrefsEx::EncryptString(key);
        // Base64 may contain a slash, which would split a file path. These characters must be gone
        // from the name, and so must the dot that starts the extension.
        EXPECT_EQ(name.find_first_of("+/=."), std::string::npos) << key;
        // Characters are replaced one for one, so the length stays the same.
        EXPECT_EQ(name.size(), plain.size());
        sawReplaced |= plain.find_first_of("+/=") != std::string::npos;
        EXPECT_EQ(PlayerPrefsEx::EncryptName(key), name);
        names.insert(name);
    }
    EXPECT_TRUE(sawReplaced);  // the sample did exercise the replacement
    // The replacement must not make two keys meet in one name, or one value would overwrite
    // another.
    EXPECT_EQ(names.size(), 400u);
    EXPECT_EQ(PlayerPrefsEx::ObjectFileName("Profile.Data"),
              PlayerPrefsEx::EncryptName("Profile.Data") + ".tavrik");
}

TEST_F(PlayerPrefsExTest, ScrambledTextsRoundTripAndHideThePlainText) {
    // The explicit length 6 keeps the zero byte inside the third text; without it the string would
    // end at "nul".
    const std::string texts[] = {"", "plain", std::string("nul\0in", 6), "\xC3\xA9t\xC3\xA9 \xF0\x9F\x8F\x8D",
                                 std::string(1000, 'x')};
    for (const auto& t : texts) {
        std::string s = PlayerPrefsEx::EncryptString(t);
        EXPECT_TRUE(Tavrik::Crypto::Base64Decode(s));
        EXPECT_EQ(PlayerPrefsEx::DecryptString(s), t);
        PlayerPrefsEx::SetString("Text.Key", t);
        EXPECT_EQ(PlayerPrefsEx::GetString("Text.Key", "default"), t);
    }
    PlayerPrefsEx::SetString("Secret", "hunter2");
    // The comparison works because scrambling the same text twice gives the same result. Lookups
    // by key rest on that too.
    EXPECT_EQ(engine::Prefs::GetString(PlayerPrefsEx::EncryptName("Secret")),
              PlayerPrefsEx::EncryptString("hunter2"));
    EXPECT_FALSE(engine::Prefs::HasKey("Secret"));
}

TEST_F(PlayerPrefsExTest, AbsentOrDamagedTextsGiveTheDefault) {
    engine::Log::Capture cap;
    // The default is returned as it is, even when it is not a scrambled text.
    EXPECT_EQ(PlayerPrefsEx::GetString("Absent", "not base64 !"), "not base64 !");
    // An absent key is an ordinary case and must not be logged as an error.
    EXPECT_EQ(cap.Count(engine::LogType::Error), 0);
    // Written straight to the engine's preferences, because SetString would scramble the text into
    // a valid one. An asterisk is not in the Base64 alphabet, so decoding has to fail.
    engine::Prefs::SetString(PlayerPrefsEx::EncryptName("Damaged"), "**broken**");
    EXPECT_EQ(PlayerPrefsEx::GetString("Damaged", "fallback"), "fallback");
    // The log names the key as the caller knows it, not its scrambled form.
    EXPECT_TRUE(cap.Contains("Damaged"));
}

TEST_F(PlayerPrefsExTest, NumbersUseTheScrambledKey) {
    for (int v : {0, -1, INT_MAX, INT_MIN}) {
        PlayerPrefsEx::SetInt("Number", v);
        EXPECT_EQ(PlayerPrefsEx::GetInt("Number", 5), v);
    }
    // Only the key is scrambled for numbers; the value itself can be read through the engine.
    // INT_MIN is the last value the loop wrote.
    EXPECT_EQ(engine::Prefs::GetInt(PlayerPrefsEx::EncryptName("Number"), 5), INT_MIN);
    EXPECT_EQ(PlayerPrefsEx::GetInt("Other", 5), 5);
    PlayerPrefsEx::SetFloat("Ratio", 0.8f);
    EXPECT_EQ(PlayerPrefsEx::GetFloat("Ratio", 1), 0.8f);
    EXPECT_EQ(PlayerPrefsEx::GetFloat("NoRatio", 1.5f), 1.5f);
    PlayerPrefsEx::Delete("Ratio");
    EXPECT_EQ(PlayerPrefsEx::GetFloat("Ratio", 1.5f), 1.5f);
}

TEST_F(PlayerPrefsExTest, TypedObjectsRoundTripInTheirWrapper) {
    Sample s{7, "seven", {0.1f, -2.5f}};
    PlayerPrefsEx::SetObject("Typed.Sample", s);
    EXPECT_EQ(PlayerPrefsEx::GetObject("Typed.Sample", Sample{}), s);
    // Pins the stored text exactly, including 0.1f written as 0.1 and not with the digits of its
    // double value.
    EXPECT_EQ(PlainFile("Typed.Sample"), R"({"obj":{"count":7,"label":"seven","values":[0.1,-2.5]}})");
    // The file lives in the persistent data folder, scrambled.
    std::string file = engine::Application::persistentDataPath() + "/" +
                       PlayerPrefsEx::EncryptName("Typed.Sample") + ".tavrik";
    EXPECT_TRUE(engine::Files::Exists(file));
    auto rawBytes = FileBytes(file);
    std::string raw(rawBytes.begin(), rawBytes.end());
    EXPECT_EQ(raw.find("seven"), std::string::npos);
    // Lists and plain values are stored through the wrapper too.
    PlayerPrefsEx::SetObject("Typed.List", std::vector<int>{3, 1, 2});
    EXPECT_EQ(PlayerPrefsEx::GetObject("Typed.List", std::vector<int>{}), (std::vector<int>{3, 1, 2}));
    // Nothing stored: the default itself.
    Sample def{9, "default", {}};
    EXPECT_EQ(PlayerPrefsEx::GetObject("Typed.Never", def), def);
}

TEST_F(PlayerPrefsExTest, UntypedObjectsAreTheRecordsOwnJson) {
    // Describes Derived to code that handles it as a Base, so saving through a Base reference
    // still writes the field b.
    const auto& type = Tavrik::RecordType<Base>::Of<Derived>();
    Derived d;
    d.a = 5;
    d.b = "five";
    PlayerPrefsEx::SetObject("Untyped", type, static_cast<const Base&>(d));
    EXPECT_EQ(PlainFile("Untyped"), R"({"a":5,"b":"five"})");
    // The fallback holds a = 1 and b = "x", so reading 5 and "five" proves that the values came
    // from the file.
    auto fallback = std::make_shared<Derived>();
    auto loaded = PlayerPrefsEx::GetObject<Base>("Untyped", type, fallback);
    // The loader has to create the described type, not a bare Base, or b would be lost.
    auto* ld = dynamic_cast<Derived*>(loaded.get());
    ASSERT_NE(ld, nullptr);
    EXPECT_EQ(ld->a, 5);
    EXPECT_EQ(ld->b, "five");
    // Nothing stored: the very default object comes back.
    EXPECT_EQ(PlayerPrefsEx::GetObject<Base>("Untyped.Never", type, fallback), fallback);
}

TEST_F(PlayerPrefsExTest, TypedAndUntypedFormsShareTheFileButDoNotMix) {
    const auto& type = Tavrik::RecordType<Base>::Of<Derived>();
    Derived d;
    d.a = 5;
    PlayerPrefsEx::SetObject("Shared", type, static_cast<const Base&>(d));
    engine::Log::Capture cap;
    // The stored text is {"a":5,"b":"x"}. It has no "obj" member, so a typed read fails and does
    // not quietly hand out the default.
    EXPECT_THROW(PlayerPrefsEx::GetObject("Shared", Sample{}), Tavrik::StorageError);
    // The typed file read as a record: its only member "obj" is not a field.
    PlayerPrefsEx::SetObject("Shared", Sample{});
    auto loaded = PlayerPrefsEx::GetObject<Base>("Shared", type, nullptr);
    ASSERT_NE(loaded, nullptr);
    // The unknown member is passed over and a keeps its initial value 1. Reading a typed file as a
    // record therefore gives a fresh record without any failure.
    EXPECT_EQ(loaded->a, 1);
    int objectFiles = 0;
    for (const auto& f : engine::Files::ListFiles(engine::Application::persistentDataPath()))
        objectFiles += f.ends_with(".tavrik");
    // One file for both writes: the second form overwrote the first.
    EXPECT_EQ(objectFiles, 1);
}

TEST_F(PlayerPrefsExTest, MissingOrEmptyFilesGiveTheDefault) {
    Sample def{4, "four", {}};
    EXPECT_EQ(PlayerPrefsEx::GetObject("Empty", def), def);
    // A file of length zero counts as nothing stored, not as damaged content.
    WriteFile(PlayerPrefsEx::ObjectFilePath("Empty"), "");
    EXPECT_EQ(PlayerPrefsEx::GetObject("Empty", def), def);
    EXPECT_FALSE(PlayerPrefsEx::LoadData("no/such/file"));
}

TEST_F(PlayerPrefsExTest, ContentThatIsNotTheRecordFailsNamesTheFileAndStaysUntouched) {
    struct Case {
        const char* what;
        std::string plain;
    };
    // The first text is cut off in the middle, the second has text where a number belongs, and the
    // third is valid JSON of the wrong shape.
    const Case cases[] = {{"not JSON", "{\"obj\": {\"count\": "},
                          {"wrong kind", R"({"obj": {"count": "many"}})"},
                          {"not an object", "[1, 2]"}};
    for (const Case& c : cases) {
        std::string file = PlayerPrefsEx::ObjectFilePath("Bad");
        // Encrypted properly, so decryption succeeds and the failure comes from the content alone.
        auto bytes = Tavrik::Core::Encrypt(
            std::span(reinterpret_cast<const uint8_t*>(c.plain.data()), c.plain.size()));
        ASSERT_TRUE(engine::Files::WriteAllBytesAtomic(file, bytes));
        engine::Log::Capture cap;
        try {
            PlayerPrefsEx::GetObject("Bad", Sample{});
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const Tavrik::StorageError& e) {
            EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << c.what;
        }
        EXPECT_TRUE(cap.Contains(file)) << c.what;
        // A failed read must leave the file byte for byte as it was, so that its data can still be
        // recovered.
        EXPECT_EQ(FileBytes(file), bytes) << c.what;
    }
    engine::Log::Capture cap;
    WriteFile(PlayerPrefsEx::ObjectFilePath("Bad"), "\x01\x02garbage");
    // The fallback is null here, yet the caller gets an exception and not a null record.
    EXPECT_THROW(PlayerPrefsEx::GetObject<Base>("Bad", Tavrik::RecordType<Base>::Of<Base>(), nullptr),
                 Tavrik::StorageError);
    EXPECT_TRUE(cap.Contains("parse error")) << "the parser's message is logged";
}

TEST_F(PlayerPrefsExTest, ReadAndWriteFailuresAreLoggedAndNeverThrown) {
    // A folder where the file should be: it can be neither read as a file nor replaced.
    std::string file = PlayerPrefsEx::ObjectFilePath("Blocked");
    std::filesystem::create_directories(file + "/inside");
    engine::Log::Capture cap;
    // A failed save is reported in the log and nowhere else, so the caller cannot tell it from a
    // successful one.
    EXPECT_NO_THROW(PlayerPrefsEx::SetObject("Blocked", Sample{}));
    EXPECT_TRUE(cap.Contains("Can't save the file: "));
    Sample def{1, "one", {}};
    // Unlike content that does not parse, a file that cannot be read at all gives the default.
    EXPECT_EQ(PlayerPrefsEx::GetObject("Blocked", def), def);
    EXPECT_TRUE(cap.Contains("Can't read file: "));
    // SaveData makes the folders it needs.
    PlayerPrefsEx::SaveData("sub/dir/blob.bin", std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(PlayerPrefsEx::LoadData("sub/dir/blob.bin"), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(PlayerPrefsExTest, DeleteRemovesTheFileOrElseThePreference) {
    PlayerPrefsEx::SetObject("Both", Sample{});
    PlayerPrefsEx::SetInt("Both", 3);
    // Each call removes one thing: the object file if there is one, otherwise the preference. A
    // key that holds both needs two calls, as the checks below show.
    PlayerPrefsEx::Delete("Both");
    EXPECT_FALSE(engine::Files::Exists(PlayerPrefsEx::ObjectFilePath("Both")));
    EXPECT_EQ(PlayerPrefsEx::GetInt("Both", -1), 3);
    PlayerPrefsEx::Delete("Both");
    EXPECT_EQ(PlayerPrefsEx::GetInt("Both", -1), -1);
}

TEST_F(PlayerPrefsExTest, ClearDataWipesDataAndCacheFolders) {
    PlayerPrefsEx::SetObject("One", Sample{});
    PlayerPrefsEx::SaveData("folder/deeper/file.bin", std::vector<uint8_t>{1});
    std::string cache = engine::Application::temporaryCachePath();
    engine::Files::CreateDirectories(cache + "/videos");
    WriteFile(cache + "/videos/v.mp4", "v");
    WriteFile(cache + "/top.txt", "t");
    PlayerPrefsEx::ClearData();
    EXPECT_FALSE(engine::Files::Exists(PlayerPrefsEx::ObjectFilePath("One")));
    // Subfolders go as well, including nested ones that SaveData made.
    EXPECT_TRUE(engine::Files::ListDirectories(engine::Application::persistentDataPath()).empty());
    EXPECT_TRUE(engine::Files::ListFiles(cache).empty());
    EXPECT_TRUE(engine::Files::ListDirectories(cache).empty());
}

TEST_F(PlayerPrefsExTest, SignedJsonDetectsAChangedCharacter) {
    Sample s{12, "signed", {1}};
    std::string signedText = Tavrik::JsonUtilityEx::ToSafeJson(s, false);
    Tavrik::SafeJson safe;
    ASSERT_TRUE(engine::FromJsonText(signedText, safe));
    EXPECT_EQ(safe.data, engine::ToJsonText(s));
    // The signature is an MD5 over the data text and the salt, so the record travels as a string
    // inside the outer object and its exact characters matter.
    EXPECT_EQ(safe.signature, Tavrik::Core::ComputeMD5(safe.data, Tavrik::Core::Salt()));
    EXPECT_EQ(Tavrik::JsonUtilityEx::FromSafeJson<Sample>(signedText, true), s);

    std::string tampered = signedText;
    // Swaps two digits for two others, so the JSON stays valid and only the signature can tell the
    // difference.
    tampered.replace(tampered.find("12"), 2, "92");
    EXPECT_FALSE(Tavrik::JsonUtilityEx::FromSafeJson<Sample>(tampered, true));
    // With false the signature is not compared, and the changed count of 92 is accepted.
    auto unchecked = Tavrik::JsonUtilityEx::FromSafeJson<Sample>(tampered, false);
    ASSERT_TRUE(unchecked);
    EXPECT_EQ(unchecked->count, 92);

    // Even without the signature check, a text that carries no data gives an empty result.
    EXPECT_FALSE(Tavrik::JsonUtilityEx::FromSafeJson<Sample>("{}", false));
    engine::Log::Capture cap;
    EXPECT_FALSE(Tavrik::JsonUtilityEx::FromSafeJson<Sample>("{not json", false));
    EXPECT_TRUE(cap.Contains("JsonUtilityEx"));
    std::string pretty = Tavrik::JsonUtilityEx::ToSafeJson(s, true);
    EXPECT_NE(pretty.find('\n'), std::string::npos);
    EXPECT_EQ(Tavrik::JsonUtilityEx::FromSafeJson<Sample>(pretty, true), s);
}

TEST_F(PlayerPrefsExTest, ListsAndArraysAreWrapped) {
    std::vector<Sample> list{{1, "a", {}}, {2, "b", {0.5f}}};
    // A list is put in a member "list", so the outermost JSON value is an object.
    std::string json = Tavrik::JsonUtilityEx::ListToJson(list);
    EXPECT_EQ(json,
              R"({"list":[{"count":1,"label":"a","values":[]},{"count":2,"label":"b","values":[0.5]}]})");
    EXPECT_EQ(Tavrik::JsonUtilityEx::ListFromJson<Sample>(json), list);
    int array[] = {4, 5};
    EXPECT_EQ(Tavrik::JsonUtilityEx::ArrayToJson<int>(array), R"({"list":[4,5]})");
    engine::Log::Capture cap;
    // A bare array lacks that wrapper; the result is an empty list and not an exception.
    EXPECT_TRUE(Tavrik::JsonUtilityEx::ListFromJson<int>("[4,5]").empty());
}

}  // namespace
