// The window's sound: Options > Sound and its settings group, the Mute key, and the sound
// played only at the console's own pace (here on SDL's dummy device, shell_main.cpp).
#include "app/controls/sound_controls.h"
#include "app/sound/sound_output.h"
#include "tests/app/shell_support.h"

namespace {

using shell::MainWindow;
using shell::WaitUntil;
using shell::WindowKey;

std::vector<int> CheckedSoundItems(CMainDlg& window) {
    std::vector<int> checked;
    for (int command = ID_OPTIONS_SOUND_ENABLED; command <= ID_OPTIONS_SOUND_CHANNEL_4; ++command) {
        QAction* item = shell::CommandItem(window.m_pMenuBar, command);
        if (!item) ADD_FAILURE() << "no menu item " << command;
        if (item && item->isChecked()) checked.push_back(command);
    }
    return checked;
}

u32 Stored(const char* entry) { return theApp.GetProfileInt(kSoundSection, entry, 99); }

class SoundTest : public shell::ShellTest {};

// The group "Sound": Enabled 0 or 1, Volume 100, 75, 50 or 25, Channels 0 to 15; anything
// else is the default (1, 100, 15), and the menu shows what was read.
TEST_F(SoundTest, ChoicesFromTheSettings) {
    struct Case {
        const char* name;
        QVariant enabled, volume, channels;  // invalid: no entry
        SoundChoices read;
    };
    const Case cases[] = {
        {"absent", {}, {}, {}, {true, 100, 15}},
        {"chosen", 0u, 25u, 5u, {false, 25, 5}},
        {"every channel off", 1u, 75u, 0u, {true, 75, 0}},
        {"out of range", 2u, 60u, 16u, {true, 100, 15}},
        {"garbage", QStringLiteral("loud"), QStringLiteral("half"), -1, {true, 100, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell::ClearStore();
        if (c.enabled.isValid()) shell::StoreEntry(kSoundSection, kSoundEnabledEntry, c.enabled);
        if (c.volume.isValid()) shell::StoreEntry(kSoundSection, kSoundVolumeEntry, c.volume);
        if (c.channels.isValid()) shell::StoreEntry(kSoundSection, kSoundChannelsEntry, c.channels);
        MainWindow window;
        window.Show();
        const SoundChoices& read = window->m_sound.Choices();
        EXPECT_EQ(read.enabled, c.read.enabled);
        EXPECT_EQ(read.volume, c.read.volume);
        EXPECT_EQ(read.channels, c.read.channels);
        EXPECT_EQ(window->m_sound.DeviceOpen(), c.read.enabled);
        std::vector<int> checked;
        if (c.read.enabled) checked.push_back(ID_OPTIONS_SOUND_ENABLED);
        checked.push_back(ID_OPTIONS_SOUND_VOLUME_100 + (c.read.volume == 75   ? 1
                                                         : c.read.volume == 50 ? 2
                                                         : c.read.volume == 25 ? 3
                                                                               : 0));
        for (int channel = 0; channel < 4; ++channel)
            if ((c.read.channels >> channel) & 1) checked.push_back(ID_OPTIONS_SOUND_CHANNEL_1 + channel);
        EXPECT_EQ(CheckedSoundItems(*window), checked);
    }
}

// The items and the M key act at once, are stored, and reach the running unit at the next
// frame end; the next start of the program reads them back.
TEST_F(SoundTest, ChosenSoundIsKeptAndReachesTheUnit) {
    shell::CountingCart().WriteTo("count.gb");
    {
        MainWindow window;
        window.Show();
        ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(m_dir.File("count.gb")));
        window.Command(ID_OPTIONS_SOUND_VOLUME_50);
        window.Command(ID_OPTIONS_SOUND_CHANNEL_1 + 1);
        window.Command(ID_OPTIONS_SOUND_CHANNEL_4);
        EXPECT_EQ(Stored(kSoundVolumeEntry), 50u);
        EXPECT_EQ(Stored(kSoundChannelsEntry), 0x05u);
        EXPECT_TRUE(WaitUntil(
            [&] { return window->m_sound.PlayingVolume() == 50 && window->m_sound.PlayingChannels() == 0x05; }));

        WindowKey(window->windowHandle(), QEvent::KeyPress, Qt::Key_M);
        WindowKey(window->windowHandle(), QEvent::KeyRelease, Qt::Key_M);
        EXPECT_FALSE(window->m_sound.DeviceOpen());
        EXPECT_EQ(Stored(kSoundEnabledEntry), 0u);
        EXPECT_EQ(CheckedSoundItems(*window), (std::vector<int>{ID_OPTIONS_SOUND_VOLUME_50, ID_OPTIONS_SOUND_CHANNEL_1,
                                                                ID_OPTIONS_SOUND_CHANNEL_1 + 2}));
        window.Command(ID_OPTIONS_SOUND_ENABLED);  // on again: the device opened afresh
        EXPECT_TRUE(window->m_sound.DeviceOpen());
        window.Command(ID_OPTIONS_SOUND_ENABLED);
        EXPECT_TRUE(window->IsRunning());
    }
    MainWindow again;
    again.Show();
    const SoundChoices& read = again->m_sound.Choices();
    EXPECT_FALSE(read.enabled);
    EXPECT_EQ(read.volume, 50u);
    EXPECT_EQ(read.channels, 0x05);
}

// Frames reach the device only at the console's pace: not at Double, not paused, and at
// once again back at Normal.
TEST_F(SoundTest, PlaysOnlyAtTheConsolesPace) {
    shell::CountingCart().WriteTo("count.gb");
    MainWindow window;
    window.Show();
    ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(m_dir.File("count.gb")));
    auto played = [&] { return window->m_sound.Stats().frames; };
    auto ended = [&] { return window->m_pacer.FramesEnded(); };
    const u64 start = played();
    ASSERT_TRUE(WaitUntil([&] { return played() > start + 5; })) << "no frame played at Normal";

    window.Command(ID_EMULATION_SPEED_DOUBLE);
    u64 held = played();
    const u64 endedAtDouble = ended();
    ASSERT_TRUE(WaitUntil([&] { return ended() > endedAtDouble + 30; }));
    EXPECT_LE(played(), held + 1) << "played at Double";  // the frame under way when Double came

    window.Command(ID_EMULATION_SPEED_NORMAL);
    held = played();
    ASSERT_TRUE(WaitUntil([&] { return played() > held + 5; })) << "not played again at Normal";

    window.Command(ID_EMULATION_PAUSE);
    ASSERT_TRUE(WaitUntil([&] { return window->m_pacer.HeldPaused(); }));
    held = played();
    window.Command(ID_EMULATION_PAUSE);
    ASSERT_TRUE(WaitUntil([&] { return played() > held + 5; })) << "not played again after the pause";
    EXPECT_EQ(window->m_sound.Stats().overruns, 0u);
}

}  // namespace
