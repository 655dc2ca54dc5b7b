#include "remote/HTTPRequestMessage.h"

namespace {
// RFC 9110 token characters: method and field names.
bool isTokenChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (!isTokenChar(c))
            return false;
    return true;
}

// Visible ASCII and bytes above 0x7F (sent unencoded by some clients); no spaces or controls.
bool isTargetChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u != 0x7F;
}

// Field values: visible characters, spaces and tabs.
bool isValueChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 0x20 && u != 0x7F);
}

// Whether an unfinished first line may still become a request line: its method, as far as it has
// come, is a token. Refuses binary or foreign protocols at once instead of at the size bound.
bool isRequestLineStart(QByteArrayView partial) {
    const qsizetype space = partial.indexOf(' ');
    QByteArrayView method = space < 0 ? partial : partial.first(space);
    if (space < 0 && method.endsWith('\r'))
        method.chop(1);
    for (char c : method)
        if (!isTokenChar(c))
            return false;
    return space != 0;
}

QByteArrayView trimmedSpaces(QByteArrayView text) {
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}
} // namespace

bool HTTPRequestMessage::appendBytes(QByteArrayView data) {
    if (m_status == Status::HeaderComplete)
        return true;
    if (m_status != Status::Incomplete)
        return false;
    while (!data.isEmpty()) {
        const qsizetype newline = data.indexOf('\n');
        const qsizetype take = newline < 0 ? data.size() : newline + 1;
        if (m_headerBytes + take > kMaxHeaderBytes) {
            m_status = Status::TooLarge;
            return false;
        }
        m_headerBytes += take;
        if (newline < 0) {
            m_partialLine.append(data);
            if (!m_haveRequestLine && !isRequestLineStart(m_partialLine)) {
                m_status = Status::Malformed;
                return false;
            }
            return true;
        }
        QByteArrayView line = data.first(newline);
        if (!m_partialLine.isEmpty()) {
            m_partialLine.append(line);
            line = m_partialLine;
        }
        if (line.endsWith('\r'))
            line.chop(1);
        const bool ok = takeLine(line);
        m_partialLine.clear();
        if (!ok) {
            m_status = Status::Malformed;
            return false;
        }
        if (m_status == Status::HeaderComplete)
            return true;
        data = data.sliced(take);
    }
    return true;
}

bool HTTPRequestMessage::takeLine(QByteArrayView line) {
    if (!m_haveRequestLine) {
        // Blank lines before the request line are tolerated (RFC 9112, section 2.2).
        if (line.isEmpty())
            return true;
        m_haveRequestLine = parseRequestLine(line);
        return m_haveRequestLine;
    }
    if (line.isEmpty()) {
        m_status = Status::HeaderComplete;
        return true;
    }
    return parseHeaderLine(line);
}

bool HTTPRequestMessage::parseRequestLine(QByteArrayView line) {
    const qsizetype firstSpace = line.indexOf(' ');
    const qsizetype lastSpace = line.lastIndexOf(' ');
    if (firstSpace <= 0 || lastSpace <= firstSpace + 1)
        return false;
    const QByteArrayView method = line.first(firstSpace);
    const QByteArrayView target = line.sliced(firstSpace + 1, lastSpace - firstSpace - 1);
    const QByteArrayView version = line.sliced(lastSpace + 1);
    if (!isToken(method))
        return false;
    for (char c : target)
        if (!isTargetChar(c))
            return false;
    if (version.size() != 8 || !version.startsWith("HTTP/1.") || version[7] < '0' || version[7] > '9')
        return false;
    const QUrl url = QUrl::fromEncoded(target.toByteArray(), QUrl::TolerantMode);
    if (!url.isValid())
        return false;
    m_method = QString::fromLatin1(method);
    m_url = url;
    m_version = QString::fromLatin1(version);
    return true;
}

bool HTTPRequestMessage::parseHeaderLine(QByteArrayView line) {
    const qsizetype colon = line.indexOf(':');
    // A line that starts with white space would continue the previous field (obsolete folding,
    // RFC 9112 section 5.2): refused, like a name with spaces before the colon.
    if (colon <= 0 || !isToken(line.first(colon)))
        return false;
    const QByteArrayView value = trimmedSpaces(line.sliced(colon + 1));
    for (char c : value)
        if (!isValueChar(c))
            return false;
    const QString name = QString::fromLatin1(line.first(colon));
    const QString text = QString::fromUtf8(value);
    auto it = m_headerFields.find(name);
    if (it == m_headerFields.end())
        m_headerFields.insert(name, text);
    else
        it.value() += QStringLiteral(", ") + text;
    return true;
}
