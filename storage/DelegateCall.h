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
    const char* typeName = QMetaType::fromType<Arg>().name();
    const QByteArray signature = QMetaObject::normalizedSignature(QByteArray(method) + '(' + typeName + ')');
    const int index = delegate->metaObject()->indexOfMethod(signature.constData());
    if (index < 0)
        return false;
    return delegate->metaObject()->method(index).invoke(delegate, Qt::DirectConnection,
                                                        QGenericArgument(typeName, &argument));
}
