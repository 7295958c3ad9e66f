/*
 * Shows the 64 KiB address space as rows of 16 bytes and marks the bytes that differ from the
 * previous frame. CMemoryView copies each snapshot into its own buffers, compares them and passes
 * pointers to CHexRows::Show, which asks for a repaint only if something in sight differs.
 * paintEvent later reads through those pointers, composes each row as text and styles, and draws
 * it with a glyph atlas. An address typed by the user goes through GoToTyped to CHexRows::GoTo,
 * which scrolls and sets the outlined byte.
 */
#include "app/tools/memory_view.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace {
constexpr int kRows = 0x10000 / 16;
constexpr int kMarginChars = 24;  // the region names
constexpr QRgb kChangedBackground = 0xFFFFE08A;
}  // namespace

// The tests run upwards, so each one relies on those before it having returned. Apart from 0xFFFF,
// every border is a multiple of 16, which lets paintEvent name a whole row by its first address;
// the last row is therefore named high RAM.
QString MemoryRegionName(const SnapshotBanks& banks, u16 address) {
    if (address < 0x8000) {
        const u32 bank = address < 0x4000 ? banks.romLow : banks.romHigh;
        const QString name = QStringLiteral("ROM bank %1").arg(bank);
        return bank < banks.romCount ? name : name + QStringLiteral(" (absent)");
    }
    if (address < 0xA000) return QStringLiteral("video RAM");
    if (address < 0xC000)
        return banks.ram >= 0   ? QStringLiteral("cartridge RAM bank %1").arg(banks.ram)
               : banks.ramCount ? QStringLiteral("cartridge RAM not mapped")
                                : QStringLiteral("no cartridge RAM");
    if (address < 0xE000) return QStringLiteral("work RAM");
    if (address < 0xFE00) return QStringLiteral("plain memory");  // no mirror of work RAM here
    if (address < 0xFEA0) return QStringLiteral("OAM");
    if (address < 0xFF00) return QStringLiteral("plain memory");
    if (address < 0xFF80 || address == 0xFFFF) return QStringLiteral("I/O");
    return QStringLiteral("high RAM");
}

CHexRows::CHexRows(QWidget* parent) : QAbstractScrollArea(parent) {
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    UpdateScrollRange();
}

int CHexRows::RowHeight() const { return fontMetrics().height(); }  // the atlas's cell height
int CHexRows::TopRow() const { return verticalScrollBar()->value(); }

// The range ends where the last row still fits: a viewport of 400 pixels with rows of 16 shows 25,
// so the top row goes up to 4071. The width comes to 96 characters, the 95 of a painted row and
// one spare; it has to follow the column constants in paintEvent.
void CHexRows::UpdateScrollRange() {
    const int visible = std::max(1, viewport()->height() / RowHeight());
    verticalScrollBar()->setRange(0, kRows - visible);
    verticalScrollBar()->setPageStep(visible);
    const int width = fontMetrics().horizontalAdvance(QLatin1Char('0')) * (kMarginChars + 6 + 16 * 3 + 1 + 16 + 1);
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void CHexRows::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
    m_drawnFrom.Forget();
}

// Only the pointers are kept, not the bytes, so both buffers must stay alive and in place until
// the next call; paintEvent reads them whenever the window needs painting.
void CHexRows::Show(const u8* memory, const SnapshotBanks& banks, const std::vector<u8>* changed) {
    m_pMemory = memory;
    m_banks = banks;
    m_pChanged = changed;
    // Painted again only when what is in sight changed (the bytes, their marks, the banks).
    const int first = TopRow() * 16, count = std::min(0x10000 - first, (viewport()->height() / RowHeight() + 2) * 16);
    const bool shown = memory != nullptr;
    const auto inSight = [&](const u8* bytes) {
        return bytes ? std::span(bytes + first, count) : std::span<const u8>();
    };
    if (m_drawnFrom.Changed({inSight(memory), inSight(changed ? changed->data() : nullptr), BytesOf(banks),
                             BytesOf(shown), BytesOf(first)}))
        viewport()->update();
}

