/*
 * Checks the incremental HTTP/1 request-header parser. Bytes are fed through appendBytes, which
 * returns false once the message is refused, and status reports Incomplete, HeaderComplete,
 * Malformed or TooLarge. The tests require that completion depends only on reaching the blank
 * line, not on how the bytes are split. The first line is judged before it ends, and the header
 * size is bounded by kMaxHeaderBytes, counted over all bytes sent.
 */
#include "remote/HTTPRequestMessage.h"

#include <gtest/gtest.h>

namespace {
using Status = HTTPRequestMessage::Status;

// Feeds everything in one call and ignores the return value, so callers read the outcome from
// status.
HTTPRequestMessage parsed(const QByteArray& bytes) {
    HTTPRequestMessage message;
    message.appendBytes(bytes);
    return message;
}
} // namespace

TEST(HTTPRequestMessage, ReadsRequestLineAndHeaderFields) {
    // The method is kept as sent, in lowercase. The path keeps ";p=1" and the query is split off.
    // Field names are case-sensitive: the two "Accept" values are joined as "a, c" with
    // surrounding spaces trimmed, while "accept" stays separate. The body after the blank line is
    // not waited for.
    const auto message =
        parsed("get /GSON;p=1?x=1 HTTP/1.0\r\nHost: kivo:9090\r\nAccept:  a \r\naccept: b\r\n"
               "Accept: c\r\n\r\nbody that is never waited for");
    ASSERT_EQ(message.status(), Status::HeaderComplete);
    EXPECT_EQ(message.requestMethod(), "get");
    EXPECT_EQ(message.requestURL().path(), "/GSON;p=1");
    EXPECT_EQ(message.requestURL().query(), "x=1");
    EXPECT_EQ(message.httpVersion(), "HTTP/1.0");
    EXPECT_EQ(message.allHeaderFields().value("Host"), "kivo:9090");
    EXPECT_EQ(message.allHeaderFields().value("Accept"), "a, c");
    EXPECT_EQ(message.allHeaderFields().value("accept"), "b");
}

TEST(HTTPRequestMessage, CompletesOnlyAtTheBlankLineWhateverTheSplit) {
    const QByteArray request = "GET / HTTP/1.1\r\nHost: a\r\nX-Long: 0123456789\r\n\r\n";
    // Tries every cut from 1 to size minus 1. The first part never completes the header, and the
    // rest always does.
    for (qsizetype cut = 1; cut < request.size(); ++cut) {
        HTTPRequestMessage message;
        ASSERT_TRUE(message.appendBytes(request.first(cut)));
        EXPECT_FALSE(message.isHeaderComplete()) << cut;
        ASSERT_TRUE(message.appendBytes(request.sliced(cut)));
        EXPECT_TRUE(message.isHeaderComplete()) << cut;
        EXPECT_EQ(message.allHeaderFields().value("X-Long"), "0123456789") << cut;
    }
    // Bare line feeds end lines too, and blank lines before the request line are skipped.
    EXPECT_TRUE(parsed("\r\n\nGET /GSOFF HTTP/1.1\nHost: a\n\n").isHeaderComplete());
}

TEST(HTTPRequestMessage, RefusesWhatCannotBeAnHTTP1RequestHeader) {
    const QByteArray cases[] = {
        "GET /GSON\r\n\r\n",                         // no version
        "GET  /GSON HTTP/1.1\r\n\r\n",               // empty target
        "GET /GS ON HTTP/1.1\r\n\r\n",               // space in the target
        "G(T / HTTP/1.1\r\n\r\n",                    // method is not a token
        "GET / HTTP/2.0\r\n\r\n",                    // not HTTP/1.x
        "GET / HTTP/1.1x\r\n\r\n",                   //
        "GET /\x01 HTTP/1.1\r\n\r\n",                // control character in the target
        "GET / HTTP/1.1\r\nNo colon\r\n\r\n",        //
        "GET / HTTP/1.1\r\nBad name: x\r\n\r\n",     // space in a field name
        "GET / HTTP/1.1\r\nA: b\r\n folded\r\n\r\n", // obsolete line folding
        "GET / HTTP/1.1\r\nA: b\x01\r\n\r\n",        // control character in a value
        QByteArray("GET / HTTP/1.1\r\nA: \0\r\n\r\n", 23),
    };
    for (const QByteArray& request : cases) {
        HTTPRequestMessage message;
        EXPECT_FALSE(message.appendBytes(request)) << request.toStdString();
        EXPECT_EQ(message.status(), Status::Malformed) << request.toStdString();
        // Once Malformed, the message stays refused; even a blank line appended afterwards returns
        // false.
        EXPECT_FALSE(message.appendBytes("\r\n\r\n"));
    }
}

TEST(HTTPRequestMessage, LooksAtAnUnfinishedFirstLineAlready) {
    // Prefixes that could still grow into a request stay Incomplete, while a leading space or a
    // tab inside the method is refused before any line end arrives.
    for (const QByteArray& start : {QByteArray("GE"), QByteArray("\r"), QByteArray("GET /GS")})
        EXPECT_EQ(parsed(start).status(), Status::Incomplete) << start.toStdString();
    for (const QByteArray& start : {QByteArray("\x16\x03\x01", 3), QByteArray(" GET"), QByteArray("G\tET /")})
        EXPECT_EQ(parsed(start).status(), Status::Malformed) << start.toStdString();
}

TEST(HTTPRequestMessage, RefusesAHeaderThatGrowsPastTheBound) {
    HTTPRequestMessage message;
    ASSERT_TRUE(message.appendBytes("GET / HTTP/1.1\r\n"));
    const QByteArray field = "X: " + QByteArray(100, 'a') + "\r\n";
    bool accepted = true;
    // Starts at 16, the length of the request line already appended.
    qsizetype sent = 16;
    while (accepted && sent < 2 * HTTPRequestMessage::kMaxHeaderBytes) {
        accepted = message.appendBytes(field);
        sent += field.size();
    }
    EXPECT_FALSE(accepted);
    EXPECT_EQ(message.status(), Status::TooLarge);
    EXPECT_GT(sent, HTTPRequestMessage::kMaxHeaderBytes);
    // The refusal comes on the first field that crosses the bound, so sent overshoots it by at
    // most one 105-byte field.
    EXPECT_LE(sent, HTTPRequestMessage::kMaxHeaderBytes + field.size());

    // One line without an end counts the same way.
    HTTPRequestMessage endless;
    // One byte over the bound, with no line end at all, is refused the same way.
    EXPECT_FALSE(endless.appendBytes(QByteArray(HTTPRequestMessage::kMaxHeaderBytes + 1, 'G')));
    EXPECT_EQ(endless.status(), Status::TooLarge);
    // A header of exactly the bound is accepted.
    const QByteArray head = "GET / HTTP/1.1\r\nX: ";
    const QByteArray exact =
        head + QByteArray(HTTPRequestMessage::kMaxHeaderBytes - head.size() - 4, 'b') + "\r\n\r\n";
    EXPECT_TRUE(parsed(exact).isHeaderComplete());
}
