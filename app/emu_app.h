// CEmuApp: the application object. It starts the program (the application, the settings
// store's place, the main window run modally), is the settings store for the rest of the
// program, and its keyboard filter turns the keys over the main window into the running
// machine's buttons and the program's own actions, as the key map says.
#pragma once

#include <QObject>
#include <QString>

#include "app/settings_store.h"
#include "base/types.h"

class CGamepad;
class CMainDlg;
class QApplication;
class QWidget;

class CEmuApp : public QObject {
public:
    // The program's start-up: makes the application (named after the program file), then
    // InitInstance. Returns the process's exit status.
    int Run(int argc, char** argv);

    // Runs the main window modally; false, so that the program ends when it returns.
    bool InitInstance();

    // The keyboard filter: true when the event is consumed.
    bool ProcessMessageFilter(QObject* target, QEvent* event);
    // Installs the filter on the application (done by Run; tests call it themselves).
    void InstallFilter(QApplication& application);

    u32 GetProfileInt(const char* section, const char* entry, u32 def) const;
    bool WriteProfileInt(const char* section, const char* entry, u32 value) const;

    // The main window once it is initialised; the filter does nothing while it is null.
    QWidget* m_hMainDlg = nullptr;
    // What Run hands to the main window: the controllers, the command line's cartridge.
    CGamepad* m_pGamepad = nullptr;
    QString m_startupCartridge;

protected:
    bool eventFilter(QObject* target, QEvent* event) override;

private:
    CSettingsStore m_settings;
};

extern CEmuApp theApp;
extern CMainDlg* g_pMainDlg;
