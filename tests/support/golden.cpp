/*
 * Turns bytes into a hash, a hash into fixed-width text, and a file of recorded values into a map
 * to look up by name.
 */
#include "tests/support/golden.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace test {

u64 HashBytes(const std::vector<u8>& bytes) {
    Fnv1a64 hash;
    hash.Add(bytes.data(), bytes.size());
    return hash.Value();
}

std::string Hex64(u64 value) {
    // Sixteen digits and the closing zero: 0x1F becomes 000000000000001f.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::map<std::string, std::string> ReadGoldens(const std::string& file) {
    std::map<std::string, std::string> goldens;
    std::ifstream in(std::string(BRISKLET_SOURCE_DIR) + "/tests/tools/golden/" + file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string name, value;
        // A line with one word is skipped; a repeated name keeps its last value.
        if (words >> name >> value) goldens[name] = value;
    }
    return goldens;
}

}  // namespace test
