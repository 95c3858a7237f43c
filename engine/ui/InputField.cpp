/*
 * Lets the user edit a line or block of text while the field has focus. Selecting or clicking the
 * field gives it focus; Update then turns the frame's typed text and keys from Input into edits
 * until Enter, Escape, deselection or disabling ends them. Incoming text passes through Filter,
 * and Apply stores the result, refreshes the label and notifies listeners. Because Update reads
 * per-frame input, it has to run after Input::BeginFrame.
 */
#include "engine/ui/InputField.h"

#include <cctype>

#include "engine/ui/Font.h"
#include "engine/ui/Input.h"

namespace engine {

PEL_REGISTER_TYPE(InputField, "InputField");

// Returns the characters of typed that may be added. existingChars is the number already in the
// field: it decides whether a minus sign would come first and how much of the limit is left. With
// a limit of 5 and 4 present, "abc" yields "a".
std::string InputField::Filter(std::string_view typed, size_t existingChars) const {
    std::string out;
    size_t count = existingChars;
    for (size_t i = 0; i < typed.size();) {
        size_t start = i;
        uint32_t cp = DecodeUtf8(typed, i);
        if (cp == '\r') cp = '\n';
        // Outside MultiLineNewline newlines are dropped here, and Update treats Enter as the end
        // of editing.
        if (cp == '\n' && lineType != InputLineType::MultiLineNewline) continue;
        if (cp < 0x20 && cp != '\n' && cp != '\t') continue;
        if (cp == 0x7F) continue;
        bool ok = true;
        switch (contentType) {
            case InputContentType::Standard:
                break;
            case InputContentType::IntegerNumber:
                ok = (cp >= '0' && cp <= '9') || (cp == '-' && count == 0);
                break;
            // The point is looked up in the current text plus what this call has accepted, so a
            // second one is refused wherever the first came from.
            case InputContentType::DecimalNumber:
                ok = (cp >= '0' && cp <= '9') || (cp == '-' && count == 0) ||
                     (cp == '.' && (text_ + out).find('.') == std::string::npos);
                break;
            case InputContentType::Alphanumeric:
                // The range test comes first because isalnum is defined only for unsigned char
                // values and EOF.
                ok = cp < 0x80 && std::isalnum(static_cast<int>(cp));
                break;
        }
        if (!ok) continue;
        // A limit of 0 or less means no limit. The count is in characters, not bytes.
        if (characterLimit > 0 && count >= static_cast<size_t>(characterLimit)) break;
        out.append(typed.substr(start, i - start));
        ++count;
    }
    return out;
}

// An unchanged value refreshes the label but raises no event. Otherwise text and label are updated
// before listeners run, so they see the new state.
void InputField::Apply(std::string value, bool notify) {
    if (value == text_) {
        UpdateLabel();
        return;
    }
    text_ = std::move(value);
    UpdateLabel();
    if (notify) onValueChanged.Invoke(text_);
}

void InputField::SetText(const std::string& value) {
    // The old text is set aside while filtering because the decimal rule searches text_: with
    // "1.5" still there, "2.5" would lose its point and become "25". It is put back so that Apply
    // can tell whether the value changed.
    std::string saved = std::move(text_);
    text_.clear();
    std::string filtered = Filter(value, 0);
    text_ = std::move(saved);
    Apply(std::move(filtered), true);
}

void InputField::SetTextWithoutNotify(const std::string& value) {
    std::string saved = std::move(text_);
    text_.clear();
    std::string filtered = Filter(value, 0);
    text_ = std::move(saved);
    Apply(std::move(filtered), false);
}

void InputField::UpdateLabel() {
    if (Text* t = textComponent.Get()) t->text = text_;
    if (Graphic* p = placeholder.Get()) p->SetEnabled(text_.empty());
}

void InputField::OnEnable() {
    Selectable::OnEnable();
    UpdateLabel();
}

void InputField::OnDisable() {
    DeactivateInputField();
    Selectable::OnDisable();
}

void InputField::ActivateInputField() {
    if (readOnly || !IsInteractable()) return;
    // The text to restore is taken only when focus is gained, so another click while editing does
    // not move the point Escape returns to.
    if (!focused_) {
        focused_ = true;
        original_ = text_;
    }
    EventSystem* es = EventSystem::current();
    if (es && !es->alreadySelecting() && es->currentSelectedGameObject() != gameObject())
        es->SetSelectedGameObject(gameObject());
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    // Cleared before the event, so a listener that ends editing again returns at once and
    // onEndEdit fires once per focus.
    focused_ = false;
    onEndEdit.Invoke(text_);
}

void InputField::OnPointerClick(PointerEventData& e) {
    if (e.button != PointerButton::Left) return;
    ActivateInputField();
}

void InputField::OnSelect(BaseEventData& e) {
    Selectable::OnSelect(e);
    ActivateInputField();
}

void InputField::OnDeselect(BaseEventData& e) {
    DeactivateInputField();
    Selectable::OnDeselect(e);
}

void InputField::Update() {
    if (!focused_) return;
    if (Input::GetKeyDown(KeyCode::Escape)) {
        // Restored before deactivating, so onEndEdit receives the original text. Anything typed in
        // the same frame is ignored.
        Apply(original_, true);
        DeactivateInputField();
        return;
    }
    const std::string& typed = Input::inputString();
    if (!typed.empty()) {
        std::string add = Filter(typed, Utf8Length(text_));
        if (!add.empty()) Apply(text_ + add, true);
    }
    if (Input::GetKeyDown(KeyCode::Backspace) && !text_.empty()) {
        size_t n = Utf8Length(text_);
        // Cuts after n - 1 characters rather than removing one byte, which would split a
        // multi-byte UTF-8 character.
        Apply(text_.substr(0, Utf8Prefix(text_, n - 1)), true);
    }
    bool enter = Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::KeypadEnter);
    if (enter) {
        if (lineType == InputLineType::MultiLineNewline) {
            // The newline goes through Filter too, so the character limit and content type still
            // apply; the length is measured again because the steps above may have changed the
            // text.
            std::string nl = Filter("\n", Utf8Length(text_));
            if (!nl.empty()) Apply(text_ + nl, true);
        } else {
            DeactivateInputField();
        }
    }
}

}  // namespace engine
