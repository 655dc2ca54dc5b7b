#include "platform/PlistShape.h"

#include <QByteArray>
#include <algorithm>
#include <vector>

namespace {

// ---- XML

// Readers differ on whether a quote inside a tag or a processing instruction hides a '>': with an
// even number of each kind of quote before the first end marker, every reading ends there.
bool quotesPaired(QByteArrayView text) {
    return text.count('"') % 2 == 0 && text.count('\'') % 2 == 0;
}

bool endsName(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>';
}

// The position just past the construct that begins at `at` with `open` and ends with `close`; -1
// when it never ends.
qsizetype pastMarker(QByteArrayView xml, qsizetype at, QByteArrayView open, QByteArrayView close) {
    const qsizetype end = xml.indexOf(close, at + open.size());
    return end < 0 ? -1 : end + close.size();
}

// ---- binary

struct BinaryList {
    QByteArrayView bytes;
    qsizetype trailerAt = 0;
    int offsetSize = 0;
    int refSize = 0;
    quint64 objects = 0;
    quint64 top = 0;
    quint64 tableAt = 0;

    bool number(quint64 at, int size, quint64& out) const {
        if (size < 1 || size > 8 || at > quint64(bytes.size()) || quint64(bytes.size()) - at < quint64(size))
            return false;
        out = 0;
        for (int i = 0; i < size; ++i)
            out = out << 8 | uchar(bytes[qsizetype(at) + i]);
        return true;
    }

    bool readTrailer() {
        if (bytes.size() < 8 + 32)
            return false;
        trailerAt = bytes.size() - 32;
        offsetSize = uchar(bytes[trailerAt + 6]);
        refSize = uchar(bytes[trailerAt + 7]);
        if (!number(trailerAt + 8, 8, objects) || !number(trailerAt + 16, 8, top) ||
            !number(trailerAt + 24, 8, tableAt))
            return false;
        if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || objects == 0 || top >= objects)
            return false;
        // Every object takes a byte at least, and the offset table lies between them and the trailer.
        return tableAt >= 8 && tableAt <= quint64(trailerAt) &&
               objects <= (quint64(trailerAt) - tableAt) / quint64(offsetSize) && objects <= tableAt - 8;
    }

    // The length field of the object at `offset` (the marker's low half, or an integer object
    // after it) and where its content starts.
    bool length(quint64 offset, quint64& count, quint64& at) const {
        const uchar marker = uchar(bytes[qsizetype(offset)]);
        count = marker & 0x0F;
        at = offset + 1;
        if (count != 0x0F)
            return true;
        const uchar intMarker = at < tableAt ? uchar(bytes[qsizetype(at)]) : 0;
        const int power = intMarker & 0x0F;
        if (intMarker >> 4 != 0x1 || power > 3 || !number(at + 1, 1 << power, count))
            return false;
        at += 1 + (1u << power);
        return at <= tableAt;
    }

    // libplist aborts on a string (or dictionary key) that holds a NUL character.
    bool stringWithoutNul(int kind, quint64 offset) const {
        quint64 count = 0, at = 0;
        const int unit = kind == 0x6 ? 2 : 1;
        if (!length(offset, count, at) || count > (tableAt - at) / unit)
            return false;
        for (quint64 i = 0; i < count; ++i) {
            const qsizetype c = qsizetype(at + i * unit);
            if (bytes[c] == 0 && (unit == 1 || bytes[c + 1] == 0))
                return false;
        }
        return true;
    }

    // Where a container's references lie and how many there are; a plain value has none. False
    // when the object is malformed, or a string that libplist cannot take.
    struct Refs {
        quint64 at = 0;
        quint64 count = 0;
    };
    bool references(quint64 object, Refs& refs) const {
        quint64 offset = 0;
        if (!number(tableAt + object * quint64(offsetSize), offsetSize, offset) || offset < 8 ||
            offset >= tableAt)
            return false;
        const int kind = uchar(bytes[qsizetype(offset)]) >> 4;
        refs = {};
        if (kind == 0x5 || kind == 0x6)
            return stringWithoutNul(kind, offset);
        // Arrays, ordered sets and sets hold one reference per member, dictionaries two (key, value).
        const bool array = kind == 0xA || kind == 0xB || kind == 0xC;
        if (!array && kind != 0xD)
            return true;
        quint64 count = 0, at = 0;
        const quint64 perMember = array ? 1 : 2;
        if (!length(offset, count, at) || count > (tableAt - at) / (perMember * quint64(refSize)))
            return false;
        refs = {at, count * perMember};
        return true;
    }
};

