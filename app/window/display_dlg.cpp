#include "app/window/display_dlg.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "app/emu_app.h"
#include "app/window/dialog_units.h"
#include "app/window/resource_ids.h"

namespace {
struct StaticText {
    const char* text;
    int x, y, width, height;
};
// Template 136: 255 x 122 dialog units.
constexpr StaticText kTexts[] = {
    {"Magnification Factor", 10, 8, 65, 8},
    {"Refresh Cycles", 10, 50, 48, 8},
    {"Setting the magnification ratio to a value higher than one currently exacts a severe performance "
     "penalty.",
     83, 8, 165, 21},
    {"A low number of cycles between refreshes will result in smoother action.  Setting refresh cycles to two "
     "results in very smooth animation, but four refresh cycles is generally acceptable, and may increase "
     "performance by 60% or more.",
     84, 45, 164, 44},
};

QSpinBox* MakeSpin(QWidget* parent, const DialogUnits& units, int y, int id, int minimum, int maximum) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::number(id));
    spin->setGeometry(units.Rect(10, y, 51, 14));  // edit field (40) and its arrows (10) side by side
    spin->setRange(minimum, maximum);
    spin->setWrapping(false);
    spin->setGroupSeparatorShown(false);
    return spin;
}
}  // namespace

CDisplayDlg::CDisplayDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Display Settings"));
    const DialogUnits units(font());

    QPushButton* ok = PlaceButton(this, units.Rect(198, 101, 50, 14), "OK", IDOK, true);
    QPushButton* cancel = PlaceButton(this, units.Rect(142, 101, 50, 14), "Cancel", IDCANCEL, false);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_magSpin = MakeSpin(this, units, 18, IDC_MAG_SPIN, 1, 4);
    m_refreshSpin = MakeSpin(this, units, 59, IDC_REFRESH_SPIN, 1, 8);
    m_magEdit = m_magSpin->findChild<QLineEdit*>();
    m_refreshEdit = m_refreshSpin->findChild<QLineEdit*>();

    for (const StaticText& text : kTexts)
        PlaceText(this, units.Rect(text.x, text.y, text.width, text.height), text.text);
    // Tab order of the template: OK, Cancel, magnification, refresh.
    setTabOrder(ok, cancel);
    setTabOrder(cancel, m_magSpin);
    setTabOrder(m_magSpin, m_refreshSpin);
    FitDialog(this, units.Size(255, 122), units.Size(7, 7).width());

    OnInitDialog();
}

// The values the window uses for what is stored (a stored 65537 is used, and shown, as 4;
// a refresh rate of 0, every frame shown, as the lowest the dialog offers).
void CDisplayDlg::OnInitDialog() {
    m_magSpin->setValue(
        static_cast<int>(UsableMagnification(theApp.GetProfileInt(kSettingsSection, kMagnificationEntry, 2))));
    m_refreshSpin->setValue(
        static_cast<int>(UsableRefreshRate(theApp.GetProfileInt(kSettingsSection, kRefreshRateEntry, 4))));
}

// Text that is not a whole number in range was never taken: the last valid value stands.
void CDisplayDlg::OnOK() {
    m_magSpin->interpretText();
    m_refreshSpin->interpretText();
    theApp.WriteProfileInt(kSettingsSection, kMagnificationEntry, static_cast<u32>(m_magSpin->value()) & 0xFFFF);
    theApp.WriteProfileInt(kSettingsSection, kRefreshRateEntry, static_cast<u32>(m_refreshSpin->value()) & 0xFFFF);
    accept();
}

int CDisplayDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

u32 UsableMagnification(u32 stored) {
    if (stored == 0) return 2;
    return stored > 4 ? 4 : stored;
}

u32 UsableRefreshRate(u32 stored) { return stored > 8 ? 8 : stored; }
