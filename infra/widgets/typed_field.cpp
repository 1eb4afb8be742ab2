#include "infra/widgets/typed_field.h"

#include <QLineEdit>

#include "infra/log_channel.h"

TypedField::TypedField(QLineEdit* field) : field_(field) { last_good_ = Text(); }

std::string TypedField::Text() const { return field_ ? field_->text().toStdString() : std::string(); }

void TypedField::Show(const std::string& text) {
    last_good_ = text;
    if (field_ && Text() != text) field_->setText(QString::fromStdString(text));
}

void TypedField::Refuse() {
    const std::string text = Text();
    if (text == last_good_) return;
    const std::string name = field_ ? field_->accessibleName().toStdString() : std::string();
    g_log << "Typed value \"" << text << "\" refused in \"" << name << "\": it shows \""
          << last_good_ << "\" again\n";
    if (field_) field_->setText(QString::fromStdString(last_good_));
}
