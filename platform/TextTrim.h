#pragma once
#include <QString>

// Spaces and tabs trimmed from both ends; line ends stay (a scanner ends its ID with Return).
QString trimSpacesAndTabs(const QString& text);