// A row already wholly in sight stays where it is; another is brought near the middle. The scroll
// bar limits the value: with 25 rows visible, 0xFF40 is row 4084, which asks for 4072 and gets
// 4071. The explicit update moves the outline even when nothing scrolls.
void CHexRows::GoTo(u16 address) {
    m_target = address;
    const int row = address / 16;
    const int visible = verticalScrollBar()->pageStep();
    if (row < TopRow() || row >= TopRow() + visible) verticalScrollBar()->setValue(row - visible / 2);
    viewport()->update();
}

// Styles of the atlas: plain, a byte that changed, the region names.
enum : u8 { kPlain, kChangedByte, kRegionName };

CGlyphAtlas& CHexRows::Atlas() {
    const qreal ratio = viewport()->devicePixelRatioF();
    if (!m_pAtlas || m_pAtlas->PixelRatio() != ratio) {
        const QPalette& colours = palette();
        // The order of the styles must match the enum above, whose values index them; the plain
        // style comes first because Draw falls back to style 0.
        m_pAtlas = std::make_unique<CGlyphAtlas>(
            font(),
            std::initializer_list<GlyphStyle>{
                {colours.color(QPalette::Text), colours.color(QPalette::Base)},
                {colours.color(QPalette::Text), QColor::fromRgb(kChangedBackground)},
                {colours.color(QPalette::PlaceholderText), colours.color(QPalette::Base)}},
            ratio);
    }
    return *m_pAtlas;
}

// A row: its region's name in the margin (on the region's first row, and on the top row for
// the region in sight), the address, 16 bytes in hexadecimal and as text; each row is put
// together in one piece.
void CHexRows::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().base());
    if (!m_pMemory) return;
    CGlyphAtlas& atlas = Atlas();
    const int digit = atlas.CellWidth(), height = RowHeight();
    const int left = -horizontalScrollBar()->value();
    // The columns work out at 30 for the first byte, 79 for the text and 95 characters in all.
    constexpr int kBytesAt = kMarginChars + 6, kTextAt = kBytesAt + 16 * 3 + 1, kRowChars = kTextAt + 16;
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString text(kRowChars, QLatin1Char(' '));
    std::array<u8, kRowChars> styles{};
    // One row beyond the whole ones and the top row itself, so a row cut off at the bottom is
    // painted too: 410 pixels at 16 give rows top to top + 26, the same 27 rows that Show
    // compares.
    const int top = TopRow(), last = std::min(kRows - 1, top + viewport()->height() / height + 1);
    for (int row = top; row <= last; ++row) {
        const u16 address = static_cast<u16>(row * 16);
        text.fill(QLatin1Char(' '));
        styles.fill(kPlain);
        const QString region = MemoryRegionName(m_banks, address);
        // Row 0 can only be the top row, so the subtraction is never reached with address 0, where
        // it would wrap to 0xFFF0.
        if (row == top || region != MemoryRegionName(m_banks, static_cast<u16>(address - 16))) {
            text.replace(1, std::min<qsizetype>(region.size(), kMarginChars - 2), region);
            std::fill(styles.begin(), styles.begin() + kMarginChars, kRegionName);
        }
        for (int i = 0; i < 4; ++i) text[kMarginChars + i] = QLatin1Char(kHex[(address >> (12 - 4 * i)) & 0xF]);
        for (int i = 0; i < 16; ++i) {
            const u16 at = static_cast<u16>(address + i);
            const u8 byte = m_pMemory[at];
            const u8 style = m_pChanged && (*m_pChanged)[at] ? kChangedByte : kPlain;
            text[kBytesAt + 3 * i] = QLatin1Char(kHex[byte >> 4]);
            text[kBytesAt + 3 * i + 1] = QLatin1Char(kHex[byte & 0xF]);
            // The dot is chosen here because the atlas would draw such a byte as '?', which looks
            // the same as a real 0x3F.
            text[kTextAt + i] = byte >= 0x20 && byte < 0x7F ? QChar(byte) : QChar(u'.');
            styles[kBytesAt + 3 * i] = styles[kBytesAt + 3 * i + 1] = styles[kTextAt + i] = style;
        }
        const int y = (row - top) * height;
        atlas.Draw(painter, left, y, text, styles);
        // Drawn after the row's image, which would cover it, and kept within the row's height so
        // the next row does not paint over it. For 0xFF43 the byte begins at column 30 + 3 * 3 =
        // 39.
        if (m_target >= address && m_target < address + 16)
            painter.drawRect(left + digit * (kBytesAt + 3 * (m_target - address)) - 1, y, digit * 2 + 1, height - 1);
    }
}

