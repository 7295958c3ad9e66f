// The desktop program's command line, as far as it is answered before any window opens:
// --help and --version print to stdout and end the program, with or without a display.
#pragma once

#include <optional>
#include <string>

// The texts --help and --version print.
extern const char* const kBriskletUsage;

// When the command line asks for --help (-h) or --version, prints the answer to stdout and
// returns the exit status; otherwise returns nothing and the program starts.
std::optional<int> AnswerInformationOptions(int argc, char** argv);

// An argument the program does not take: says so on stderr, with the usage; returns the
// exit status of a usage error.
int RejectArgument(const std::string& argument);
