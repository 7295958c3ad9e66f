/*
 * Sorts the command line in two stages that share no state. The functions on raw argv work before
 * any Qt application exists: AnswerInformationOptions looks for the two informational options,
 * while WithoutQtOptions and NamesPlatform step through argv with QtOptionOf.
 * ParseProgramArguments then takes the remaining strings and stops at the first one it cannot
 * place, which RejectArgument turns into a message. Nothing here ends the process: exit statuses
 * are returned to the caller.
 */
#include "app/command_line.h"

#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/version.h"

namespace {
constexpr int kExitShown = 0, kExitUsage = 2;

// The options Qt 6's application, widgets and X11 platform take out of the command line,
// with one dash or two; those with a value take the next argument (or "=VALUE").
struct QtOption {
    const char* name;
    bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"geometry", true},
    {"qwindowtitle", true},
    {"title", true},
    {"qwindowicon", true},
    {"icon", true},
    {"session", true},
    {"style", true},
    {"stylesheet", true},
    {"display", true},
    {"name", true},
    {"visual", true},
    {"qmljsdebugger", true},
    {"reverse", false},
    {"widgetcount", false},
    {"sync", false},
    {"nograb", false},
    {"dograb", false},
    {"testability", false},
};

// The Qt option an argument is, if any; withValue: its value is the next argument.
const QtOption* QtOptionOf(std::string_view argument, bool& withValue) {
    // A lone "-" is no option here, and ParseProgramArguments likewise takes it as a file name.
    if (argument.size() < 2 || argument[0] != '-') return nullptr;
    // "--" becomes an empty name, which matches no row, so it stays among the program's own
    // arguments.
    argument.remove_prefix(argument.starts_with("--") ? 2 : 1);
    const std::size_t equals = argument.find('=');
    // Without '=', equals is npos and substr gives the whole rest; "-style=fusion" gives "style".
    const std::string_view name = argument.substr(0, equals);
    for (const QtOption& option : kQtOptions) {
        if (name != option.name) continue;
        // A flag given a value, as in "-reverse=1", is not taken as Qt's and stays in the list.
        if (equals != std::string_view::npos && !option.takesValue) return nullptr;
        // Written only on a match, so callers set it to false first. "-platform xcb" gives true,
        // "-platform=xcb" false.
        withValue = option.takesValue && equals == std::string_view::npos;
        return &option;
    }
    return nullptr;
}
}  // namespace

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
    // The status for an answered option is 0, so the caller must test whether there is a value,
    // not the value itself.
    return std::nullopt;
}

ProgramArguments ParseProgramArguments(const QStringList& arguments) {
    ProgramArguments parsed;
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        // Only the first "--" is dropped; a second one falls through to the last branch and is
        // taken as a file name.
        if (!optionsEnded && argument == QStringLiteral("--")) {
            optionsEnded = true;
        } else if (argument.isEmpty()) {
            // The quotes also keep rejected from being empty, which would look as if nothing had
            // been refused.
            parsed.rejected = QStringLiteral("\"\"");  // an empty argument, named as a shell would write it
            return parsed;
        } else if (!optionsEnded && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            parsed.rejected = argument;
            return parsed;
        } else if (!parsed.cartridge.isEmpty()) {
            // A non-empty cartridge path doubles as the mark that one has been given, so no
            // separate flag is needed.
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

QStringList WithoutQtOptions(int argc, char** argv) {
    QStringList left;
    for (int i = 1; i < argc; ++i) {
        bool withValue = false;
        if (QtOptionOf(argv[i], withValue)) {
            // Steps over the value too: "-style fusion game.gb" leaves "game.gb". When the value
            // is missing at the end, i merely passes argc and the loop ends.
            if (withValue) ++i;
            continue;
        }
        left.append(QString::fromLocal8Bit(argv[i]));
    }
    return left;
}

bool NamesPlatform(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        bool withValue = false;
        const QtOption* option = QtOptionOf(argv[i], withValue);
        if (option && std::strcmp(option->name, "platform") == 0) return true;
        // The value must be skipped, or "-title -platform" would count as naming a platform.
        if (withValue) ++i;
    }
    return false;
}
