#include "app/input/keys_dlg.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

#include "app/settings_store.h"
#include "app/window/dialog_units.h"
#include "app/window/resource_ids.h"

namespace {
// The dialog's template, in dialog units: 232 x 250.
constexpr int kWidth = 232, kHeight = 250, kMargin = 7;
constexpr int kTableY = 7, kTableHeight = 196, kTableWidth = 218;
constexpr int kPromptY = 207;
constexpr int kButtonsY = 229;
struct ButtonPlace {
    const char* text;
    int id;
    int x;
};
// Along the bottom, in tab order; the width of each is 50, the height 14.
constexpr ButtonPlace kButtons[] = {
    {"Defaults", IDC_KEYS_DEFAULTS, 7}, {"Clear", IDC_KEYS_CLEAR, 61}, {"Cancel", IDCANCEL, 121}, {"OK", IDOK, 175}};

constexpr const char* kIdlePrompt = "Click a place beside a button or action, then press its key.";
QString WaitingPrompt(int row) {
    return QStringLiteral("Press the key for %1 (Escape leaves it as it was).")
        .arg(QString::fromUtf8(kKeyActions[row].label));
}
QString RefusedPrompt(int row) {
    return QStringLiteral("Escape, F1 and Alt cannot be assigned: press another key for %1.")
        .arg(QString::fromUtf8(kKeyActions[row].label));
}

KeyAction ActionOfRow(int row) { return static_cast<KeyAction>(row); }
}  // namespace

CKeysDlg::CKeysDlg(QWidget* parent) : QDialog(parent), m_map(CKeyMap::Load(CSettingsStore())) {
    setWindowTitle(QStringLiteral("Keys"));
    const DialogUnits units(font());

    m_table = new QTableWidget(kKeyActionCount, 1 + kKeysPerAction, this);
    m_table->setObjectName(QString::number(IDC_KEYS_TABLE));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Button or action"), QStringLiteral("Key"), QStringLiteral("Key 2"), QStringLiteral("Key 3")});
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 8);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    for (int row = 0; row < kKeyActionCount; ++row)
        for (int column = 0; column <= kKeysPerAction; ++column) m_table->setItem(row, column, new QTableWidgetItem);
    ShowMap();
    m_table->resizeColumnToContents(0);

    // All rows in view: the table grows beyond the template where this system's font
    // needs it, and what lies below moves down with it.
    QRect tablePlace = units.Rect(kMargin, kTableY, kTableWidth, kTableHeight);
    const int rowsHeight = m_table->horizontalHeader()->sizeHint().height() +
                           kKeyActionCount * m_table->verticalHeader()->defaultSectionSize() +
                           2 * m_table->frameWidth();
    const int grown = std::max(0, rowsHeight - tablePlace.height());
    tablePlace.setHeight(tablePlace.height() + grown);
    m_table->setGeometry(tablePlace);

    // Two lines: the longest prompt wraps.
    m_prompt = PlaceText(this, units.Rect(kMargin, kPromptY, kTableWidth, 16).translated(0, grown), kIdlePrompt);
    m_prompt->setObjectName(QString::number(IDC_KEYS_PROMPT));

    QPushButton* placed[std::size(kButtons)];
    for (std::size_t i = 0; i < std::size(kButtons); ++i) {
        const ButtonPlace& place = kButtons[i];
        placed[i] = PlaceButton(this, units.Rect(place.x, kButtonsY, 50, 14).translated(0, grown), place.text, place.id,
                                place.id == IDOK);
    }
    m_defaults = placed[0];
    m_clear = placed[1];
    QPushButton* cancel = placed[2];
    QPushButton* ok = placed[3];

    connect(m_table, &QTableWidget::cellClicked, this, &CKeysDlg::StartWaiting);
    m_table->installEventFilter(this);
    m_table->setTabKeyNavigation(false);  // Tab leaves the table for the buttons
    connect(m_defaults, &QPushButton::clicked, this, [this] {
        StopWaiting();
        m_map = CKeyMap();
        ShowMap();
    });
    connect(m_clear, &QPushButton::clicked, this, &CKeysDlg::ClearChosen);
    connect(ok, &QPushButton::clicked, this, &CKeysDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    QWidget* previous = m_table;
    for (QPushButton* button : placed) setTabOrder(std::exchange(previous, button), button);
    const QSize templateSize = units.Size(kWidth, kHeight);
    FitDialog(this, QSize(templateSize.width(), templateSize.height() + grown), units.Size(kMargin, kMargin).width());
    m_table->setFocus();
}

int CKeysDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

