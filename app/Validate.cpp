// Contents: the content check (pel --validate).
//   helpers                 catalogue ids, JSON descriptions, path lookups, reader error parts
//   Checker                 every asset file in turn:
//     object trees            templates and scenes: objects, components, pick-up spots, links,
//                             unknown and mistyped members
//     configuration assets    configuration records, level definitions, sound names
//     catalogue folders       folders the game picks files from by id
//   public                  ValidateAssets, ProblemLine, RunValidate

#include "app/Validate.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "engine/core/Json.h"
#include "engine/core/Object.h"
#include "engine/core/Resources.h"
#include "gameplay/Factory.h"
#include "gameplay/LevelConfig.h"
#include "gameplay/PickUp.h"
#include "gameplay/Spline.h"

namespace fs = std::filesystem;

namespace pel {

namespace {

using engine::Json;

// These folder names are relative to an assets root and end in a slash, so a file name or theme
// folder can be appended directly. The slash also keeps the prefix tests on relative paths exact:
// a neighbour such as "Game/Roads/SegmentsOld/" does not match kSegmentsFolder.
constexpr const char* kLevelsFolder = "Game/Levels/";
constexpr const char* kRidersFolder = "Game/Riders/";
constexpr const char* kSegmentsFolder = "Game/Roads/Segments/";
constexpr const char* kPickUpsFolder = "Prefabs/PickUps/";

// Every number in a file name, in order ("Level_07" gives 7): how the catalogue numbers files.
std::vector<long long> IdsOf(const std::string& stem) {
    // Digit runs are collected from left to right, so "Theme_2_07" gives 2 and 7, and a name
    // without digits gives an empty list. Callers use emptiness to mean "has no id".
    std::vector<long long> ids;
    for (size_t i = 0; i < stem.size();) {
        if (!std::isdigit(static_cast<unsigned char>(stem[i]))) {
            ++i;
            continue;
        }
        long long v = 0;
        while (i < stem.size() && std::isdigit(static_cast<unsigned char>(stem[i]))) {
            // Clamping after each digit keeps v at or below 2^40, so the next multiplication by
            // ten cannot overflow however long the digit run is.
            v = std::min<long long>(v * 10 + (stem[i] - '0'), 1LL << 40);
            ++i;
        }
        ids.push_back(v);
    }
    return ids;
}

std::string Quoted(const std::string& s) { return fmt::format("\"{}\"", s); }

// How a JSON value reads in a message: "a string \"eight\"", "the number 3", "an array".
std::string Describe(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return j.get<bool>() ? "true" : "false";
        case Json::value_t::string:
            return "a string " + Quoted(j.get<std::string>());
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return "the number " + j.dump();
        case Json::value_t::array:
            return fmt::format("an array of {}", j.size());
        case Json::value_t::object:
            return "an object";
        default:
            return "a value";
    }
}

// The value at a member path as the engine's readers write it ("children[2].components[0](Road).width";
// the parenthesised type names are skipped). Null when the path does not lead anywhere.
const Json* Lookup(const Json& root, const std::string& path) {
    // For the path in the comment above, the steps are: member children, element 2, member
    // components, element 0, "(Road)" skipped, member width. An empty path returns the root
    // itself. The result points into `root`, so it is valid only while that document lives.
    const Json* at = &root;
    size_t i = 0;
    while (i < path.size() && at) {
        char c = path[i];
        if (c == '.') {
            ++i;
        } else if (c == '(') {
            size_t end = path.find(')', i);
            if (end == std::string::npos) return nullptr;
            i = end + 1;
        } else if (c == '[') {
            size_t end = path.find(']', i);
            if (end == std::string::npos || !at->is_array()) return nullptr;
            // strtoul stops at the closing bracket by itself, so the index needs no substring of
            // its own.
            size_t index = std::strtoul(path.c_str() + i + 1, nullptr, 10);
            if (index >= at->size()) return nullptr;
            at = &(*at)[index];
            i = end + 1;
        } else {
            size_t end = path.find_first_of(".[(", i);
            // A member name runs up to the next '.', '[' or '(' or to the end of the path, so a
            // key that contains one of these characters cannot be addressed.
            if (end == std::string::npos) end = path.size();
            if (!at->is_object()) return nullptr;
            auto it = at->find(path.substr(i, end - i));
            if (it == at->end()) return nullptr;
            at = &*it;
            i = end;
        }
    }
    return at;
}

// These are the characters a reader's member path is made of. A space is not among them, which is
// what lets SplitReaderError tell a path from a sentence.
bool IsPathChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '[' || c == ']' ||
           c == '(' || c == ')';
}

