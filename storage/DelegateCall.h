#pragma once
// A delegate is any QObject; it "responds" to an operation when its meta-object has a slot or an
// invokable method of that name taking the one argument. Delegates travel in parameter
// dictionaries under "delegate" as QVariant::fromValue<QObject*>(...).
#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QVariant>

inline QObject* delegateFromParameters(const QVariantMap& params) {
    return params.value("delegate").value<QObject*>();
}

// Calls delegate->method(argument) directly; false when there is no delegate or it has no such method.
template <typename Arg> bool callDelegate(QObject* delegate, const char* method, const Arg& argument) {
    if (!delegate)
        return false;
    const QByteArray signature =
        QMetaObject::normalizedSignature(QByteArray(method) + '(' + QMetaType::fromType<Arg>().name() + ')');
    if (delegate->metaObject()->indexOfMethod(signature.constData()) < 0)
        return false;
    return QMetaObject::invokeMethod(delegate, method, Qt::DirectConnection, Q_ARG(Arg, argument));
}
