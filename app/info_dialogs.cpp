/*
 * Builds three dialogs: the cartridge's header fields, the About box and the key help. The first
 * two place their parts by dialog units measured from their own font, and their DoModal blocks
 * until the user closes them. The help uses a Qt layout instead and has no DoModal here; it
 * deletes itself when closed. The cartridge dialog creates its edits before filling them, all
 * within its constructor, so it shows the values of the moment it was made.
 */
#include "app/info_dialogs.h"

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/action_keys.h"
#include "app/dialog_units.h"
#include "app/joypad_keys.h"
#include "app/resource_ids.h"
#include "cart/cart_info.h"

namespace {
// The button is the default one, so Enter presses it too; accept() ends exec() with Accepted,
// which DoModal turns into IDOK.
void OkButton(QDialog* dialog, const QRect& where) {
    QObject::connect(PlaceButton(dialog, where, "OK", IDOK, true), &QPushButton::clicked, dialog, &QDialog::accept);
}
}  // namespace

// ---- Cartridge Information ----

CCartInfoDlg::CCartInfoDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Cartridge Information"));
    const DialogUnits units(font());

    // Template 137: each field (14 units high) with its label (8 units high) above it.
    struct Field {
        // Address of the dialog's own pointer, so that the loop below can store the new edit in
        // the right member.
        QLineEdit** member;
        int id;
        int x, y, width;
        const char* label;
        int labelX, labelY, labelWidth;
    };
    const Field fields[] = {
        {&m_nameEdit, IDC_CART_NAME, 7, 17, 126, "Cartridge Name", 7, 7, 50},
        {&m_romSizeEdit, IDC_CART_ROMSIZE, 7, 75, 61, "ROM Size", 7, 64, 33},
        {&m_ramSizeEdit, IDC_CART_RAMSIZE, 74, 75, 61, "RAM Size", 74, 64, 32},
        {&m_typeEdit, IDC_CART_TYPE, 7, 47, 127, "Cartridge Type", 7, 36, 47},
    };
    // Made before the edits, so it comes ahead of them in the Tab order, which Qt takes from the
    // order of creation.
    OkButton(this, units.Rect(93, 101, 50, 14));
    for (const Field& field : fields) {
        auto* edit = new QLineEdit(this);
        // The control's id as its name, as PlaceButton does, so that findChild can get at an edit
        // by id.
        edit->setObjectName(QString::number(field.id));
        edit->setGeometry(units.Rect(field.x, field.y, field.width, 14));
        edit->setReadOnly(true);
        *field.member = edit;
        PlaceText(this, units.Rect(field.labelX, field.labelY, field.labelWidth, 8), field.label);
    }
    // The OK button ends at 93 + 50 = 143 across and 101 + 14 = 115 down, so 150 by 122 leaves 7
    // units beside and below it.
    FitDialog(this, units.Size(150, 122), units.Size(7, 7).width());
    // Has to follow the loop: it writes through the edit pointers that the loop sets.
    OnInitDialog();
}

// The texts are copied once, when the dialog opens.
void CCartInfoDlg::OnInitDialog() {
    const CartInfoTexts texts = ReadCartInfoTexts();
    // Latin-1 maps each byte to one character, so no byte of the text can be an invalid sequence.
    m_nameEdit->setText(QString::fromLatin1(texts.name));
    m_typeEdit->setText(QString::fromLatin1(texts.type));
    m_ramSizeEdit->setText(QString::fromLatin1(texts.ramSize));
    m_romSizeEdit->setText(QString::fromLatin1(texts.romSize));
}

// Escape or the window's close button rejects the dialog, which gives IDCANCEL.
int CCartInfoDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

// ---- About ----

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Brisklet"));
    const DialogUnits units(font());

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    const QRect iconPlace = units.Rect(13, 15, 21, 20);
    // Only the corner follows the font; the size stays at the pixmap's 32 pixels. With a
    // horizontal base of 6, 21 units would be 31 pixels, too narrow for the icon.
    icon->setGeometry(iconPlace.topLeft().x(), iconPlace.topLeft().y(), 32, 32);
    icon->setPixmap(QIcon(QStringLiteral(":/icons/brisklet.png")).pixmap(32, 32));
    PlaceText(this, units.Rect(40, 13, 99, 8), "Brisklet GameBoy Emulator");
    OkButton(this, units.Rect(178, 7, 32, 14));
    FitDialog(this, units.Size(217, 74), units.Size(7, 7).width());
}

int CAboutDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

// ---- Help ----

CHelpWnd::CHelpWnd(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Brisklet Help"));
    QString text = QStringLiteral("<b>Keys</b> (while a cartridge runs)<table>");
    // Both texts go into the HTML as they are, so a row's text must already be escaped, as in
    // "File &gt; Reset".
    const auto row = [&text](const char* key, const char* does) {
        // Giving both texts to one arg() call fills the places in a single pass; a "%2" inside the
        // key's text would not be replaced.
        text += QStringLiteral("<tr><td>%1</td><td>&nbsp;&nbsp;%2</td></tr>")
                    .arg(QString::fromUtf8(key), QString::fromUtf8(does));
    };
    // These rows come from the key tables and change with them; the rows written out below have to
    // be kept in step by hand.
    for (const JoypadKey& key : JoypadKeyMap) row(key.key, key.button);
    for (const ActionKey& key : ActionKeyMap) row(key.key, key.does);
    row("F2", "reset (File &gt; Reset)");
    row("F5 / F7", "save / load the state of the chosen slot");
    row("F6", "the next of the four state slots");
    // Closes the table opened at the start of text, so further rows belong above this.
    text += QStringLiteral(
        "</table><p>Backspace, P, Pause, N, R and F2, F5, F6, F7 act with Ctrl or Shift held too. "
        "Escape ends the program; Enter does too while no cartridge runs.</p>"
        "<p><b>Menu</b><br>File &gt; Open... runs a cartridge (*.gb), File &gt; Close stops it, "
        "File &gt; Exit ends the program, File &gt; Reset starts the cartridge again.<br>"
        "File &gt; Save State and Load State keep four states per cartridge, one in each of the "
        "State Slot submenu's slots. File &gt; Record Input... records the buttons from a state taken "
        "then, until File &gt; Stop Recording; brisklet-headless replays the recording to the same "
        "picture (the command is in the recording's .txt file). While recording, R does not rewind "
        "and Load State is refused.<br>"
        "Options &gt; Display... sets the magnification and the refresh cycles. The refresh cycles "
        "apply at Unlimited speed and while fast-forwarding; at the other speeds every frame is shown."
        "<br>Options &gt; Speed: Normal is the console's own 59.7 frames a second, Double and "
        "Quadruple two and four times that, Unlimited as fast as the computer goes. "
        "Options &gt; Pause stops the game between two frames.<br>"
        "Help &gt; About Cartridge... shows the running cartridge's header, "
        "Help &gt; About... the program.</p>");
    auto* label = new QLabel(text, this);
    label->setTextFormat(Qt::RichText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    // Closing, by the button too, deletes the object: it must be made with new, and a plain
    // pointer to it dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
}