// Splits the engine readers' "path: message" (possibly "path: path: message") into the two.
void SplitReaderError(const std::string& error, std::string& member, std::string& message) {
    // Takes path parts off the front until a part holds a character no path has.
    // "components[0](Road): width: expected a number" gives the member "components[0](Road).width"
    // and the message "expected a number". Parts are appended to `member`, so the caller must pass
    // it in empty.
    size_t start = 0;
    for (;;) {
        size_t colon = error.find(": ", start);
        // Stopping on an empty part as well guarantees that part[0] below exists.
        if (colon == std::string::npos || colon == start) break;
        bool path = true;
        for (size_t i = start; i < colon && path; ++i)
            path = IsPathChar(error[i]);
        if (!path) break;
        std::string part = error.substr(start, colon - start);
        // A part that starts with '.' or '[' already carries its own separator, so a dot is added
        // only before a plain name.
        if (!member.empty() && part[0] != '.' && part[0] != '[') member += '.';
        member += part;
        start = colon + 2;
    }
    message = error.substr(start);
}

// Walks the assets folder once and gathers the problems in the order it meets them. Nearly every
// check goes through Add, and Run must set root_ first, because CheckFile and
// CheckCatalogueFolders build their paths from it. The summary is held by reference and has to
// outlive the checker.
class Checker {
public:
    explicit Checker(ValidateSummary& summary) : summary_(summary) {}

    void Run() {
        root_ = engine::Resources::AssetsFolder();
        std::vector<fs::path> files;
        std::error_code ec;
        // The error_code overloads hand a file system failure back in ec instead of throwing it.
        for (auto it = fs::recursive_directory_iterator(root_, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file(ec) && it->path().filename().string()[0] != '.')
                files.push_back(it->path());
        }
        // Directory iteration has no defined order. Sorting makes two runs over the same files
        // print the same report.
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files)
            CheckFile(f);
        CheckCatalogueFolders();
    }

    std::vector<AssetProblem> problems;

