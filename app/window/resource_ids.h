// Identifiers of the program's resources: dialog templates, menu, icon, strings, controls
// and commands.
#pragma once

#include "base/version.h"

// Templates, menu, icon, string.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDD_BRISKLET_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDR_MENU = 132;
inline constexpr int IDD_DISPLAY = 136;
inline constexpr int IDD_CARTINFO = 137;

// Controls.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDC_SCREEN = 103;
inline constexpr int IDC_MAG_SPIN = 1017;
inline constexpr int IDC_MAG_EDIT = 1018;
inline constexpr int IDC_REFRESH_SPIN = 1019;
inline constexpr int IDC_REFRESH_EDIT = 1020;
inline constexpr int IDC_CART_NAME = 1019;
inline constexpr int IDC_CART_ROMSIZE = 1020;
inline constexpr int IDC_CART_RAMSIZE = 1021;
inline constexpr int IDC_CART_TYPE = 1022;

// Commands.
inline constexpr int IDM_ABOUTBOX = 16;
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_CLOSE = 57602;
inline constexpr int ID_FILE_EXIT = 32776;
inline constexpr int ID_OPTIONS_DISPLAY = 32790;
inline constexpr int ID_HELP_CONTENTS = 32782;
inline constexpr int ID_HELP_ABOUTCART = 32791;
inline constexpr int ID_HELP_ABOUT = 32781;
inline constexpr int ID_HELP = 57670;
// The menu Emulation: Reset, Pause, Next Frame, Speed > ... with Fast-Forward > ..., the
// save states, their slots and the input recordings.
inline constexpr int ID_EMULATION_RESET = 32800;
inline constexpr int ID_EMULATION_SPEED_NORMAL = 32801;
inline constexpr int ID_EMULATION_SPEED_DOUBLE = 32802;
inline constexpr int ID_EMULATION_SPEED_QUADRUPLE = 32803;
inline constexpr int ID_EMULATION_SPEED_UNLIMITED = 32804;
inline constexpr int ID_EMULATION_PAUSE = 32805;
inline constexpr int ID_EMULATION_NEXT_FRAME = 32806;
inline constexpr int ID_EMULATION_FAST_FORWARD_2 = 32807;
inline constexpr int ID_EMULATION_FAST_FORWARD_4 = 32808;
inline constexpr int ID_EMULATION_FAST_FORWARD_8 = 32809;
inline constexpr int ID_EMULATION_FAST_FORWARD_16 = 32810;
inline constexpr int ID_EMULATION_FAST_FORWARD_UNLIMITED = 32811;
inline constexpr int ID_EMULATION_SAVE_STATE = 32820;
inline constexpr int ID_EMULATION_LOAD_STATE = 32821;
inline constexpr int ID_EMULATION_STATE_SLOT_1 = 32822;  // to 32825 for slot 4
inline constexpr int ID_EMULATION_STATE_SLOT_4 = 32825;
inline constexpr int ID_EMULATION_NEXT_SLOT = 32826;
inline constexpr int ID_EMULATION_RECORD_INPUT = 32827;
inline constexpr int ID_EMULATION_STOP_RECORDING = 32828;
// Options > On-Screen Messages.
inline constexpr int ID_OPTIONS_OSD_MESSAGES = 32812;
// File > Recent Cartridges (its submenu; an item's command is ID_FILE_RECENT_FIRST + its
// place), File > Save Screenshot..., Options > Keys..., Colours > ..., Full Screen.
inline constexpr int ID_FILE_RECENT = 32850;
inline constexpr int ID_FILE_RECENT_FIRST = 32851;  // to 32858
inline constexpr int ID_FILE_SCREENSHOT = 32860;
inline constexpr int ID_OPTIONS_KEYS = 32861;
inline constexpr int ID_OPTIONS_COLOURS_ORIGINAL = 32862;
inline constexpr int ID_OPTIONS_COLOURS_GREY = 32863;
inline constexpr int ID_OPTIONS_COLOURS_GREEN = 32864;
inline constexpr int ID_OPTIONS_FULLSCREEN = 32865;
// Tools > Tiles, Maps, Sprites, Memory, Registers: the developer's views.
inline constexpr int ID_TOOLS_TILES = 32870;
inline constexpr int ID_TOOLS_MAPS = 32871;
inline constexpr int ID_TOOLS_SPRITES = 32872;
inline constexpr int ID_TOOLS_MEMORY = 32873;
inline constexpr int ID_TOOLS_REGISTERS = 32874;
// Options > Sound: Enabled, Volume's four levels, the four channels.
inline constexpr int ID_OPTIONS_SOUND_ENABLED = 32880;
inline constexpr int ID_OPTIONS_SOUND_VOLUME_100 = 32881;
inline constexpr int ID_OPTIONS_SOUND_VOLUME_75 = 32882;
inline constexpr int ID_OPTIONS_SOUND_VOLUME_50 = 32883;
inline constexpr int ID_OPTIONS_SOUND_VOLUME_25 = 32884;
inline constexpr int ID_OPTIONS_SOUND_CHANNEL_1 = 32885;  // to 32888 for channel 4
inline constexpr int ID_OPTIONS_SOUND_CHANNEL_4 = 32888;

// The main window is titled with the version line that --version prints.
inline constexpr const char* kMainTitle = kVersionText;
inline constexpr const char* kSettingsSection = "Display Settings";
inline constexpr const char* kMagnificationEntry = "Magnification";
inline constexpr const char* kRefreshRateEntry = "Refresh Rate";
inline constexpr const char* kEmulationSection = "Emulation";
inline constexpr const char* kSpeedEntry = "Speed";              // 1, 2, 4, or 0 for unlimited
inline constexpr const char* kFastForwardEntry = "FastForward";  // 2, 4, 8, 16, or 0 for unlimited
inline constexpr const char* kOnScreenSection = "OnScreen";
inline constexpr const char* kMessagesEntry = "Messages";  // 1 shown (the default), 0 not
inline constexpr const char* kColoursSection = "Colours";
inline constexpr const char* kColoursEntry = "Scheme";  // 0 original, 1 grey, 2 green
