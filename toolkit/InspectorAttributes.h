#pragma once
// Descriptions of how an editor's inspector shows a field. They carry data only and have no
// effect at run time; a field's declaration can name one beside it for tools that read them.

#include <array>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Object.h"

namespace Tavrik {

// The field is chosen from a drop-down of `Items`.
struct DropdownAttribute {
    std::vector<std::string> Items;
    explicit DropdownAttribute(std::vector<std::string> items) : Items(std::move(items)) {}
    DropdownAttribute(std::initializer_list<std::string> items) : Items(items) {}
};

// The type names offered for a TypeValue field.
struct TypeValueTypesAttribute {
    std::vector<std::string> Items;
    explicit TypeValueTypesAttribute(std::vector<std::string> items) : Items(std::move(items)) {}
    TypeValueTypesAttribute(std::initializer_list<std::string> items) : Items(items) {}
};

// An enumeration field edited as a flag mask.
struct EnumFlagAttribute {};
// An enumeration field edited as a row of toggles.
struct EnumToggleAttribute {};

// A message box shown with the field.
struct InformationBoxAttribute {
    enum class MessageType { None, Info, Warning, Error };
    std::string message;
    MessageType messageType = MessageType::Info;
    explicit InformationBoxAttribute(std::string message_, MessageType type = MessageType::Info)
        : message(std::move(message_)), messageType(type) {}
};

// One to four buttons shown with the field, each calling the operation of the same position in
// `methodNames`.
struct InspectorButtonAttribute {
    bool hideProperty = true;
    float buttonWidth = -1;  // -1: automatic
    std::vector<std::string> buttonNames;
    std::vector<std::string> methodNames;

    InspectorButtonAttribute(std::string buttonName, std::string methodName, bool hideProperty_ = true)
        : hideProperty(hideProperty_),
          buttonNames{std::move(buttonName)},
          methodNames{std::move(methodName)} {}
    InspectorButtonAttribute(float width, std::string buttonName, std::string methodName,
                             bool hideProperty_ = true)
        : hideProperty(hideProperty_),
          buttonWidth(width),
          buttonNames{std::move(buttonName)},
          methodNames{std::move(methodName)} {}
    InspectorButtonAttribute(float width, std::string button1, std::string method1, std::string button2,
                             std::string method2, bool hideProperty_ = true)
        : hideProperty(hideProperty_),
          buttonWidth(width),
          buttonNames{std::move(button1), std::move(button2)},
          methodNames{std::move(method1), std::move(method2)} {}
    InspectorButtonAttribute(float width, std::string button1, std::string method1, std::string button2,
                             std::string method2, std::string button3, std::string method3,
                             bool hideProperty_ = true)
        : hideProperty(hideProperty_),
          buttonWidth(width),
          buttonNames{std::move(button1), std::move(button2), std::move(button3)},
          methodNames{std::move(method1), std::move(method2), std::move(method3)} {}
    InspectorButtonAttribute(float width, std::string button1, std::string method1, std::string button2,
                             std::string method2, std::string button3, std::string method3,
                             std::string button4, std::string method4, bool hideProperty_ = true)
        : hideProperty(hideProperty_),
          buttonWidth(width),
          buttonNames{std::move(button1), std::move(button2), std::move(button3), std::move(button4)},
          methodNames{std::move(method1), std::move(method2), std::move(method3), std::move(method4)} {}
};

// A preview of a sprite field, `height` pixels high.
struct SpritePreviewAttribute {
    float height = 64;
    SpritePreviewAttribute() = default;
    explicit SpritePreviewAttribute(float previewHeight) : height(previewHeight) {}
};

// A text field chosen from the scene-object tags (or the editor's own tag field).
struct TagSelectorAttribute {
    bool UseDefaultTagFieldDrawer = false;
};

// Captions of a vector's components; unnamed components keep "X", "Y", "Z", "W".
struct VectorLabelsAttribute {
    std::array<std::string, 4> Labels{"X", "Y", "Z", "W"};
    VectorLabelsAttribute(std::string x, std::string y) : Labels{std::move(x), std::move(y), "Z", "W"} {}
    VectorLabelsAttribute(std::string x, std::string y, std::string z)
        : Labels{std::move(x), std::move(y), std::move(z), "W"} {}
    VectorLabelsAttribute(std::string x, std::string y, std::string z, std::string w)
        : Labels{std::move(x), std::move(y), std::move(z), std::move(w)} {}
};

// An empty marker component.
class BrushPrefab : public engine::Component {};

}  // namespace Tavrik
