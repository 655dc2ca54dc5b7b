#pragma once
// Handing a disc to the burner: the disc title, the burn list, and the two burn scripts of the bundle
// with their answers.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The title format used when prefDvdTitleStringFormat has no value.
inline constexpr const char* kDefaultDvdTitleFormat = "%@+Santa at The Arbor";

namespace DiscHandOver {

// The movie's base ID (its file name up to the first "_", "ME" without one), upper case, in place of
// the format's "%@".
QString discTitle(const QString& moviePath, const QString& format);

// Lead-in, the movie (when there is one), lead-out; none when the stock clips folder is not a folder.
std::optional<QStringList> burnList(const QString& stockFolder, const QString& leadInName,
                                    const QString& moviePath, const QString& leadOutName);

// The script's answer is success when, without its line breaks at both ends, it reads "success"
// (any case). beep is called for the runner's answer to a failed run ("Task failed.").
bool processResponseFromScript(const QString& output, const std::function<void()>& beep);

// Runs a bundle script through the script runner and answers whether it reported success; a script
// the bundle lacks is logged and fails.
bool runBurnScript(const QString& scriptName, const QStringList& arguments,
                   const std::function<void()>& beep);

} // namespace DiscHandOver