private:
    void Add(const std::string& file, std::string member, std::string message) {
        problems.push_back({file, std::move(member), std::move(message)});
    }

    // Matches file and member path exactly, so it finds an earlier line only if that line was
    // added under the same spelling of the path. CompareMembers relies on this to keep one fault
    // to one line.
    bool Reported(const std::string& file, const std::string& member) const {
        for (const auto& p : problems)
            if (p.file == file && p.member == member) return true;
        return false;
    }

    // An engine reader's complaint, with the value it met where the message says what it expected.
    void AddReaderError(const std::string& file, const Json& doc, const std::string& prefix,
                        const std::string& error) {
        // With the prefix "template" and the error "children[0].components[1](Road).width:
        // expected a number", the reported member is
        // "template.children[0].components[1](Road).width". If the document holds the string eight
        // there, the message becomes: a string "eight" (expected a number).
        std::string member, message;
        SplitReaderError(error, member, message);
        std::string full = prefix;
        if (!member.empty()) {
            if (!full.empty() && member[0] != '.' && member[0] != '[') full += '.';
            full += member;
        }
        // What the template builder expected, where its message leaves it out.
        static const std::pair<const char*, const char*> kExpected[] = {
            {"no object at path", "a path of object names from the template's root"},
            {"has no component of the field's type", "an object with a component of the field's type"},
            {"unknown component type", "a registered component type"},
            {"unknown transform type", "Transform or RectTransform"},
            {"unknown layer", "a layer named in Configs/PhysicsLayers"},
        };
        // A hint is added only while the message has no parenthesis. That leaves messages that
        // already explain themselves alone, and it stops a second table entry from matching once
        // one hint has been appended.
        for (const auto& [start, expected] : kExpected)
            if (message.find(start) != std::string::npos && message.find('(') == std::string::npos)
                message += fmt::format(" ({})", expected);
        // The lookup starts at the document's root, so it needs the full path with the prefix, not
        // the reader's own path. When the path leads nowhere, for example because the member is
        // absent, the text falls back to "wrong value".
        if (message.rfind("expected ", 0) == 0) {
            const Json* value = Lookup(doc, full);
            message = value ? fmt::format("{} ({})", Describe(*value), message)
                            : fmt::format("wrong value ({})", message);
        }
        Add(file, full.empty() ? "(root)" : full, message);
    }

    void CheckFile(const fs::path& path) {
        // Counted before the extension test, so images, sounds and other files are part of the
        // total although only .json files are examined further.
        ++summary_.files;
        const std::string file = fs::relative(path, root_).generic_string();
        if (path.extension() != ".json") return;
        std::ifstream in(path, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        std::string error;
        auto doc = engine::ParseJson(ss.str(), &error);
        if (!doc) {
            Add(file, "(text)", fmt::format("does not parse: {} (JSON text)", error));
            return;
        }
        if (!doc->is_object()) {
            Add(file, "(root)",
                fmt::format("{} (an object with \"template\", \"asset\" or \"objects\")", Describe(*doc)));
            return;
        }
        // The order of these tests decides what a file is: one with both "template" and "asset" is
        // checked as a template only.
        if (doc->contains("template")) {
            CheckTree(file, *doc, "template", (*doc)["template"]);
        } else if (doc->contains("asset")) {
            CheckAsset(file, *doc);
        } else if (doc->contains("objects")) {
            const Json& objects = (*doc)["objects"];
            if (!objects.is_array()) {
                Add(file, "objects", fmt::format("{} (an array of object trees)", Describe(objects)));
                return;
            }
            // The prefix names the element from the document's root, such as "objects[2]", so that
            // AddReaderError can look the value up again in `doc`.
            for (size_t i = 0; i < objects.size(); ++i)
                CheckTree(file, *doc, fmt::format("objects[{}]", i), objects[i]);
        } else {
            Add(file, "(root)",
                "neither a template, an asset nor a scene (\"template\", \"asset\" or \"objects\")");
        }
    }

    // ---- object trees ----

    void CheckTree(const std::string& file, const Json& doc, const std::string& prefix, const Json& tree) {
        // Counts trees, not files: a scene with three entries in "objects" adds three. Each tree
        // is checked twice over, first by letting the engine build it and report its errors, then
        // by walking the JSON for what the checks below look for.
        ++summary_.templates;
        std::vector<std::string> errors;
        engine::Object* built = engine::Resources::BuildTemplate(tree, file, &errors);
        for (const std::string& e : errors)
            AddReaderError(file, doc, prefix, e);
        // The object is built only for the errors it produces, so it is destroyed at once and does
        // not stay in the engine while the remaining files are checked.
        if (built) engine::Destroy(built);
        if (!tree.is_object()) return;
        // Whether the tree is a road segment is decided by the file's folder alone, and it
        // switches on the control point check in CheckObject.
        CheckObject(file, prefix, tree, file.rfind(kSegmentsFolder, 0) == 0);
        CheckUnknownMembers(file, prefix, tree);
    }

    static bool HasComponent(const Json& object, const engine::TypeInfo& type) {
        auto it = object.find("components");
        if (it == object.end() || !it->is_array()) return false;
        for (const Json& c : *it)
            if (c.is_object() && c.value("component", std::string()) == type.name) return true;
        return false;
    }

    static bool IsActive(const Json& object) {
        // A missing "active" member means active; only the JSON value false switches an object
        // off.
        return !object.contains("active") || object["active"] != false;
    }

    // Active control points below (and on) an object, as the spline counts them.
    static int CountSplinePoints(const Json& object) {
        // An inactive object returns 0 before its children are visited, so it removes its whole
        // subtree from the count. A spline with two active point children counts 2; with one of
        // them switched off it counts 1, and CheckObject reports it.
        if (!object.is_object() || !IsActive(object)) return 0;
        int n = HasComponent(object, engine::TypeOf<Tavrik::Spline::SplinePoint>()) ? 1 : 0;
        if (auto it = object.find("children"); it != object.end() && it->is_array())
            for (const Json& c : *it)
                n += CountSplinePoints(c);
        return n;
    }

    void CheckObject(const std::string& file, const std::string& where, const Json& object,
                     bool roadSegment) {
        // Recurses through "children" and extends `where` on the way, so a nested component is
        // reported as, for example, "template.children[1].components[0](Type)". That is the form
        // the engine's readers use and Lookup understands.
        if (!object.is_object()) return;
        if (auto it = object.find("components"); it != object.end() && it->is_array()) {
            for (size_t i = 0; i < it->size(); ++i) {
                const Json& c = (*it)[i];
                if (!c.is_object()) continue;
                const std::string type = c.value("component", std::string());
                const std::string member = fmt::format("{}.components[{}]({})", where, i, type);
                if (type == engine::TypeOf<Pel::PickUpSpawner>().name) CheckPickUpSpot(file, member, c);
                if (roadSegment && type == engine::TypeOf<Tavrik::Spline::Spline>().name) {
                    // Counting starts at the object that carries the spline, not at the root of
                    // the tree, so points elsewhere in the segment do not help it.
                    int points = CountSplinePoints(object);
                    if (points < 2)
                        Add(file, member,
                            fmt::format(
                                "the spline has {} control point{} (at least 2 active children with {})",
                                points, points == 1 ? "" : "s",
                                engine::TypeOf<Tavrik::Spline::SplinePoint>().name));
                }
                // Runs for each component object whatever its type, including types the registry
                // does not know, because a link is recognised by its shape alone.
                CheckResourceLinks(file, member, c);
            }
        }
        if (auto it = object.find("children"); it != object.end() && it->is_array())
            for (size_t i = 0; i < it->size(); ++i)
                CheckObject(file, fmt::format("{}.children[{}]", where, i), (*it)[i], roadSegment);
    }

    void CheckPickUpSpot(const std::string& file, const std::string& member, const Json& component) {
        auto it = component.find("type");
        if (it == component.end() || !it->is_number_integer()) return;  // the reader reports other kinds
        const long long type = it->get<long long>();
        // The range test comes before the cast, so TypeName is asked only about 0 to 3. A value
        // such as 7 gets the empty name and is reported just below, before a template path is made
        // from it.
        const char* name =
            type >= 0 && type <= 3
                ? Pel::PickUpSpawner::TypeName(static_cast<Pel::PickUpSpawner::PickUpType>(type))
                : "";
        if (!*name) {
            Add(file, member + ".type",
                fmt::format("{} is not a pick-up type (0 Heal, 1 Accelerator, 2 Decelerator, 3 Crowbar)",
                            type));
            return;
        }
        // The template's file is named after the pick-up type, so the path is the folder plus the
        // type's name, and FindFile is given the extension separately.
        const std::string templatePath = std::string(kPickUpsFolder) + name;
        if (!engine::Resources::FindFile(templatePath, {"json"}))
            Add(file, member + ".type",
                fmt::format("{} ({}) has no template (the file {}.json)", type, name, templatePath));
    }

    // Members written {"resource": "Path"} name a file that must exist.
    void CheckResourceLinks(const std::string& file, const std::string& member, const Json& j) {
        if (j.is_object()) {
            // Only an object whose single member is "resource" counts as a link. One with further
            // members is treated as ordinary data, and its members are searched in turn.
            if (auto it = j.find("resource"); it != j.end() && it->is_string() && j.size() == 1) {
                const std::string path = it->get<std::string>();
                // An empty path means that nothing is linked and passes. Otherwise a file with one
                // of these extensions is enough; whether its kind suits the member is not tested
                // here.
                if (!path.empty() && !engine::Resources::FindFile(path, {"json", "png", "jpg", "wav", "ogg",
                                                                         "txt", "mp4", "ttf", "otf"}))
                    Add(file, member,
                        fmt::format("no resource {} (an existing file below the assets folder)",
                                    Quoted(path)));
                return;
            }
            for (auto it = j.begin(); it != j.end(); ++it)
                CheckResourceLinks(file, member + "." + it.key(), it.value());
        } else if (j.is_array()) {
            for (size_t i = 0; i < j.size(); ++i)
                CheckResourceLinks(file, fmt::format("{}[{}]", member, i), j[i]);
        }
    }

    // Members the type's field list does not have: read the component as the loader does, write
    // it back through the same list, and name what did not come back.
    void CheckUnknownMembers(const std::string& file, const std::string& where, const Json& object) {
        if (!object.is_object()) return;
        // This list and the text of the message below name the same keys. A new key for objects
        // has to be added to both, or files that use it are reported.
        static const char* kObjectMembers[] = {"name",      "active",     "tag",     "layer",
                                               "transform", "components", "children"};
        for (auto it = object.begin(); it != object.end(); ++it)
            if (std::find_if(std::begin(kObjectMembers), std::end(kObjectMembers),
                             [&](const char* m) { return it.key() == m; }) == std::end(kObjectMembers))
                Add(file, where + "." + it.key(),
                    "unknown member (name, active, tag, layer, transform, components or children)");
        if (auto it = object.find("components"); it != object.end() && it->is_array())
            for (size_t i = 0; i < it->size(); ++i) {
                const Json& c = (*it)[i];
                if (!c.is_object() || !c.contains("component") || !c["component"].is_string()) continue;
                const engine::TypeInfo* t = engine::Types::Find(c["component"].get<std::string>());
                // Only a component type that can be created, read and written on its own has a
                // round trip to compare. Transforms and unregistered types are passed over here.
                if (!t || !t->isComponent || !t->create || !t->read || !t->write || t->isTransform) continue;
                Json written = RoundTrip(*t, c);
                // Null means there is nothing to compare against; going on would give no usable
                // list of known members.
                if (written.is_null()) continue;
                CompareMembers(file, fmt::format("{}.components[{}]({})", where, i, t->name), c, written,
                               "component");
            }
        if (auto it = object.find("children"); it != object.end() && it->is_array())
            for (size_t i = 0; i < it->size(); ++i)
                CheckUnknownMembers(file, fmt::format("{}.children[{}]", where, i), (*it)[i]);
    }

    // The value read through the type's field list and written back through it (references
    // read as nothing). Null when the type cannot be made on its own.
    static Json RoundTrip(const engine::TypeInfo& type, const Json& members) {
        // Members the file leaves out come back with the type's defaults, which does no harm
        // because CompareMembers walks only the members that were given. Errors collected in this
        // context are dropped: CheckTree has already reported those from building the same tree.
        std::unique_ptr<engine::Tracked> made(type.create());
        if (!made) return nullptr;
        engine::JsonReadContext ctx;
        // A component made on its own has no tree around it in which a reference could be found,
        // so the handler accepts each reference and does nothing.
        ctx.onReference = [](const Json&, void*, const std::type_info&, bool (*)(void*, void*)) {};
        type.read(*made, members, ctx);
        Json out;
        type.write(*made, out);
        return out;
    }

    void CompareMembers(const std::string& file, const std::string& where, const Json& given,
                        const Json& written, const char* typeKey) {
        // The given value leads and the written one is only consulted. For {"width": 3, "widht":
        // 4} against {"width": 3}, the second member is reported as unknown with "width" as the
        // choice. Pairs of other kinds, such as a string against a number, pass without a line
        // here.
        if (given.is_object() && written.is_object()) {
            for (auto it = given.begin(); it != given.end(); ++it) {
                // The type tag selects the type and is not one of its fields, so it is skipped.
                // The recursive calls pass nullptr, so a nested member with the same name is
                // compared like the rest.
                if (typeKey && it.key() == typeKey) continue;
                const std::string member = where.empty() ? it.key() : where + "." + it.key();
                auto w = written.find(it.key());
                if (w == written.end()) {
                    Add(file, member, fmt::format("unknown member (one of: {})", Names(written)));
                    continue;
                }
                CompareMembers(file, member, it.value(), *w, nullptr);
            }
        } else if (given.is_number() && (written.is_null() || written.is_number())) {
            // A number the member's type cannot hold comes back changed (a whole number cut to
            // the type's width, a float beyond its range written as nothing).
            // A reader that refuses such a number has said so already: one line per fault.
            const bool cut = given.is_number_integer() && written.is_number() && given != written;
            // The whole number 300 in an unsigned 8-bit member comes back as 44 and is reported. A
            // 3 that comes back as 3.0 compares equal. A fraction such as 0.1 may change slightly
            // when stored as a float, which is why only whole numbers are tested for a changed
            // value.
            if ((cut || written.is_null()) && !Reported(file, where))
                Add(file, where,
                    fmt::format("{} is out of range (a value the member's {} can hold)", given.dump(),
                                given.is_number_integer() ? "whole-number type" : "type"));
        } else if (given.is_array() && written.is_array()) {
            // Elements are paired by index up to the shorter length.
            for (size_t i = 0; i < given.size() && i < written.size(); ++i)
                CompareMembers(file, fmt::format("{}[{}]", where, i), given[i], written[i], nullptr);
        }
    }

    static std::string Names(const Json& object) {
        std::string s;
        for (auto it = object.begin(); it != object.end(); ++it)
            s += (s.empty() ? "" : ", ") + it.key();
        return s.empty() ? "none" : s;
    }

    // ---- configuration assets ----

    void CheckAsset(const std::string& file, const Json& doc) {
        ++summary_.assets;
        // CheckFile has made sure that "asset" exists, which indexing a const document requires. A
        // tag that is not a string is treated as an empty type name.
        const Json& typeJson = doc["asset"];
        const std::string typeName = typeJson.is_string() ? typeJson.get<std::string>() : "";
        const engine::TypeInfo* t = engine::Types::Find(typeName);
        if (!t || !t->create || t->isComponent) {
            Add(file, "asset",
                fmt::format("unknown asset type {} (a registered asset type)", Quoted(typeName)));
            return;
        }
        std::unique_ptr<engine::Tracked> made(t->create());
        // The cast only borrows the pointer; `made` keeps ownership and frees the object on each
        // way out, including the early return.
        auto* asset = dynamic_cast<engine::Asset*>(made.get());
        if (!asset) {
            Add(file, "asset",
                fmt::format("{} is not an asset type (a configuration asset type)", Quoted(typeName)));
            return;
        }
        // Reading comes before the round trip for two reasons: the write needs the loaded values,
        // and the reader's errors must already be listed for Reported to suppress a second line
        // about the same number.
        if (t->read) {
            engine::JsonReadContext ctx;
            t->read(*asset, doc, ctx);
            for (const std::string& e : ctx.errors)
                AddReaderError(file, doc, "", e);
        }
        if (t->write) {
            Json written;
            t->write(*asset, written);
            // The path starts empty, so members are reported by their bare names, such as
            // "killCountToWin".
            CompareMembers(file, "", doc, written, "asset");
        }
        // The checks below work on the loaded object rather than the JSON, so a member the file
        // omits is judged by its default value.
        if (auto* level = dynamic_cast<Pel::LevelConfig*>(asset)) CheckLevel(file, *level);
        if (auto* factory = dynamic_cast<Pel::Factory*>(asset)) CheckSounds(file, *factory);
    }

    // Resource paths of the files a catalogue folder lists (with ids; a theme's "End" is apart).
    std::vector<std::string> Listed(const std::string& folder) {
        std::vector<std::string> out;
        for (const std::string& path : engine::Resources::List(folder))
            if (!IdsOf(fs::path(path).filename().string()).empty()) out.push_back(path);
        return out;
    }

    void CheckLevel(const std::string& file, const Pel::LevelConfig& level) {
        ++summary_.levels;
        // The count is made signed so that it compares correctly with the level's own number. With
        // three bots, a killCountToWin of 4 is reported as above the bot count, while 0 is caught
        // by the first test and gives one line only.
        const int bots = static_cast<int>(level.bots.size());
        if (level.killCountToWin < 1)
            Add(file, "killCountToWin", fmt::format("{} (at least 1 knock-out)", level.killCountToWin));
        else if (level.killCountToWin > bots)
            Add(file, "killCountToWin",
                fmt::format("{} is above the bot count {} (at most the number of entries in bots)",
                            level.killCountToWin, bots));
        if (level.segments.empty()) Add(file, "segments", "no segments (at least one road segment)");
        for (size_t i = 0; i < level.segments.size(); ++i)
            if (level.segments[i] < 0)
                Add(file, fmt::format("segments[{}]", i),
                    fmt::format("{} (a segment index of 0 or more)", level.segments[i]));
        for (size_t i = 0; i < level.bots.size(); ++i)
            if (level.bots[i] < 0)
                Add(file, fmt::format("bots[{}]", i),
                    fmt::format("{} (a rider index of 0 or more)", level.bots[i]));
        // Theme 2 gives "Game/Roads/Segments/Theme_2/".
        const std::string theme = fmt::format("{}Theme_{}/", kSegmentsFolder, level.theme);
        // A level without segments has been reported above and needs nothing from the theme, so
        // the folder is tested only when segments are listed.
        if (!level.segments.empty() && Listed(theme).empty())
            Add(file, "theme",
                fmt::format("{}: the folder {} holds no road segments (a theme with segments)", level.theme,
                            theme));
        // Without bots no rider has to be picked, so an empty riders folder matters only when the
        // level has some.
        if (bots > 0 && Listed(kRidersFolder).empty())
            Add(file, "bots",
                fmt::format("the folder {} holds no riders (rider templates to pick from)", kRidersFolder));
        // Zero is refused here but allowed for forceToFinishTime below.
        if (level.maxDuration <= 0)
            Add(file, "maxDuration", fmt::format("{} (more than 0 seconds)", level.maxDuration));
        if (level.forceToFinishTime < 0)
            Add(file, "forceToFinishTime", fmt::format("{} (0 seconds or more)", level.forceToFinishTime));
    }

    void CheckSounds(const std::string& file, Pel::Factory& factory) {
        Json sounds;
        // Writing the record to JSON turns its fields into a list of names and paths, so a clip
        // added to the field list is checked without a change here.
        engine::WriteJson(sounds, factory.soundEffects);  // the field list names the clips
        for (auto it = sounds.begin(); it != sounds.end(); ++it) {
            // A clip with an empty name is not looked up, and neither is a value that is not a
            // string.
            if (!it->is_string() || it->get<std::string>().empty()) continue;
            const std::string path = it->get<std::string>();
            if (!engine::Resources::FindFile(path, {"wav", "ogg"}))
                Add(file, "soundEffects." + it.key(),
                    fmt::format("no sound {} (a .wav or .ogg file)", Quoted(path)));
        }
    }

    // ---- catalogue folders: the game picks their files by id ----

    void CheckCatalogueFolders() {
        std::vector<std::string> folders{kLevelsFolder, kRidersFolder, "Musics/"};
        std::error_code ec;
        for (auto& e : fs::directory_iterator(fs::path(root_) / kSegmentsFolder, ec))
            if (e.is_directory(ec) && e.path().filename().string().rfind("Theme_", 0) == 0)
                folders.push_back(std::string(kSegmentsFolder) + e.path().filename().string() + "/");
        // Sorted because the theme folders arrive in directory order, and the report should not
        // depend on it.
        std::sort(folders.begin(), folders.end());
        // The assets folder must stay first. Its files then claim their ids before those of the
        // extra search folders, so a clash is reported against the extra file, and index 0 marks
        // the paths that are shown relative to the root.
        std::vector<std::string> roots{root_};
        for (const std::string& extra : engine::Resources::SearchFolders())
            roots.push_back(extra);
        for (const std::string& folder : folders) {
            // One map per folder, shared by all roots: the same id in two themes is no clash, but
            // the same id in the assets folder and in a search folder is.
            std::map<long long, std::string> owners;
            for (size_t r = 0; r < roots.size(); ++r) {
                std::vector<fs::path> files;
                // If a root does not have this folder, the iterator starts at its end and the loop
                // body does not run, so a search folder may hold just some of the catalogue.
                for (auto& e : fs::directory_iterator(fs::path(roots[r]) / folder, ec))
                    if (e.is_regular_file(ec) && e.path().filename().string()[0] != '.' &&
                        e.path().extension() != ".stamp")
                        files.push_back(e.path());
                std::sort(files.begin(), files.end());
                for (const fs::path& f : files) {
                    const std::string stem = f.stem().string();
                    const std::string shown = r == 0 ? fs::relative(f, root_).generic_string() : f.string();
                    // The exemption for "End" holds only below the segments folder; elsewhere that
                    // name is reported for having no id.
                    if (stem == "End" && folder.rfind(kSegmentsFolder, 0) == 0) continue;
                    std::vector<long long> ids = IdsOf(stem);
                    if (ids.empty()) {
                        Add(shown, "(file name)",
                            fmt::format("no id in the name {} (a number, as in Level_07; the game picks "
                                        "files in {} by id)",
                                        Quoted(f.filename().string()), folder));
                        continue;
                    }
                    // Only the first number counts, and by value: "Level_7" and "Level_007" both
                    // claim 7, as do two files that differ only in their extension. emplace leaves
                    // the first owner in place, so each later file is reported against that one.
                    auto [it, fresh] = owners.emplace(ids[0], shown);
                    // Comparing the shown paths keeps a file from clashing with itself when a
                    // search folder is listed twice.
                    if (!fresh && it->second != shown)
                        Add(shown, "(file name)",
                            fmt::format("id {} is already used by {} (one file per id in {})", ids[0],
                                        it->second, folder));
                }
            }
        }
    }

    ValidateSummary& summary_;
    std::string root_;
};

}  // namespace

