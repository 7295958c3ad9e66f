/*
 * Shows the sprite table twice, as a sheet of drawn cells and as a table of text, both filled from
 * the same snapshot. Refresh returns early when none of its inputs changed; otherwise it draws the
 * sheet and rewrites the rows. Pointing at the picture leads through m_pointed to DescribeAt,
 * which finds the entry from the cell size and zoom the sheet was drawn with.
 */
#include "app/tools/sprites_view.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// The order is that of the header labels and of the texts in Refresh; kColumns, being last, is the
// count.
enum Column { kEntry, kY, kX, kTile, kFlags, kNotes, kColumns };
}  // namespace

// The palette is named in either case, so the list is never empty. Bits 0 to 3 show only in the
// number: 0xA0 gives OBP0, X flip and the background note.
QString SpriteFlagsText(u8 attributes) {
    QStringList parts{(attributes & 0x10) ? QStringLiteral("OBP1") : QStringLiteral("OBP0")};
    if (attributes & 0x20) parts << QStringLiteral("X flip");
    if (attributes & 0x40) parts << QStringLiteral("Y flip");
    if (attributes & 0x80) parts << QStringLiteral("behind the background (not honoured here)");
    return Hex(attributes, 2) + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

CSpritesView::CSpritesView(QWidget* parent) : CToolWindow(tr("Sprites"), parent) {
    auto* page = new QWidget(this);
    auto* layout = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    m_pPicture = new CPictureWidget(page);
    left->addWidget(m_pPicture);
    left->addStretch();
    layout->addLayout(left);
    auto* right = new QVBoxLayout;
    m_pTable = new QTableWidget(40, kColumns, page);
    m_pTable->setHorizontalHeaderLabels({tr("Entry"), tr("Y"), tr("X"), tr("Tile"), tr("Flags"), tr("Notes")});
    m_pTable->verticalHeader()->hide();
    m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTable->horizontalHeader()->setStretchLastSection(true);
    // Every cell gets its item here, once, so Refresh and EntryText can use item() without testing
    // for null.
    for (int i = 0; i < 40; ++i)
        for (int column = 0; column < kColumns; ++column) m_pTable->setItem(i, column, new QTableWidgetItem);
    right->addWidget(m_pTable, 1);
    m_pStatus = NewStatusLabel(page);
    right->addWidget(m_pStatus);
    layout->addLayout(right, 1);
    SetPage(page);
    // Hooked up after m_pStatus is set, because the callback writes to that label.
    m_pPicture->m_pointed = [this](QPoint pixel) { m_pStatus->setText(DescribeAt(pixel)); };
    resize(900, 600);
}

const QImage& CSpritesView::Picture() const { return m_pPicture->Picture(); }

void CSpritesView::Refresh() {
    const MachineSnapshot& s = *Snapshot();
    // Whatever the sheet or the rows read must be in this list, or a change to it would leave them
    // stale. Sprite tiles end at 0x8FFF (tile 255), hence 0x1000 bytes; LCDC is there for the
    // sprite height.
    if (!m_drawnFrom.Changed({std::span(s.mem + 0x8000, 0x1000), std::span(s.mem + 0xFE00, 0xA0),
                              std::span(s.mem + io::LCDC, 1), BytesOf(s.obp0Shades), BytesOf(s.obp1Shades),
                              BytesOf(Colours())}))
        return;
    DrawSpriteSheet(s, Colours(), kZoom, m_pPicture->Canvas());
    m_pPicture->Drawn();
    const std::array<SpriteLines, 40> past = SpritesPastTheLimit(s);
    for (int i = 0; i < 40; ++i) {
        // Four bytes an entry: Y, X, tile, flags. Y is stored 16 too high and X 8 too high, so
        // 0x10 and 0x08 mean the screen's top-left corner.
        const u8* const entry = s.mem + 0xFE00 + 4 * i;
        QStringList notes;
        if (SpriteNotDrawn(entry)) notes << tr("not drawn here (off the screen's edges)");
        // Only the first and last such lines are known; lines between them need not be past the
        // limit.
        if (past[i].overFirst >= 0)
            notes << tr("past %1 a line on lines %2-%3")
                         .arg(kSpritesPerLine)
                         .arg(past[i].overFirst)
                         .arg(past[i].overLast);
        // Y and X with the screen row and column they put the sprite's top-left corner at.
        const QString texts[kColumns] = {QString::number(i),
                                         QStringLiteral("%1 (%2)").arg(Hex(entry[0], 2)).arg(entry[0] - 16),
                                         QStringLiteral("%1 (%2)").arg(Hex(entry[1], 2)).arg(entry[1] - 8),
                                         Hex(entry[2], 2),
                                         SpriteFlagsText(entry[3]),
                                         notes.join(QStringLiteral("; "))};
        for (int column = 0; column < kColumns; ++column) m_pTable->item(i, column)->setText(texts[column]);
    }
}

// Reads the cells as Refresh last left them. It needs i from 0 to 39, as item() gives null outside
// the table.
QString CSpritesView::EntryText(int i) const {
    QStringList cells;
    for (int column = 0; column < kColumns; ++column) cells << m_pTable->item(i, column)->text();
    return cells.join(QStringLiteral(" | "));
}

QString CSpritesView::DescribeAt(QPoint pixel) const {
    // A cell is 30 x 54 pixels at this zoom, so pixel (65, 60) is column 2, row 1: entry 10.
    // Division rounds towards zero and would put -5 in column 0, which is why negative positions
    // are tested on their own below.
    const int column = pixel.x() / (kSpriteCellWidth * kZoom), row = pixel.y() / (kSpriteCellHeight * kZoom);
    if (!Snapshot() || pixel.x() < 0 || pixel.y() < 0 || column >= kSpriteColumns || row >= 40 / kSpriteColumns)
        return tr("Point at an entry");
    const int i = row * kSpriteColumns + column;
    const u8* const entry = Snapshot()->mem + 0xFE00 + 4 * i;
    return tr("Entry %1 at %2: Y %3, X %4, tile %5, flags %6")
        .arg(i)
        .arg(Hex(0xFE00 + 4 * i, 4), Hex(entry[0], 2), Hex(entry[1], 2), Hex(entry[2], 2), SpriteFlagsText(entry[3]));
}
