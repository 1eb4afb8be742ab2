/*
 * Pairs a line edit with its last good text, so that a refused entry can be put back; without a
 * field, Text() is empty.
 */
#include "infra/widgets/typed_field.h"

#include <QLineEdit>

#include "infra/log_channel.h"

TypedField::TypedField(QLineEdit* field) : field_(field) { last_good_ = Text(); }

std::string TypedField::Text() const {
    return field_ ? field_->text().toStdString() : std::string();
}

void TypedField::Show(const std::string& text) {
    // Stored before setText, so a slot run by the text change already finds the field unchanged.
    last_good_ = text;
    if (field_ && Text() != text) field_->setText(QString::fromStdString(text));
}

void RefuseTypedText(QLineEdit* field, const std::string& last_good) {
    const std::string text = field->text().toStdString();
    if (text == last_good) return;
    g_log << "Typed value \"" << text << "\" refused in \"" << field->accessibleName().toStdString()
          << "\": it shows \"" << last_good << "\" again\n";
    field->setText(QString::fromStdString(last_good));
}

void TypedField::Refuse() {
    if (field_) RefuseTypedText(field_, last_good_);
}