void CKeysDlg::done(int result) {
    StopWaiting();
    m_heldKey = 0;
    UpdateGrab();
    QDialog::done(result);
}

// While a place waits for a key, and until the key that ended the wait is let go, every
// key comes here (the keyboard is grabbed) and none reaches the dialog's own handling:
// Tab does not move the focus, Enter does not press OK, repeats do nothing.
bool CKeysDlg::event(QEvent* event) {
    const bool capturing = m_waitRow >= 0 || m_heldKey != 0;
    if (!capturing) return QDialog::event(event);
    switch (event->type()) {
        case QEvent::ShortcutOverride:
            event->accept();
            return true;
        case QEvent::KeyPress: {
            const auto& key = static_cast<const QKeyEvent&>(*event);
            if (key.isAutoRepeat()) return true;
            if (m_waitRow >= 0) {
                TakeKey(key.key());
                return true;
            }
            // Another key while the last one is still held: the hold is over.
            m_heldKey = 0;
            UpdateGrab();
            return QDialog::event(event);
        }
        case QEvent::KeyRelease: {
            const auto& key = static_cast<const QKeyEvent&>(*event);
            if (!key.isAutoRepeat() && key.key() == m_heldKey) {
                m_heldKey = 0;
                UpdateGrab();
            }
            return true;
        }
        default:
            return QDialog::event(event);
    }
}

// Enter on a place of the table waits for its key, as a click does (the table alone would
// pass it on to the dialog's OK).
bool CKeysDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_table && event->type() == QEvent::KeyPress && m_waitRow < 0 && m_heldKey == 0) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if ((key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && m_table->currentRow() >= 0) {
            StartWaiting(m_table->currentRow(), m_table->currentColumn());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CKeysDlg::StartWaiting(int row, int column) {
    if (row < 0 || row >= kKeyActionCount || column < 0 || column > kKeysPerAction) return;
    StopWaiting();
    // The name's column stands for the action's next free place (its last when full).
    const int keys = static_cast<int>(m_map.KeysOf(ActionOfRow(row)).size());
    const int slot = column > 0 ? column - 1 : std::min(keys, kKeysPerAction - 1);
    m_waitRow = row;
    m_waitSlot = std::min(slot, keys);  // the keys of an action have no gaps
    m_table->item(row, 1 + m_waitSlot)->setText(QStringLiteral("..."));
    m_table->setCurrentCell(row, 1 + m_waitSlot);
    m_prompt->setText(WaitingPrompt(row));
    UpdateGrab();
}

void CKeysDlg::StopWaiting() {
    if (m_waitRow < 0) return;
    m_waitRow = m_waitSlot = -1;
    ShowMap();
    m_prompt->setText(QString::fromUtf8(kIdlePrompt));
    UpdateGrab();
}

void CKeysDlg::TakeKey(int qtKey) {
    const int row = m_waitRow, slot = m_waitSlot;
    if (qtKey != Qt::Key_Escape && !m_map.Assign(ActionOfRow(row), slot, qtKey)) {
        m_prompt->setText(RefusedPrompt(row));
        return;
    }
    m_heldKey = qtKey;
    StopWaiting();
}

void CKeysDlg::ClearChosen() {
    const int row = m_waitRow >= 0 ? m_waitRow : m_table->currentRow();
    const int slot = m_waitRow >= 0 ? m_waitSlot : m_table->currentColumn() - 1;
    StopWaiting();
    if (row < 0 || slot < 0) return;
    m_map.Clear(ActionOfRow(row), slot);
    ShowMap();
}

void CKeysDlg::ShowMap() {
    for (int row = 0; row < kKeyActionCount; ++row) {
        m_table->item(row, 0)->setText(QString::fromUtf8(kKeyActions[row].label));
        const std::span<const int> keys = m_map.KeysOf(ActionOfRow(row));
        for (int slot = 0; slot < kKeysPerAction; ++slot)
            m_table->item(row, 1 + slot)
                ->setText(slot < static_cast<int>(keys.size()) ? CKeyMap::KeyName(keys[slot]) : QString());
    }
}

void CKeysDlg::UpdateGrab() {
    const bool wanted = m_waitRow >= 0 || m_heldKey != 0;
    if (wanted && keyboardGrabber() != this) grabKeyboard();
    if (!wanted && keyboardGrabber() == this) releaseKeyboard();
}

void CKeysDlg::OnOK() {
    StopWaiting();
    if (!m_map.Store(CSettingsStore()))
        std::fprintf(stderr, "brisklet: the keys could not be stored in the settings\n");
    accept();
}
