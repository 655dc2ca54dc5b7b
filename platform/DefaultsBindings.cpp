/*
 * Keeps Qt controls and preference keys in step both ways: each bind function shows the key's
 * current value, listens to the store's valueChanged signal to refresh the control, and connects a
 * user-only control signal back to a store setter. Refreshes are skipped when the control already
 * shows the value. The user-only signals (textEdited, activated, clicked) are not emitted by the
 * programmatic setters, so a refresh never triggers another write. bindControls finds the controls
 * by their properties and picks the bind function by widget class.
 */
#include "platform/DefaultsBindings.h"

#include "platform/Defaults.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace DefaultsBindings {

void bindLineEdit(Defaults& defaults, QLineEdit* edit, const QString& key, QMetaType::Type type) {
    // The text the edit shows for the key: a string key shows its string, and a number key shows
    // the number's text, or an empty field when the stored value is no number.
    auto shown = [&defaults, key, type] {
        const QVariant v = defaults.objectForKey(key);
        return type == QMetaType::QString ? defaults.stringForKey(key)
                                          : (Defaults::isNumber(v) ? v.toString() : QString());
    };
    edit->setText(shown());
    QObject::connect(&defaults, &Defaults::valueChanged, edit, [edit, key, shown](const QString& changed) {
        // The comparison leaves alone an edit whose text already matches, so the refresh caused by
        // its own keystroke does not reset the text and cursor.
        if (changed == key && edit->text() != shown())
            edit->setText(shown());
    });
    // Every keystroke lands in the store, so an action that runs next reads what was typed.
    QObject::connect(edit, &QLineEdit::textEdited, &defaults, [&defaults, key, type](const QString& text) {
        bool ok = true;
        if (type == QMetaType::Double) {
            // Surrounding spaces are dropped, so " 2.5 " stores 2.5; empty or non-numeric text
            // fails ok and leaves the stored value as it was.
            const double d = text.trimmed().toDouble(&ok);
            if (ok)
                defaults.setFloat(d, key);
        } else if (type == QMetaType::LongLong) {
            const qlonglong n = text.trimmed().toLongLong(&ok);
            if (ok)
                defaults.setInteger(n, key);
        } else {
            defaults.setString(text, key);
        }
    });
}

void bindComboBoxIndex(Defaults& defaults, QComboBox* box, const QString& key) {
    box->setCurrentIndex(int(defaults.integerForKey(key)));
    QObject::connect(&defaults, &Defaults::valueChanged, box, [&defaults, box, key](const QString& changed) {
        if (changed == key && box->currentIndex() != defaults.integerForKey(key))
            box->setCurrentIndex(int(defaults.integerForKey(key)));
    });
    // activated fires only on a user's choice, not on setCurrentIndex, so the refresh above writes
    // nothing back.
    QObject::connect(box, &QComboBox::activated, &defaults,
                     [&defaults, key](int index) { defaults.setInteger(index, key); });
}

void bindLabel(Defaults& defaults, QLabel* label, const QString& key) {
    label->setText(defaults.stringForKey(key));
    QObject::connect(&defaults, &Defaults::valueChanged, label,
                     [&defaults, label, key](const QString& changed) {
                         if (changed == key)
                             label->setText(defaults.stringForKey(key));
                     });
}

void bindCheckBox(Defaults& defaults, QAbstractButton* box, const QString& key) {
    box->setChecked(defaults.boolForKey(key));
    QObject::connect(&defaults, &Defaults::valueChanged, box, [&defaults, box, key](const QString& changed) {
        if (changed == key && box->isChecked() != defaults.boolForKey(key))
            box->setChecked(defaults.boolForKey(key));
    });
    QObject::connect(box, &QAbstractButton::clicked, &defaults,
                     [&defaults, key](bool checked) { defaults.setBool(checked, key); });
}

void bindControls(Defaults& defaults, QWidget* window) {
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const QString key = w->property("prefKey").toString();
        if (key.isEmpty())
            continue;
        const QString type = w->property("prefType").toString();
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            bindLineEdit(defaults, edit, key,
                         type == "float" ? QMetaType::Double
                         : type == "int" ? QMetaType::LongLong
                                         : QMetaType::QString);
        else if (auto* box = qobject_cast<QComboBox*>(w))
            bindComboBoxIndex(defaults, box, key);
        else if (auto* label = qobject_cast<QLabel*>(w))
            bindLabel(defaults, label, key);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            bindCheckBox(defaults, button, key);
    }
}

} // namespace DefaultsBindings
