// The two small information dialogs: the cartridge's header texts, and About.
#pragma once

#include <QDialog>

class QLineEdit;

// Template 137: the loader's four texts for the cartridge opened last, read-only.
class CCartInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCartInfoDlg(QWidget* parent);
    int DoModal();

    QLineEdit* m_romSizeEdit;
    QLineEdit* m_ramSizeEdit;
    QLineEdit* m_typeEdit;
    QLineEdit* m_nameEdit;

protected:
    void OnInitDialog();
};

// Template 100: the application icon and the program's name.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    int DoModal();
};
