/*
 * Lays out two small modal dialogs from fixed positions in dialog units, which DialogUnits
 * converts using the dialog's font. The cartridge dialog creates its read-only fields from a table
 * and only then fills them. In both, OK accepts the dialog, and DoModal turns the result of exec
 * into IDOK or IDCANCEL.
 */
#include "app/window/info_dialogs.h"

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/window/dialog_units.h"
#include "app/window/resource_ids.h"
#include "cart/cart_info.h"

namespace {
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
        // The address of the member pointer, so that the loop below can store each new field in
        // its member.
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
    OkButton(this, units.Rect(93, 101, 50, 14));
    for (const Field& field : fields) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(field.id));
        edit->setGeometry(units.Rect(field.x, field.y, field.width, 14));
        edit->setReadOnly(true);
        *field.member = edit;
        PlaceText(this, units.Rect(field.labelX, field.labelY, field.labelWidth, 8), field.label);
    }
    FitDialog(this, units.Size(150, 122), units.Size(7, 7).width());
    // Comes last because it writes through all four field pointers, which are set only by the loop
    // above.
    OnInitDialog();
}

// The texts are copied once, when the dialog opens.
void CCartInfoDlg::OnInitDialog() {
    const CartInfoTexts texts = ReadCartInfoTexts();
    // Latin-1 has a character for every byte, so no byte of these texts can fail to decode.
    m_nameEdit->setText(QString::fromLatin1(texts.name));
    m_typeEdit->setText(QString::fromLatin1(texts.type));
    m_ramSizeEdit->setText(QString::fromLatin1(texts.ramSize));
    m_romSizeEdit->setText(QString::fromLatin1(texts.romSize));
}

// Escape and the close box reject the dialog and so give IDCANCEL.
int CCartInfoDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

// ---- About ----

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Brisklet"));
    const DialogUnits units(font());

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    const QRect iconPlace = units.Rect(13, 15, 21, 20);
    // Only the corner follows the font; the size stays 32 pixels to match the pixmap.
    icon->setGeometry(iconPlace.topLeft().x(), iconPlace.topLeft().y(), 32, 32);
    icon->setPixmap(QIcon(QStringLiteral(":/icons/brisklet.png")).pixmap(32, 32));
    PlaceText(this, units.Rect(40, 13, 99, 8), "Brisklet GameBoy Emulator");
    OkButton(this, units.Rect(178, 7, 32, 14));
    // The OK button ends at 178 + 32 = 210, which leaves the margin of 7 within the width of 217.
    FitDialog(this, units.Size(217, 74), units.Size(7, 7).width());
}

int CAboutDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }
