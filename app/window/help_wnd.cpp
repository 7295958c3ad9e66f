/*
 * Builds the help as one HTML string and shows it in a dialog. HelpContents writes the key tables
 * from kKeyActions and the key map, then walks the menu bar's actions down through their submenus,
 * taking the words for both from two tables looked up by action or by command number. Texts stay
 * plain until Html escapes them, and Row expects both its cells escaped already. The window keeps
 * only the finished text, so a change of keys or menu shows after the next ShowContents.
 */
#include "app/window/help_wnd.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <functional>

#include "app/input/key_map.h"
#include "app/window/resource_ids.h"

namespace {
struct ActionHelp {
    KeyAction action;
    // Plain UTF-8, not HTML: HelpContents escapes it, so a > may stand here as it is.
    const char* does;
};
// What the program's own actions do; an action without a row here is listed by its label.
constexpr ActionHelp kActionHelp[] = {
    {KeyAction::FastForward,
     "fast-forward while held, at the multiple Emulation > Speed > Fast-Forward chooses (8 unless chosen)"},
    {KeyAction::FastForwardToggle, "fast-forward on / off, without holding a key"},
    {KeyAction::Pause, "pause / go on"},
    {KeyAction::Step, "one frame, while paused"},
    {KeyAction::Reset, "start the running cartridge again"},
    {KeyAction::Rewind, "rewind while held: the game runs backwards, up to 30 s"},
    {KeyAction::SaveState, "save the machine state in the chosen slot"},
    {KeyAction::LoadState, "load the machine state of the chosen slot"},
    {KeyAction::NextSlot, "choose the next state slot"},
    {KeyAction::FullScreen, "full screen on / off"},
    {KeyAction::Screenshot, "save a screenshot straight to the pictures folder"},
    {KeyAction::Mute, "sound on / off, as Options > Sound > Enabled"},
};

struct CommandHelp {
    // Compared with the number in the menu action's data(), so a row finds its item whatever the
    // item's text or place.
    int command;
    const char* does;
};
// What each menu item does; an item without a row here is listed by its name alone.
constexpr CommandHelp kCommandHelp[] = {
    {ID_FILE_OPEN,
     "choose a cartridge image (*.gb) and run it; a running game waits while you choose and goes on "
     "if you cancel. A .gb file dropped on the window, or named on the command line, opens the same way"},
    {ID_FILE_CLOSE, "stop the running cartridge (its battery RAM is stored); the screen keeps its picture"},
    {ID_FILE_EXIT,
     "end the program; a running cartridge is stopped first. So do Escape and the close box, and "
     "the signals of a logout, kill or Ctrl+C in a terminal"},
    {ID_EMULATION_RESET, "start the running cartridge again"},
    {ID_FILE_RECENT, "the last 8 cartridges opened; one that is no longer there leaves the list when chosen"},
    {ID_EMULATION_SAVE_STATE, "keep the running game's state in the chosen slot (four slots per cartridge)"},
    {ID_EMULATION_LOAD_STATE, "put the state of the chosen slot back; refused while recording"},
    {ID_EMULATION_STATE_SLOT_1, "the slot Save State and Load State use"},
    {ID_EMULATION_STATE_SLOT_1 + 1, "the slot Save State and Load State use"},
    {ID_EMULATION_STATE_SLOT_1 + 2, "the slot Save State and Load State use"},
    {ID_EMULATION_STATE_SLOT_4, "the slot Save State and Load State use"},
    {ID_EMULATION_NEXT_SLOT, "the next of the four slots"},
    {ID_EMULATION_RECORD_INPUT,
     "record the buttons from a state taken now, into NAME.state and NAME.txt; "
     "brisklet-headless replays the recording to the same picture (the command is in NAME.txt). "
     "While recording, the rewind key does nothing and Load State is refused"},
    {ID_EMULATION_STOP_RECORDING, "end the recording"},
    {ID_FILE_SCREENSHOT,
     "save the screen as PNG pictures, at its own size and at the window's magnification "
     "(NAME.png and NAME-2x.png at magnification 2), in the colours on screen"},
    {ID_OPTIONS_DISPLAY,
     "the magnification (1 to 4) and the refresh cycles (1 to 8). The refresh cycles apply while the "
     "game runs flat out (Unlimited, and fast-forward at Unlimited); at the other speeds every frame is shown"},
    {ID_EMULATION_SPEED_NORMAL, "the console's own pace, 59.7 frames a second"},
    {ID_EMULATION_SPEED_DOUBLE, "twice the console's pace"},
    {ID_EMULATION_SPEED_QUADRUPLE, "four times the console's pace"},
    {ID_EMULATION_SPEED_UNLIMITED, "as fast as the computer goes"},
    {ID_EMULATION_PAUSE, "stop the game between two frames; again to go on"},
    {ID_EMULATION_NEXT_FRAME, "one frame, while paused"},
    {ID_EMULATION_FAST_FORWARD_2, "fast-forward at twice the console's pace"},
    {ID_EMULATION_FAST_FORWARD_4, "fast-forward at four times the console's pace"},
    {ID_EMULATION_FAST_FORWARD_8, "fast-forward at eight times the console's pace (unless another is chosen)"},
    {ID_EMULATION_FAST_FORWARD_16, "fast-forward at sixteen times the console's pace"},
    {ID_EMULATION_FAST_FORWARD_UNLIMITED, "fast-forward as fast as the computer goes"},
    {ID_OPTIONS_OSD_MESSAGES,
     "short messages over the picture for what just happened (a state saved, a slot chosen, a refused "
     "action); the marks of pause, fast-forward, rewind and recording stay when they are off"},
    {ID_OPTIONS_KEYS, "choose the keys of the buttons and of the program's own actions"},
    {ID_OPTIONS_COLOURS_ORIGINAL, "the screen's own colours"},
    {ID_OPTIONS_COLOURS_GREY, "four greys for everything"},
    {ID_OPTIONS_COLOURS_GREEN, "the four greens of a green LCD"},
    {ID_OPTIONS_FULLSCREEN,
     "the picture as large as it fits, on black; the menu comes back while the pointer is "
     "at the top edge; the same key or Escape leaves"},
    {ID_TOOLS_TILES,
     "the 384 tiles of video memory in a palette of your choice; point at one for its numbers and "
     "address. The Tools views show the machine as each shown frame ends, the paused frame while "
     "paused; they stay open (and in place) for the next start"},
    {ID_TOOLS_MAPS,
     "a background map with the visible area (red) and the window (blue) outlined; point at a cell "
     "for its address, tile and place on the screen"},
    {ID_TOOLS_SPRITES,
     "the 40 sprites at their size, palette and flips, with their table entries; red: past the "
     "console's 10 a line"},
    {ID_TOOLS_MEMORY,
     "the address space in hexadecimal with its regions; the bytes changed since the last frame "
     "shown are highlighted; go to an address"},
    {ID_TOOLS_REGISTERS,
     "the processor's registers and flags, the interrupts, LY, the banks mapped and every I/O "
     "register"},
    {ID_OPTIONS_SOUND_ENABLED,
     "the game's sound, played at the console's own pace (Normal speed); at the other speeds, "
     "while fast-forwarding, rewinding or paused it is silent. Switched off and on again, the "
     "sound device is opened afresh (after a headset was unplugged, say)"},
    {ID_OPTIONS_SOUND_VOLUME_100, "the sound at its full level"},
    {ID_OPTIONS_SOUND_VOLUME_75, "the sound at three quarters of its level"},
    {ID_OPTIONS_SOUND_VOLUME_50, "the sound at half its level"},
    {ID_OPTIONS_SOUND_VOLUME_25, "the sound at a quarter of its level"},
    {ID_OPTIONS_SOUND_CHANNEL_1, "the first square channel heard or not (to pick out one part of the music)"},
    {ID_OPTIONS_SOUND_CHANNEL_1 + 1, "the second square channel heard or not"},
    {ID_OPTIONS_SOUND_CHANNEL_1 + 2, "the wave channel heard or not"},
    {ID_OPTIONS_SOUND_CHANNEL_4, "the noise channel heard or not"},
    {ID_HELP_CONTENTS, "this window"},
    {ID_HELP_ABOUTCART, "the running cartridge's name, type, ROM size and RAM size"},
    {ID_HELP_ABOUT, "the program's name and icon"},
};

// The first row for the action wins; without one the label serves, so a new action still gets a
// line.
QString ActionDoes(const KeyActionInfo& info) {
    for (const ActionHelp& help : kActionHelp)
        if (help.action == info.action) return QString::fromUtf8(help.does);
    return QString::fromUtf8(info.label);
}

// nullptr means no row. MenuRows then leaves the description empty and still lists the item.
const char* CommandDoes(int command) {
    for (const CommandHelp& help : kCommandHelp)
        if (help.command == command) return help.does;
    return nullptr;
}

// Each plain text passes through here exactly once on its way into the HTML: left out, a < or &
// would be read as markup; done twice, the reader would see &amp;amp; in place of &.
QString Html(const QString& text) { return text.toHtmlEscaped(); }

// A menu text without its mnemonic marks; the key after a tab apart.
QString Plain(QString text, QString* key = nullptr) {
    // Without a tab this is -1 and *key stays as the caller set it; MenuRows relies on that to
    // keep the action's shortcut. With one, "&Pause\tP" gives the text "Pause" and the key "P".
    const int tab = static_cast<int>(text.indexOf(QLatin1Char('\t')));
    if (tab >= 0) {
        if (key) *key = text.mid(tab + 1);
        text.truncate(tab);
    }
    // A doubled && stands for a real ampersand, so it is parked as \x01 while the single marks are
    // removed: "A && &B" becomes "A \x01 &B", then "A \x01 B", and at last "A & B".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    return text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// The names come in the order KeysOf gives them, joined with commas. The result is still plain
// text, which the caller escapes.
QString KeysText(const CKeyMap& keys, KeyAction action) {
    QStringList names;
    for (const int key : keys.KeysOf(action)) names.append(CKeyMap::KeyName(key));
    return names.isEmpty() ? QStringLiteral("(no key)") : names.join(QStringLiteral(", "));
}

QString Row(const QString& left, const QString& right) {
    // Both cells go in with a single arg call, which replaces the two marks in one pass. With two
    // chained calls, a %2 inside the left text would be taken for a mark and filled in.
    return QStringLiteral("<tr><td>%1</td><td>&nbsp;&nbsp;%2</td></tr>").arg(left, right);
}

// Appends one row for each item, depth first. path is HTML already and grows by one name at each
// level: the path "File" and the text "&Open..." give "File &gt; Open...".
void MenuRows(const QMenu& menu, const QString& path, QString& rows) {
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) continue;
        // The shortcut is only the starting value: a key written after a tab in the item's text
        // replaces it in the Plain call below.
        QString key = action->shortcut().toString(QKeySequence::NativeText);
        const QString name = path + QStringLiteral(" &gt; ") + Html(Plain(action->text(), &key));
        const int command = action->data().toInt();
        // The recent cartridges' submenu is described as one item: its entries change.
        if (action->menu() && command != ID_FILE_RECENT) {
            // A submenu gets no row of its own; its name lives on in the path of its items.
            MenuRows(*action->menu(), name, rows);
            continue;
        }
        QString does = CommandDoes(command) ? Html(QString::fromUtf8(CommandDoes(command))) : QString();
        // Only the key goes through arg, and the description is added afterwards, so a percent
        // sign in it is never read as a mark. With the key F5 the cell starts "(F5) "; an item
        // without a description shows the key alone.
        if (!key.isEmpty()) does = QStringLiteral("(%1) ").arg(Html(key)) + does;
        rows += Row(QStringLiteral("<b>%1</b>").arg(name), does);
    }
}
}  // namespace