// m_changed gets its full size here, since Refresh assigns to it by index.
CMemoryView::CMemoryView(QWidget* parent) : CToolWindow(tr("Memory"), parent), m_changed(0x10000) {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    m_pAddress = new QLineEdit(page);
    m_pAddress->setPlaceholderText(QStringLiteral("FF40"));
    // Room for a 0x prefix and four digits.
    m_pAddress->setMaxLength(6);
    auto* go = new QPushButton(tr("&Go to"), page);
    auto* label = new QLabel(tr("&Address:"), page);
    label->setBuddy(m_pAddress);
    top->addWidget(label);
    top->addWidget(m_pAddress);
    top->addWidget(go);
    top->addStretch();
    layout->addLayout(top);
    m_pRows = new CHexRows(page);
    layout->addWidget(m_pRows, 1);
    m_pStatus = new QLabel(page);
    layout->addWidget(m_pStatus);
    SetPage(page);
    auto goTyped = [this] {
        m_pStatus->setText(GoToTyped(m_pAddress->text()) ? QString() : tr("Not an address: type 0000 to FFFF"));
    };
    connect(m_pAddress, &QLineEdit::returnPressed, this, goTyped);
    connect(go, &QPushButton::clicked, this, goTyped);
    resize(760, 560);
}

void CMemoryView::GoTo(u16 address) { m_pRows->GoTo(address); }

bool CMemoryView::GoToTyped(const QString& typed) {
    QString text = typed.trimmed();
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text = text.mid(2);
    else if (text.startsWith(QLatin1Char('$')))
        text = text.mid(1);
    bool ok = false;
    const uint address = text.toUInt(&ok, 16);
    // The length limit also keeps the cast below from wrapping: 10000 parses well, but as 16 bits
    // it would become address 0.
    if (!ok || text.isEmpty() || text.size() > 4) return false;
    GoTo(static_cast<u16>(address));
    return true;
}

void CMemoryView::Refresh() {
    const MachineSnapshot& s = *Snapshot();
    // A newer frame moves the current one back; the same frame again (taken anew while the
    // machine waits) keeps what it is compared with. The first frame shown marks nothing.
    if (!m_hasCurrent) {
        m_previous.assign(s.mem, s.mem + 0x10000);
    } else if (s.frame != m_currentFrame) {
        // The swap makes the old current bytes the previous ones without copying; the assignment
        // below then overwrites the older buffer. It also exchanges the storage the rows point
        // into, so Show has to be called again with the new pointer.
        m_previous.swap(m_current);
    }
    m_current.assign(s.mem, s.mem + 0x10000);
    m_currentFrame = s.frame;
    m_hasCurrent = true;
    for (int address = 0; address < 0x10000; ++address) m_changed[address] = m_previous[address] != m_current[address];
    m_pRows->Show(m_current.data(), s.banks, &m_changed);
}

// Dropping m_hasCurrent makes the next snapshot a first one, compared with itself and not with
// bytes from before the clearing. The null pointer leaves the rows with an empty background.
void CMemoryView::Cleared() {
    m_hasCurrent = false;
    std::fill(m_changed.begin(), m_changed.end(), false);
    m_pRows->Show(nullptr, {}, nullptr);
}
