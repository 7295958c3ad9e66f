// The Keys dialog: the console's buttons and the program's own actions, each with up to
// three keys. Clicking a key's place (or Enter on it) waits for a key: the dialog grabs the
// keyboard, so Tab, Enter and Space can be taken too, and Escape stops waiting. The key is
// taken away from the action that had it. "Defaults" brings back the classic keys, "Clear"
// empties the chosen place, OK stores the map in the settings store, Cancel stores nothing.
#pragma once

#include <QDialog>

#include "app/input/key_map.h"

class QKeyEvent;
class QLabel;
class QPushButton;
class QTableWidget;

// Control ids of the dialog, named as its buttons' and table's object names.
inline constexpr int IDC_KEYS_TABLE = 1040;
inline constexpr int IDC_KEYS_DEFAULTS = 1041;
inline constexpr int IDC_KEYS_CLEAR = 1042;
inline constexpr int IDC_KEYS_PROMPT = 1043;

class CKeysDlg : public QDialog {
    Q_OBJECT
public:
    explicit CKeysDlg(QWidget* parent);
    int DoModal();  // IDOK (1) when OK was pressed and the map was stored, else IDCANCEL (2)

    // The map as the dialog shows it.
    const CKeyMap& Map() const { return m_map; }
    // The place waiting for a key: its row (the action) and slot; -1 while none waits.
    int WaitingRow() const { return m_waitRow; }
    int WaitingSlot() const { return m_waitSlot; }

    // One row per action in KeyAction's order; column 0 names it, 1 to 3 are its keys.
    QTableWidget* m_table;
    QPushButton* m_defaults;
    QPushButton* m_clear;
    QLabel* m_prompt;

    void done(int result) override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StartWaiting(int row, int column);
    void StopWaiting();
    void TakeKey(int qtKey);
    void UpdateGrab();
    void ClearChosen();
    void ShowMap();
    void OnOK();

    CKeyMap m_map;
    int m_waitRow = -1;
    int m_waitSlot = -1;
    // The key that ended the wait, until it is let go: its repeats must not reach the
    // dialog (a held Enter would press OK, a held Escape Cancel).
    int m_heldKey = 0;
};
