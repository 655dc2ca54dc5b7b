#pragma once
// The layouts' bindings to the preferences store: a bound control shows its key's value, follows
// every change of it, and writes what the user does at once, so an action that runs next reads it.
#include <QMetaType>
#include <QString>

class Defaults;
class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace DefaultsBindings {
// A line edit bound to a number key writes a number (text that is no number is not stored).
void bindLineEdit(Defaults& defaults, QLineEdit* edit, const QString& key,
                  QMetaType::Type type = QMetaType::QString);
void bindCheckBox(Defaults& defaults, QAbstractButton* box, const QString& key);
void bindComboBoxIndex(Defaults& defaults, QComboBox* box, const QString& key);
void bindLabel(Defaults& defaults, QLabel* label, const QString& key);
// Binds every control of a window that names a key in its "prefKey" property (and, for line
// edits, "prefType": "int" or "float").
void bindControls(Defaults& defaults, QWidget* window);
} // namespace DefaultsBindings
