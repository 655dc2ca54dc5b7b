#pragma once
// Checks of an untrusted property list made before libplist parses it: libplist follows nesting
// by recursion, so a deep list (or a binary list whose objects refer to each other in a loop, or
// share one another until the tree they spell is enormous) would exhaust the stack or memory, and
// it aborts the program on a string that holds a NUL character. Both checks run in bounded memory
// without recursion and refuse whatever they cannot vouch for.
#include <QByteArrayView>

namespace PlistShape {
// Elements of an XML property list nest no deeper than maxDepth (the <plist> element and the
// values inside the innermost container count too). Comments, CDATA sections, processing
// instructions and the document type are skipped the way an XML reader skips them; a construct
// that readers might delimit differently (a quote or a bracket inside a tag) is refused, and so is a
// NUL byte anywhere.
bool xmlIsSafe(QByteArrayView xml, int maxDepth);

// The object graph of a binary property list ("bplist00") is well formed, free of loops, no
// deeper than maxDepth containers below the top object, and spells at most maxNodes values once
// shared objects are counted at every place they are used; no string it reaches holds a NUL.
bool binaryIsSafe(QByteArrayView bytes, int maxDepth, qint64 maxNodes);
} // namespace PlistShape
