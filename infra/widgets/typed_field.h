#pragma once

#include <QLineEdit>
#include <string>

// Refuses the text a field holds: logs it once, with the field's accessible
// name, and shows `last_good` in it again. Nothing when it shows that already.
void RefuseTypedText(QLineEdit* field, const std::string& last_good);

// For a page whose fields show whole numbers: the value `read` finds in the
// field's text, or, refused, `last_good` shown again and kept.
template <typename Number, typename Reader>
Number TypedOr(QLineEdit* field, Number last_good, Reader read) {
    if (const auto value = read(field->text().toStdString())) return static_cast<Number>(*value);
    RefuseTypedText(field, std::to_string(last_good));
    return last_good;
}

// A field whose typed number is read by the one reading of typed numbers
// (params/typed_value.h). It remembers its last good text: what the program
// last showed in it, or what was last read from it and taken. A text its
// reading refuses is logged once, the field shows the last good text again,
// and the caller writes and moves nothing from it.
class TypedField {
public:
    TypedField() = default;
    // Takes the field's present text as its last good text.
    explicit TypedField(QLineEdit* field);

    QLineEdit* widget() const { return field_; }
    std::string Text() const;
    const std::string& LastGoodText() const { return last_good_; }

    // The program shows a value: its text is the field's last good text.
    void Show(const std::string& text);
    // Whether the field still shows its last good text.
    bool Unchanged() const { return Text() == last_good_; }

    // The value `read` (a rule of params/typed_value.h, or one built on them)
    // finds in the field's text; nothing after a refusal.
    template <typename Reader>
    auto Read(Reader read) -> decltype(read(std::string())) {
        const std::string text = Text();
        auto value = read(text);
        if (value) {
            last_good_ = text;
        } else {
            Refuse();
        }
        return value;
    }

    // Refuses the present text (a reading that needs more than the text,
    // such as a second field, found it wrong): logs it and shows the last
    // good text again.
    void Refuse();

private:
    QLineEdit* field_ = nullptr;  // owned by the dialog that owns this field
    std::string last_good_;
};
