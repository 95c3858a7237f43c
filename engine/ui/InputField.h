#pragma once
// A single- or multi-line text entry. Clicking it (or selecting it) starts editing; while
// editing, the frame's typed text (Input::inputString) is appended and Backspace removes the
// last character; Return ends editing (a new line instead for MultiLineNewline); Escape ends
// editing and restores the text it started with; selecting something else ends editing.
// The caret always stays at the end of the text.

#include <string>

#include "engine/core/Event.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

namespace engine {

class InputField : public Selectable, public IPointerClickHandler {
public:
    Ref<Text> textComponent;   // shows the text
    Ref<Graphic> placeholder;  // shown (enabled) only while the text is empty
    int characterLimit = 0;    // characters; 0: no limit
    InputContentType contentType = InputContentType::Standard;
    InputLineType lineType = InputLineType::SingleLine;
    bool readOnly = false;

    Event<std::string> onValueChanged;  // each change of the text
    Event<std::string> onEndEdit;       // editing ended, with the text

    template <class V>
    void VisitFields(V& v) {
        Selectable::VisitFields(v);
        v("text", text_);
        v("textComponent", textComponent);
        v("placeholder", placeholder);
        v("characterLimit", characterLimit);
        v("contentType", contentType);
        v("lineType", lineType);
        v("readOnly", readOnly);
    }

    const std::string& text() const { return text_; }
    // Sets the text (filtered and cut to the limit); raises onValueChanged when it changed.
    void SetText(const std::string& value);
    void SetTextWithoutNotify(const std::string& value);
    bool isFocused() const { return focused_; }
    void ActivateInputField();
    // Ends editing (raises onEndEdit) when editing.
    void DeactivateInputField();

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnPointerClick(PointerEventData& e) override;
    void OnSelect(BaseEventData& e) override;
    void OnDeselect(BaseEventData& e) override;

private:
    std::string Filter(std::string_view typed, size_t existingChars) const;
    void Apply(std::string value, bool notify);
    void UpdateLabel();
    std::string text_;
    std::string original_;  // the text when editing began (Escape restores it)
    bool focused_ = false;
};

}  // namespace engine