std::vector<AssetProblem> ValidateAssets(ValidateSummary& summary) {
    // Resetting the counters first lets a caller reuse one summary for several runs without adding
    // them up.
    summary = ValidateSummary{};
    Checker checker(summary);
    checker.Run();
    // A member of a local object is not moved implicitly on return, so without std::move the whole
    // list would be copied.
    return std::move(checker.problems);
}

std::string ProblemLine(const AssetProblem& p) {
    // A typical line reads: Game/Levels/Level_07.json: killCountToWin: 4 is above the bot count 3
    // (at most the number of entries in bots).
    return fmt::format("{}: {}: {}", p.file, p.member, p.message);
}

int RunValidate() {
    // A steady clock is used because the measured time must not jump when the system's time is set
    // during the check.
    const auto start = std::chrono::steady_clock::now();
    ValidateSummary summary;
    std::vector<AssetProblem> problems = ValidateAssets(summary);
    for (const AssetProblem& p : problems)
        std::printf("%s\n", ProblemLine(p).c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // One problem is enough for exit code 1, which lets a build script stop on it. The counts and
    // the time are printed only when the list is empty.
    if (!problems.empty()) {
        std::printf("pel: %zu problem%s in %s\n", problems.size(), problems.size() == 1 ? "" : "s",
                    engine::Resources::AssetsFolder().c_str());
        return 1;
    }
    std::printf("pel: assets valid: %d files checked, %d templates, %d levels, %d assets (%.2f s)\n",
                summary.files, summary.templates, summary.levels, summary.assets, seconds);
    return 0;
}

}  // namespace pel
