#include "app/command_line.h"

#include <cstdio>
#include <cstring>

#include "core/version.h"

namespace {
constexpr int kExitShown = 0, kExitUsage = 2;
}

const char* const kBriskletUsage =
    "usage: brisklet [--help] [--version]\n"
    "Emulator of the monochrome Game Boy. Opens its window; File > Open... runs a cartridge.\n"
    "  --help, -h        show this text\n"
    "  --version         show the version\n"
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

int RejectArgument(const std::string& argument) {
    std::fprintf(stderr, "brisklet: unknown argument %s\n%s", argument.c_str(), kBriskletUsage);
    return kExitUsage;
}
