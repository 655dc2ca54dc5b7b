#pragma once
// Running other programs synchronously: the bundle's helper scripts, the player and burner scripts,
// and single tools whose output is wanted.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// The program that runs a bundle script with its arguments and prints the script's answer.
inline constexpr const char* kScriptRunnerPath = "/bin/sh";
// What runThisShellScript answers for a run that exited with a non-zero status.
inline constexpr const char* kTaskFailedText = "Task failed.";

// Runs the program, waits for it and answers its standard output (UTF-8): "Task failed." for a
// non-zero exit, nullopt when there is no launch path or the program cannot be started. Standard
// input and error stay this process's.
std::optional<QString> runThisShellScript(const QString& launchPath,
                                          const std::optional<QStringList>& arguments = {});
// Runs an auxiliary executable of the bundle by name; its output is dropped.
void runShellScript(const QString& scriptName, const std::optional<QStringList>& arguments = {});
// Runs a bundle script through kScriptRunnerPath. Parameters: a dictionary with "scriptName"
// (required), "scriptParams" (one text or a list of texts) and "delegate" (receives the output
// through a processResponseFromScript(QString) slot). Bad parameters are logged; always 0.
int launchScriptWithParameters(const QVariant& parameters);
// Shows a folder in the desktop's file manager ("revealInFinder.sh").
void revealItemInFinder(const QString& path);
// Prints a file with the print system ("printToCups.sh").
void printToCups(const QString& path);

// Runs one tool (no bundle lookup) and answers its standard output even when it failed; nullopt
// without a launch path or when the tool cannot be started.
std::optional<QString> runShellScript2(const QString& launchPath,
                                       const std::optional<QStringList>& arguments = {});
