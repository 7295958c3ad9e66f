// The desktop program's command line: brisklet [CARTRIDGE]. --help and --version are
// answered before any window opens, on stdout, with or without a display; the cartridge
// is opened once the window is up, as File > Open... would open it.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

// The texts --help and --version print.
extern const char* const kBriskletUsage;

// When the command line asks for --help (-h) or --version, prints the answer to stdout and
// returns the exit status; otherwise returns nothing and the program starts.
std::optional<int> AnswerInformationOptions(int argc, char** argv);

// The arguments Qt left (its own options taken): at most one cartridge, "--" ending the
// options so that a file name may start with "-". The cartridge as an absolute path
// (empty when none is given); an argument the program does not take goes to rejected.
struct ProgramArguments {
    QString cartridge;
    QString rejected;
    bool secondCartridge = false;  // rejected is a cartridge after the first
};
ProgramArguments ParseProgramArguments(const QStringList& arguments);

// The command line without the program's name and without the options the Qt application
// takes for itself (-platform NAME, -style=NAME, -reverse, ...), as Qt leaves it: so that
// the program's own arguments are checked before any window system is looked for.
QStringList WithoutQtOptions(int argc, char** argv);
// The command line names the window system's platform (-platform NAME).
bool NamesPlatform(int argc, char** argv);

// An argument the program does not take: says so on stderr, with the usage; returns the
// exit status of a usage error.
int RejectArgument(const std::string& argument, bool secondCartridge = false);
