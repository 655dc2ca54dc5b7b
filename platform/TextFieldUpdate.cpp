/*
 * Writes a status text and its colour into a QLabel or QLineEdit from any thread by handing the
 * work to MainThread::runOnMain, which waits for it when doWait is set. The bool overload maps
 * isError to red or black, and the Old variant adds a logged early return for a missing field.
 * textOf and colorOf read back what a field shows now.
 */
#include "platform/TextFieldUpdate.h"

#include "platform/Log.h"
#include "platform/MainThread.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace KivoTextField {

void ibUpdateNSTextFieldWithString(QWidget* field, const QString& text, bool doWait, const QColor& color) {
    // A QPointer, so a field destroyed before the queued work runs reads as null inside the lambda
    // instead of being touched.
    QPointer<QWidget> target(field);
    const QColor shown = color.isValid() ? color : QColor(Qt::black);
    MainThread::runOnMain(
        [target, text, shown] {
            if (!target)
                return;
            // Both roles get the colour because a QLabel draws with WindowText and a QLineEdit
            // with Text; colorOf reads WindowText back.
            QPalette palette = target->palette();
            palette.setColor(QPalette::WindowText, shown);
            palette.setColor(QPalette::Text, shown);
            target->setPalette(palette);
            // Any other widget type gets only the palette change and a repaint; its text is left
            // as it was.
            if (auto* label = qobject_cast<QLabel*>(target.data()))
                label->setText(text);
            else if (auto* edit = qobject_cast<QLineEdit*>(target.data()))
                edit->setText(text);
            target->update();
        },
        doWait);
}

void ibUpdateNSTextFieldWithString(QWidget* field, const QString& text, bool doWait, bool isError) {
    ibUpdateNSTextFieldWithString(field, text, doWait, isError ? QColor(Qt::red) : QColor(Qt::black));
}

void ibUpdateNSTextFieldOld(QWidget* field, const QString& text, bool doWait, bool isError) {
    if (!field) {
        kivoLog(QStringLiteral("ibUpdateNSTextFieldOld: no text field for \"%1\"").arg(text));
        return;
    }
    ibUpdateNSTextFieldWithString(field, text, doWait, isError);
}

QString textOf(const QWidget* field) {
    if (auto* label = qobject_cast<const QLabel*>(field))
        return label->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(field))
        return edit->text();
    return {};
}

QColor colorOf(const QWidget* field) {
    return field ? field->palette().color(QPalette::WindowText) : QColor();
}

} // namespace KivoTextField
