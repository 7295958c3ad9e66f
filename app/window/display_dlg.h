// The Display Settings dialog: magnification 1 to 4 and refresh cycles 1 to 8, stored in
// the settings store when OK is pressed. The main window applies them afterwards.
#pragma once

#include <QDialog>

#include "base/types.h"

class QLineEdit;
class QSpinBox;

class CDisplayDlg : public QDialog {
    Q_OBJECT
public:
    explicit CDisplayDlg(QWidget* parent);
    int DoModal();  // IDOK (1) when OK was pressed and both entries were written, else IDCANCEL (2)

    // Each up-down control and its buddy edit field are one spin box here.
    QSpinBox* m_refreshSpin;
    QSpinBox* m_magSpin;
    QLineEdit* m_refreshEdit;
    QLineEdit* m_magEdit;

protected:
    void OnInitDialog();
    void OnOK();
};

// The magnification the window uses for a stored value: 0 (absent) is 2, and values past
// the dialog's range 1 to 4 are held to it.
u32 UsableMagnification(u32 stored);
// The refresh rate the window uses for a stored value: past the dialog's 8 it is 8.
u32 UsableRefreshRate(u32 stored);
