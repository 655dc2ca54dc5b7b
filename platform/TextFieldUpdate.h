#pragma once
// The one way to write a status line from any thread: the colour, the text and a repaint are handed
// to the main thread, waited for or not. A field is a QLabel or a QLineEdit.
#include <QColor>
#include <QString>

class QWidget;

namespace KivoTextField {
// A missing colour (QColor()) shows black.
void ibUpdateNSTextFieldWithString(QWidget* field, const QString& text, bool doWait, const QColor& color);
void ibUpdateNSTextFieldWithString(QWidget* field, const QString& text, bool doWait, bool isError);
// The same for a field that may be missing: that is only logged.
void ibUpdateNSTextFieldOld(QWidget* field, const QString& text, bool doWait, bool isError);
// What a field shows now (tests and the station's own checks).
QString textOf(const QWidget* field);
QColor colorOf(const QWidget* field);
} // namespace KivoTextField
