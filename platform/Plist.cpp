/*
 * Converts property lists between libplist trees and QVariant values in both directions. parse
 * checks the raw bytes with PlistShape, lets libplist build a tree, then walks it with fromNode
 * into a QVariant. toXml and isPropertyList build a tree from a QVariant with toNode, then either
 * serialize it or only test that it could be built. Both walks count depth from zero at the root
 * and stop past Plist::kMaxDepth, and each libplist tree made here is held by a PlistPtr so it is
 * freed on every return path.
 */
#include "platform/Plist.h"

#include "platform/PlistShape.h"

#include <QDateTime>
#include <memory>
#include <plist/plist.h>

namespace {
// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 kPlistEpoch = 978307200;

// The deleter for unique_ptr: plist_t is a void pointer, so PlistPtr is a unique_ptr<void> that
// releases the whole tree through plist_free.
struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// ok is one flag shared by the whole walk: a node too deep or of a type not handled sets it false,
// and parse then discards whatever partial value came back.
QVariant fromNode(plist_t node, int depth, bool& ok) {
    if (depth > Plist::kMaxDepth) {
        ok = false;
        return {};
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t v = 0;
        plist_get_bool_val(node, &v);
        return QVariant(v != 0);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return QVariant(qlonglong(v));
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return QVariant(v);
    }
    case PLIST_STRING: {
        // A string holding a NUL (possible in a binary list) fails libplist's own check, which
        // aborts, when it is copied out; read in place it ends at the NUL.
        uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        return QVariant(QString::fromUtf8(s ? s : "", s ? qsizetype(length) : 0));
    }
    case PLIST_KEY: {
        char* s = nullptr;
        plist_get_key_val(node, &s);
        QString v = QString::fromUtf8(s ? s : "");
        free(s);
        return QVariant(v);
    }
    case PLIST_DATA: {
        char* d = nullptr;
        uint64_t len = 0;
        plist_get_data_val(node, &d, &len);
        QByteArray v(d ? d : "", qsizetype(len));
        free(d);
        return QVariant(v);
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Seconds are shifted to the Unix epoch and microseconds truncated to milliseconds: sec 10
        // and usec 2500 give (978307200 + 10) * 1000 + 2.
        return QVariant(QDateTime::fromMSecsSinceEpoch((kPlistEpoch + sec) * 1000 + usec / 1000, Qt::UTC));
    }
    case PLIST_UID: {
        uint64_t v = 0;
        plist_get_uid_val(node, &v);
        // A UID comes back as a plain integer, so writing the result with toXml yields an integer,
        // not a UID.
        return QVariant(qlonglong(v));
    }
    case PLIST_ARRAY: {
        // An iterator, not an index: libplist finds the item at an index by walking from the first.
        QVariantList list;
        list.reserve(qsizetype(plist_array_get_size(node)));
        plist_array_iter it = nullptr;
        plist_array_new_iter(node, &it);
        // Looping on ok stops the walk at the first failing child instead of visiting the rest.
        while (ok) {
            plist_t item = nullptr;
            plist_array_next_item(node, it, &item);
            if (!item)
                break;
            list.append(fromNode(item, depth + 1, ok));
        }
        free(it);
        return QVariant(list);
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        while (ok) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            // The end of the dictionary shows as a null value; a key may still have been handed
            // back, so it is freed here too.
            if (!value) {
                free(key);
                break;
            }
            map.insert(QString::fromUtf8(key ? key : ""), fromNode(value, depth + 1, ok));
            free(key);
        }
        free(it);
        return QVariant(map);
    }
    default:
        ok = false;
        return {};
    }
}

// Returns a new tree that the caller owns, or nullptr when the value or anything inside it has a
// type not listed here or nests deeper than kMaxDepth.
plist_t toNode(const QVariant& v, int depth) {
    if (depth > Plist::kMaxDepth)
        return nullptr;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return plist_new_uint(uint64_t(v.toLongLong()));
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return plist_new_uint(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(v.toDouble());
    case QMetaType::QString:
        return plist_new_string(v.toString().toUtf8().constData());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return plist_new_data(b.constData(), uint64_t(b.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = v.toDateTime().toMSecsSinceEpoch() - kPlistEpoch * 1000;
        // Seconds round toward minus infinity so the microsecond part is never negative: ms -1500
        // gives sec -2 and usec 500000, while ms 1500 gives sec 1 and usec 500000.
        const qint64 sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        return plist_new_date(int32_t(sec), int32_t((ms - sec * 1000) * 1000));
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        for (const QVariant& item : v.toList()) {
            plist_t child = toNode(item, depth + 1);
            // One child that cannot be converted fails the whole array, after the partly built
            // array is freed.
            if (!child) {
                plist_free(array);
                return nullptr;
            }
            plist_array_append_item(array, child);
        }
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = v.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            plist_t child = toNode(it.value(), depth + 1);
            if (!child) {
                plist_free(dict);
                return nullptr;
            }
            plist_dict_set_item(dict, it.key().toUtf8().constData(), child);
        }
        return dict;
    }
    default:
        return nullptr;
    }
}

} // namespace

namespace Plist {

std::optional<QVariant> parse(const QByteArray& bytes) {
    // Empty input and anything above 64 MiB are refused; the cap also keeps the size within the
    // uint32_t that libplist takes.
    if (bytes.isEmpty() || bytes.size() > 64 * 1024 * 1024)
        return std::nullopt;
    plist_t root = nullptr;
    const auto length = uint32_t(bytes.size());
    // libplist follows nesting by recursion and aborts on some strings: the bytes are checked before
    // it sees them. The <plist> element and the innermost values add two levels to an XML list's
    // containers.
    if (plist_is_binary(bytes.constData(), length)) {
        if (!PlistShape::binaryIsSafe(bytes, kMaxDepth, kMaxBinaryValues))
            return std::nullopt;
        plist_from_bin(bytes.constData(), length, &root);
    } else {
        if (!PlistShape::xmlIsSafe(bytes, kMaxDepth + 2))
            return std::nullopt;
        plist_from_xml(bytes.constData(), length, &root);
    }
    if (!root)
        return std::nullopt;
    // From here the tree is freed on every return, including the failure below.
    PlistPtr owner(root);
    bool ok = true;
    QVariant value = fromNode(root, 0, ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QByteArray toXml(const QVariant& value) {
    // An empty result means toNode refused the value; the XML text that libplist returns is copied
    // into out before it is released.
    PlistPtr node(toNode(value, 0));
    if (!node)
        return {};
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node.get(), &xml, &length);
    QByteArray out(xml, qsizetype(length));
    plist_to_xml_free(xml);
    return out;
}

bool isPropertyList(const QVariant& value) {
    // Builds and discards the full tree, so it applies exactly the type and depth rules that toXml
    // applies.
    PlistPtr node(toNode(value, 0));
    return bool(node);
}

} // namespace Plist