struct Frame {
    quint64 object;
    BinaryList::Refs refs;
    quint64 next = 0;
    int deepestChild = -1;
    quint64 values = 1;
};

} // namespace

namespace PlistShape {

bool xmlIsSafe(QByteArrayView xml, int maxDepth) {
    // XML allows no NUL character, and libplist aborts on a string that holds one.
    if (xml.contains('\0'))
        return false;
    std::vector<QByteArrayView> open;
    qsizetype at = 0;
    while ((at = xml.indexOf('<', at)) >= 0) {
        const QByteArrayView rest = xml.sliced(at);
        if (rest.startsWith("<!--")) {
            at = pastMarker(xml, at, "<!--", "-->");
        } else if (rest.startsWith("<![CDATA[")) {
            at = pastMarker(xml, at, "<![CDATA[", "]]>");
        } else if (rest.startsWith("<?")) {
            const qsizetype end = pastMarker(xml, at, "<?", "?>");
            if (end < 0 || !quotesPaired(xml.sliced(at, end - at)))
                return false;
            at = end;
        } else {
            // A tag, or a declaration such as the document type: it ends at the first '>'. Nothing
            // that readers might take as a tag start, bracket or quoted '>' may stand before it.
            const qsizetype end = xml.indexOf('>', at + 1);
            if (end < 0)
                return false;
            const QByteArrayView body = xml.sliced(at + 1, end - at - 1);
            if (body.contains('<') || !quotesPaired(body))
                return false;
            at = end + 1;
            if (body.startsWith('!')) {
                if (body.contains('['))
                    return false;
                continue;
            }
            const bool closing = body.startsWith('/');
            QByteArrayView name = body.sliced(closing ? 1 : 0);
            name = name.first(std::find_if(name.begin(), name.end(), endsName) - name.begin());
            if (closing) {
                if (open.empty() || open.back() != name)
                    return false;
                open.pop_back();
            } else if (!body.endsWith('/')) {
                open.push_back(name);
                if (int(open.size()) > maxDepth)
                    return false;
            }
        }
        if (at < 0)
            return false;
    }
    return true;
}

bool binaryIsSafe(QByteArrayView bytes, int maxDepth, qint64 maxNodes) {
    BinaryList list{bytes};
    if (!list.readTrailer() || list.objects > quint64(maxNodes))
        return false;
    // Per object: 0 not seen, 1 on the path being walked, 2 done; then its height and value count.
    std::vector<quint8> state(list.objects, 0);
    std::vector<quint8> height(list.objects, 0);
    std::vector<quint32> values(list.objects, 1);

    std::vector<Frame> path;
    auto enter = [&](quint64 object) {
        BinaryList::Refs refs;
        if (!list.references(object, refs))
            return false;
        if (refs.count == 0) {
            state[object] = 2;
            return true;
        }
        state[object] = 1;
        path.push_back({object, refs});
        return int(path.size()) <= maxDepth;
    };
    if (!enter(list.top))
        return false;
    while (!path.empty()) {
        Frame& frame = path.back();
        if (frame.next == frame.refs.count) {
            const Frame done = frame;
            path.pop_back();
            state[done.object] = 2;
            height[done.object] = quint8(done.deepestChild + 1);
            values[done.object] = quint32(done.values);
            if (!path.empty()) {
                path.back().deepestChild = std::max(path.back().deepestChild, int(height[done.object]));
                path.back().values += done.values;
                if (path.back().values > quint64(maxNodes))
                    return false;
            }
            continue;
        }
        quint64 child = 0;
        if (!list.number(frame.refs.at + frame.next * quint64(list.refSize), list.refSize, child) ||
            child >= list.objects || state[child] == 1)
            return false;
        ++frame.next;
        if (state[child] == 0) {
            if (!enter(child))
                return false;
            if (state[child] == 1)
                continue;
        }
        // A value already walked: its height and count stand for it here too.
        frame.deepestChild = std::max(frame.deepestChild, int(height[child]));
        frame.values += values[child];
        if (frame.values > quint64(maxNodes) || frame.deepestChild + int(path.size()) > maxDepth)
            return false;
    }
    return true;
}

} // namespace PlistShape