// Reads keys and menu as they are at the call and keeps no reference to either. The tables opened
// in one literal are closed in a later one, so pieces must be moved together with their rows.
QString HelpContents(const CKeyMap& keys, const QMenuBar& menu) {
    QString text = QStringLiteral("<h3>Keys</h3><p>While a cartridge runs, over the main window:</p><table>");
    // kKeyActions is gone through twice, split by IsButton, so that each action lands in exactly
    // one of the two tables and keeps its order there.
    for (const KeyActionInfo& info : kKeyActions)
        if (IsButton(info.action)) text += Row(Html(KeysText(keys, info.action)), Html(QString::fromUtf8(info.label)));
    text += QStringLiteral("</table><p>The program's own keys, with or without Ctrl or Shift held:</p><table>");
    for (const KeyActionInfo& info : kKeyActions)
        if (!IsButton(info.action)) text += Row(Html(KeysText(keys, info.action)), Html(ActionDoes(info)));
    // These literals are HTML themselves, so the > of a menu path is written &gt; here, unlike in
    // the description tables above.
    text += QStringLiteral(
        "</table><p>Full screen, the screenshot and the sound's key act with no cartridge running too. "
        "Options &gt; Keys... changes every key of these two lists.</p><table>");
    // These three rows are fixed words, not read from the key map, so a change to what these keys
    // do has to be made here too.
    text += Row(QStringLiteral("F1"), QStringLiteral("this help"));
    text += Row(QStringLiteral("Escape"), QStringLiteral("in full screen: back to the window; else end the program"));
    text += Row(QStringLiteral("Enter"), QStringLiteral("end the program, while no cartridge runs (else Start)"));
    text += QStringLiteral(
        "</table><p>Keys held with Alt are left alone (Alt and a letter opens its menu); a joypad key let go "
        "anywhere lets its button go, and the keyboard going to another window lets go of every button.</p>"
        "<p><b>Game controllers</b>: the d-pad and the left stick are the arrows, A and B are A and B, Start "
        "is Start and Back is Select; several may be plugged in, at any time.</p>"
        "<p><b>Sound</b>: the console's four channels, played at Normal speed in step with the picture; "
        "at the other speeds, while fast-forwarding, rewinding or paused the game is silent, and its sound "
        "comes back at once at Normal. Without a sound device the game goes on silently. Options &gt; Sound "
        "chooses the volume and which channels are heard.</p><h3>Menu</h3><table>");
    QString rows;
    // An entry directly on the bar that opens no menu is left out. The title is escaped here
    // because MenuRows takes its path as finished HTML.
    for (const QAction* top : menu.actions())
        if (top->menu()) MenuRows(*top->menu(), Html(Plain(top->text())), rows);
    return text + rows + QStringLiteral("</table>");
}

CHelpWnd::CHelpWnd(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Brisklet Help"));
    auto* layout = new QVBoxLayout(this);
    m_pText = new QTextBrowser(this);
    // A click on a link must not make the browser load another page in place of the help.
    m_pText->setOpenLinks(false);
    layout->addWidget(m_pText);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    // accept() ends in QDialog::done, which also honours the delete-on-close attribute set below,
    // so this button destroys the window just as the close box does.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(620, 640);
    // The window deletes itself when closed, so it has to be created with new, and whoever keeps a
    // pointer to it must notice that it has gone.
    setAttribute(Qt::WA_DeleteOnClose);
}

// setHtml replaces the whole text, so calling this again on an open window leaves nothing of the
// old keys or menu.
void CHelpWnd::ShowContents(const CKeyMap& keys, const QMenuBar& menu) { m_pText->setHtml(HelpContents(keys, menu)); }

// The text as a reader sees it, without tags and with entities resolved: "File &gt; Open..." comes
// back as "File > Open...".
QString CHelpWnd::Text() const { return m_pText->toPlainText(); }
