// The settings store over its file: what is no settings file is refused whole, a file that
// cannot be used gives the defaults (a read-only one its values) and is never written,
// another program's changes are read and kept, and a link's target is what is replaced.
// (Files QSettings wrote, and QSettings reading ours: tests/app/settings_file_test.cpp;
// the programs over hostile files: tests/tools/hostile_settings_test.cpp.)
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/settings_ini.h"
#include "app/settings_store.h"
#include "base/safe_file.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

TEST(SettingsText, WhatIsNoSettingsFileIsRefusedWhole) {
    struct Case {
        const char* name;
        std::string text;
        const char* refusal;  // null: read
    };
    const Case cases[] = {
        {"QSettings' own form", "[General]\nx=1\n\n[Display%20Settings]\nMagnification=2\n", nullptr},
        {"by hand: comments, blanks, CRLF, a mark", "\xEF\xBB\xBF; note\r\n# note\r\n\r\n [A] \r\n k = v \r\n",
         nullptr},
        {"a value carried on", "[A]\nk=first\\\nsecond\n", nullptr},
        {"a quoted ; and a comment", "[A]\nk=\"a;b\" ; why\n", nullptr},
        {"empty", "", nullptr},
        {"binary", std::string("[A]\nk=\x01\x02", 7), "line 2 holds a control byte"},
        {"a NUL", std::string("[A]\nk=v\n\0", 9), "line 3 holds a control byte"},
        {"not UTF-8", "[A]\nk=\xFF\xFE\n", "line 2 is not UTF-8 text"},
        {"UTF-16", std::string("\xFF\xFE[\0A\0]\0", 8), "line 1 is not UTF-8 text"},
        {"a section not closed", "[A\nk=v\n", "line 1 opens a section it does not close"},
        {"a line of words", "[A]\nk=v\nsome words\n", "line 3 is neither a section nor an entry"},
        {"no name", "[A]\n=v\n", "line 2 is neither a section nor an entry"},
        {"a quote left open", "[A]\nk=\"open\n", "line 2 leaves a quote open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings_ini::Entries entries;
        std::string reason;
        EXPECT_EQ(settings_ini::Parse(c.text, entries, reason), c.refusal == nullptr);
        if (c.refusal) {
            EXPECT_EQ(reason, c.refusal);
        }
    }
    settings_ini::Entries entries;
    std::string reason;
    ASSERT_TRUE(settings_ini::Parse("[A]\nk=first\\\nsecond\n[B]\nk = \"a;b\" ; why\n", entries, reason));
    EXPECT_EQ(settings_ini::Read(entries.at("A/k")).text, "firstsecond");
    EXPECT_EQ(settings_ini::Read(entries.at("B/k")).text, "a;b");
}

// A scratch folder as $XDG_CONFIG_HOME and a place of the store's own in it.
class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override {
        static int places = 0;
        setenv("XDG_CONFIG_HOME", (m_dir.Path() + "/config").c_str(), 1);
        const std::string name = "store-" + std::to_string(++places);
        CSettingsStore::SetRegistryKey("Corvale", name.c_str());
        m_path = m_dir.Path() + "/config/Corvale/" + name + ".conf";
    }
    void WriteFile(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::string error;
        ASSERT_TRUE(
            safe_file::WriteWholeFile(path, std::span(reinterpret_cast<const u8*>(text.data()), text.size()), error));
    }

    test::ScratchDir m_dir;
    std::string m_path;
    const CSettingsStore m_store{};
};

struct Unchanged {
    explicit Unchanged(const std::string& path) : path(path), bytes(test::ReadTextFile(path)) {
        lstat(path.c_str(), &before);
    }
    void Check() const {
        struct stat after;
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(test::ReadTextFile(path), bytes);
    }
    std::string path, bytes;
    struct stat before;
};

TEST_F(SettingsStore, AFileThatCannotBeUsedIsNeverWritten) {
    const std::string valid = "[Display%20Settings]\nMagnification=3\n";
    std::string large = valid;
    while (large.size() <= kMaxSettingsFileBytes) large += "Padding=0123456789012345678901234567890123456789\n";
    struct Case {
        const char* name;
        std::string text;
        mode_t mode;
        u32 magnification;  // as read at the start
        const char* said;
    };
    const Case cases[] = {
        {"garbage", valid + "\x01\x02\x03", 0644, 0,
         "not a settings file: line 3 holds a control byte; running with "
         "the default settings, which are not stored"},
        {"too large", large, 0644, 0, "larger than 1048576 bytes; running with the default settings"},
        {"read-only", valid, 0444, 3, "read-only; changes to the settings are not stored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();  // a place of its own
        WriteFile(m_path, c.text);
        chmod(m_path.c_str(), c.mode);
        const Unchanged file(m_path);
        std::vector<std::string> told;  // the window's on-screen messages are told the same, once
        CSettingsStore::OnNotice([&](const std::string& text) { told.push_back(text); });
        testing::internal::CaptureStderr();
        EXPECT_EQ(m_store.GetProfileInt("Display Settings", "Magnification", 0), c.magnification);
        // Kept in memory for the run, and said once.
        EXPECT_TRUE(m_store.WriteProfileInt("Display Settings", "Magnification", 4));
        EXPECT_TRUE(m_store.WriteProfileString("Recent", "File1", "/a.gb"));
        EXPECT_EQ(m_store.GetProfileInt("Display Settings", "Magnification", 0), 4u);
        EXPECT_EQ(m_store.GetProfileString("Recent", "File1", ""), "/a.gb");
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("settings file " + m_path + ": " + c.said), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told.front().rfind("Settings file " + m_path + ": " + c.said, 0), 0u) << told.front();
        // One who listens only from now on is told at once.
        std::string late;
        CSettingsStore::OnNotice([&](const std::string& text) { late = text; });
        EXPECT_EQ(late, told.front());
        CSettingsStore::OnNotice(nullptr);
        file.Check();
    }
}

// Another program's store in between: read at the next access, and kept by the next store.
TEST_F(SettingsStore, AnotherWritersChangesAreReadAndKept) {
    ASSERT_TRUE(m_store.WriteProfileInt("Display Settings", "Magnification", 2));  // makes the folders
    WriteFile(m_path, "[Display%20Settings]\nMagnification=2\n\n[Keys]\nB1=90\n");
    EXPECT_EQ(m_store.GetProfileInt("Keys", "B1", 0), 90u);
    ASSERT_TRUE(m_store.WriteProfileString("Recent", "File1", "/x, y.gb"));
    EXPECT_EQ(test::ReadTextFile(m_path),
              "[Display%20Settings]\nMagnification=2\n\n[Keys]\nB1=90\n\n[Recent]\nFile1=\"/x, y.gb\"\n");
    fs::remove(m_path);  // gone: the defaults again
    EXPECT_EQ(m_store.GetProfileInt("Keys", "B1", 0), 0u);
}

TEST_F(SettingsStore, ALinksTargetIsReplacedAndTheLinkKept) {
    const std::string target = m_dir.Path() + "/elsewhere.conf";
    WriteFile(target, "[Keys]\nB1=90\n");
    fs::create_directories(fs::path(m_path).parent_path());
    fs::create_symlink(target, m_path);
    EXPECT_EQ(m_store.GetProfileInt("Keys", "B1", 0), 90u);
    ASSERT_TRUE(m_store.WriteProfileInt("Keys", "B2", 91));
    EXPECT_TRUE(fs::is_symlink(m_path));
    EXPECT_EQ(test::ReadTextFile(target), "[Keys]\nB1=90\nB2=91\n");
}

}  // namespace
