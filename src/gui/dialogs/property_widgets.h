#pragma once
// Small builders the property pages share: radio groups, labelled fields
// and spin boxes with their object names and accessible names.
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace quarrow::gui {

// Radio buttons numbered 0.. in a group box titled title (no frame when
// empty); names are the buttons' object names (may be empty).
inline QButtonGroup* AddRadioGroup(QWidget* owner, QVBoxLayout* into, const QString& title, const QStringList& captions,
                                   const QStringList& names = {}, const QString& boxName = {}) {
    auto* box = new QGroupBox(title, owner);
    if (!boxName.isEmpty()) box->setObjectName(boxName);
    auto* layout = new QVBoxLayout(box);
    auto* group = new QButtonGroup(owner);
    for (int i = 0; i < captions.size(); ++i) {
        auto* button = new QRadioButton(captions[i], box);
        if (i < names.size()) button->setObjectName(names[i]);
        group->addButton(button, i);
        layout->addWidget(button);
    }
    into->addWidget(box);
    return group;
}

inline QSpinBox* MakeSpin(QWidget* owner, const QString& name, int minimum, int maximum, int step = 1) {
    auto* spin = new QSpinBox(owner);
    spin->setObjectName(name);
    spin->setRange(minimum, maximum);
    spin->setSingleStep(step);
    spin->setMaximumWidth(120);  // numbers need no full row
    return spin;
}

inline QLineEdit* MakeEdit(QWidget* owner, const QString& name) {
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(name);
    return edit;
}

inline QCheckBox* MakeCheck(QWidget* owner, const QString& name, const QString& caption) {
    auto* box = new QCheckBox(caption, owner);
    box->setObjectName(name);
    return box;
}

// A label whose buddy is field, so the field gets the label's text as its
// name. The label is named after the field, so a language file reaches it.
inline QLabel* Buddy(QWidget* owner, const QString& text, QWidget* field) {
    auto* label = new QLabel(text, owner);
    if (!field->objectName().isEmpty()) label->setObjectName(field->objectName() + "Label");
    label->setBuddy(field);
    field->setAccessibleName(QString(text).remove('&').remove(':'));
    return label;
}

}  // namespace quarrow::gui
