// Tools > Memory: the whole address space as the processor reads it, 16 bytes a row, with
// the name of each region in the margin, the bytes that changed since the last frame
// shown highlighted and a box to go to an address. Read-only.
#pragma once

#include <QAbstractScrollArea>
#include <memory>
#include <vector>

#include "app/tools/glyph_atlas.h"

#include "app/tools/tool_window.h"

class QLabel;
class QLineEdit;

// "ROM bank 0", "ROM bank 3", "video RAM", "cartridge RAM bank 1", "work RAM", "OAM",
// "I/O", "high RAM" and the plain memory between them.
QString MemoryRegionName(const SnapshotBanks& banks, u16 address);

// The rows themselves: painted as they come into sight.
class CHexRows : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CHexRows(QWidget* parent);
    // The 65536 bytes to show, the banks mapped, and whether each byte changed since the
    // frame shown before; null: nothing to show.
    void Show(const u8* memory, const SnapshotBanks& banks, const std::vector<u8>* changed);
    // Scrolls the address's row into sight and marks the byte.
    void GoTo(u16 address);
    int TopRow() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateScrollRange();
    int RowHeight() const;
    CGlyphAtlas& Atlas();  // made anew when the screen's pixel ratio changes

    const u8* m_pMemory = nullptr;
    SnapshotBanks m_banks;
    const std::vector<u8>* m_pChanged = nullptr;  // 1: the byte changed
    int m_target = -1;                            // the address gone to
    CDrawnFrom m_drawnFrom;                       // the rows in sight, as last shown
    std::unique_ptr<CGlyphAtlas> m_pAtlas;
};

class CMemoryView : public CToolWindow {
    Q_OBJECT
public:
    explicit CMemoryView(QWidget* parent = nullptr);

    // The byte changed between the last two frames shown.
    bool Changed(u16 address) const { return m_changed[address]; }
    void GoTo(u16 address);
    // Takes the address box's text as a hexadecimal address (an optional 0x or $); false
    // when it is none.
    bool GoToTyped(const QString& text);
    int TopRow() const { return m_pRows->TopRow(); }

protected:
    void Refresh() override;
    void Cleared() override;

private:
    CHexRows* m_pRows;
    QLineEdit* m_pAddress;
    QLabel* m_pStatus;
    // The memory of the frame shown before the current one, and the current one's.
    std::vector<u8> m_previous, m_current;
    u64 m_currentFrame = 0;
    bool m_hasCurrent = false;
    std::vector<u8> m_changed;  // 1 for each byte that changed
};
