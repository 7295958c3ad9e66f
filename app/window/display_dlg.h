// The Display Settings dialog: magnification 1 to 4 and refresh cycles 1 to 8, stored in
// the settings store when OK is pressed. The main window applies them afterwards.
#pragma once

#include <QDialog>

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
