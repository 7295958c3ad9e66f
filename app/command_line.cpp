#include "app/command_line.h"

#include <QFileInfo>
#include <cstdio>
#include <cstring>

#include "base/version.h"

namespace {
constexpr int kExitShown = 0, kExitUsage = 2;
}

const char* const kBriskletUsage =
    "usage: brisklet [--help] [--version] [--] [CARTRIDGE]\n"
    "Emulator of the monochrome Game Boy. Opens its window and runs CARTRIDGE (a .gb image)\n"
    "when one is given; File > Open... runs another.\n"
    "  --help, -h        show this text\n"
    "  --version         show the version\n"
    "  --                what follows is the cartridge, even when it starts with '-'\n"
    "The keys and menus are listed by F1 in the program and in brisklet(1).\n";

std::optional<int> AnswerInformationOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kBriskletUsage, stdout);
            return kExitShown;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s\n", kVersionText);
            return kExitShown;
        }
    }
    return std::nullopt;
}

ProgramArguments ParseProgramArguments(const QStringList& arguments) {
    ProgramArguments parsed;
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        if (!optionsEnded && argument == QStringLiteral("--")) {
            optionsEnded = true;
        } else if (argument.isEmpty()) {
            parsed.rejected = QStringLiteral("\"\"");  // an empty argument, named as a shell would write it
            return parsed;
        } else if (!optionsEnded && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            parsed.rejected = argument;
            return parsed;
        } else if (!parsed.cartridge.isEmpty()) {
            parsed.rejected = argument;
            parsed.secondCartridge = true;
            return parsed;
        } else {
            parsed.cartridge = QFileInfo(argument).absoluteFilePath();
        }
    }
    return parsed;
}

int RejectArgument(const std::string& argument, bool secondCartridge) {
    std::fprintf(stderr, "brisklet: %s %s\n%s",
                 secondCartridge ? "one cartridge at a time, not also" : "unknown argument", argument.c_str(),
                 kBriskletUsage);
    return kExitUsage;
}
