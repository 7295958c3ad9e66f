// The settings file as Qt's QSettings reads and writes it: a file QSettings wrote loads
// entry for entry, a file the store wrote loads in QSettings alike, and a store changes
// the text QSettings wrote exactly where QSettings itself would.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QPoint>
#include <QSettings>
#include <QStringList>
#include <filesystem>
#include <string>

#include "app/settings_store.h"
#include "tests/support/machine_fixture.h"

namespace {

// Texts that take every rule of the file's escapes and quotes.
const QString kTexts[] = {
    QStringLiteral("/home/player/games/tetris.gb"),
    QStringLiteral("/a, b.gb"),
    QStringLiteral("semi;colon and =equals"),
    QStringLiteral("  leading and trailing  "),
    QStringLiteral(" "),
    QStringLiteral("\"quoted\" \\back\\slashes\\"),
    QStringLiteral("@at the start"),
    QStringLiteral("@@"),
    QStringLiteral("tab\there, line\nbreak, bell\a, escape\x1b"
                   "beef"),
    QString::fromUtf8("\xC3\xBC ber \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 \xC2\xA0"),
    QStringLiteral("#not a comment ;nor this"),
    QString(),
};

std::string U8(const QString& text) { return text.toStdString(); }

// A place of the store's own, and QSettings on the same file.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        static int places = 0;
        m_name = "qsettings-" + std::to_string(++places);
        CSettingsStore::SetRegistryKey("Corvale", m_name.c_str());
        m_path = qEnvironmentVariable("XDG_CONFIG_HOME").toStdString() + "/Corvale/" + m_name + ".conf";
    }
    void TearDown() override {
        CSettingsStore::SetRegistryKey("Corvale", QCoreApplication::applicationName().toUtf8().constData());
        std::filesystem::remove(m_path);
        std::filesystem::remove(m_path + ".qt");
    }
    // Always a file this process's QSettings has not cached before.
    QSettings Qt(const std::string& path) const {
        return QSettings(QString::fromStdString(path), QSettings::IniFormat);
    }

    void WriteEverythingWithQt(const std::string& path) const {
        QSettings qt = Qt(path);
        qt.setValue("Display Settings/Magnification", 3u);
        qt.setValue("Display Settings/Refresh Rate", 7u);
        qt.setValue("Emulation/Speed", 4294967295u);
        qt.setValue("Keys/B1", -1);
        for (std::size_t i = 0; i < std::size(kTexts); ++i)
            qt.setValue(QStringLiteral("Recent/File%1").arg(i), kTexts[i]);
        qt.setValue("Other/List", QStringList{"one", "two, three"});
        qt.setValue("Other/Bytes", QByteArray("raw"));
        qt.setValue("Other/Point", QPoint(1, 2));
        qt.sync();
        ASSERT_EQ(qt.status(), QSettings::NoError);
    }

    std::string m_name, m_path;
};

TEST_F(SettingsFile, WhatQSettingsWroteLoads) {
    WriteEverythingWithQt(m_path);
    const CSettingsStore store;
    EXPECT_EQ(store.GetProfileInt("Display Settings", "Magnification", 0), 3u);
    EXPECT_EQ(store.GetProfileInt("Display Settings", "Refresh Rate", 0), 7u);
    EXPECT_EQ(store.GetProfileInt("Emulation", "Speed", 0), 4294967295u);
    EXPECT_EQ(store.GetProfileInt("Keys", "B1", 99), 99u);  // not an unsigned number
    for (std::size_t i = 0; i < std::size(kTexts); ++i)
        EXPECT_EQ(store.GetProfileString("Recent", ("File" + std::to_string(i)).c_str(), "absent"), U8(kTexts[i])) << i;
    EXPECT_EQ(store.GetProfileString("Other", "List", ""), "one, two, three");
    EXPECT_EQ(store.GetProfileString("Other", "Bytes", ""), "raw");
    EXPECT_EQ(store.GetProfileString("Other", "Point", "not a text"), "not a text");
}

TEST_F(SettingsFile, WhatTheStoreWroteLoadsInQSettings) {
    const CSettingsStore store;
    ASSERT_TRUE(store.WriteProfileInt("Display Settings", "Magnification", 4));
    ASSERT_TRUE(store.WriteProfileInt("Emulation", "Speed", 4294967295u));
    for (std::size_t i = 0; i < std::size(kTexts); ++i)
        ASSERT_TRUE(store.WriteProfileString("Recent", ("File" + std::to_string(i)).c_str(), U8(kTexts[i])));

    const QSettings qt = Qt(m_path);
    EXPECT_EQ(qt.status(), QSettings::NoError);
    EXPECT_EQ(qt.childGroups(), (QStringList{"Display Settings", "Emulation", "Recent"}));
    EXPECT_EQ(qt.value("Display Settings/Magnification").toUInt(), 4u);
    EXPECT_EQ(qt.value("Emulation/Speed").toUInt(), 4294967295u);
    for (std::size_t i = 0; i < std::size(kTexts); ++i) {
        const QVariant value = qt.value(QStringLiteral("Recent/File%1").arg(i));
        EXPECT_EQ(value.userType(), QMetaType::QString) << i;
        EXPECT_EQ(value.toString(), kTexts[i]) << i;
    }
}

// Both change one entry of the same file: the texts come out the same, byte for byte.
TEST_F(SettingsFile, AStoreChangesTheTextAsQSettingsWould) {
    WriteEverythingWithQt(m_path);
    std::filesystem::copy_file(m_path, m_path + ".qt");
    const QString changed = QStringLiteral("/new, first.gb");
    {
        QSettings qt = Qt(m_path + ".qt");
        qt.setValue("Recent/File0", changed);
        qt.setValue("Colours/Scheme", 2u);
        qt.sync();
    }
    ASSERT_TRUE(CSettingsStore().WriteProfileString("Recent", "File0", U8(changed)));
    ASSERT_TRUE(CSettingsStore().WriteProfileInt("Colours", "Scheme", 2));
    const std::string ours = test::ReadTextFile(m_path), theirs = test::ReadTextFile(m_path + ".qt");
    EXPECT_EQ(ours, theirs);
    EXPECT_NE(ours.find("[Display%20Settings]\nMagnification=3\nRefresh%20Rate=7\n"), std::string::npos) << ours;
}

}  // namespace
