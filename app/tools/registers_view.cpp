/*
 * Turns a machine snapshot into lines of fixed-width text and repaints as few of them as it can.
 * RegisterLines builds the list, Refresh hands it to SetLines, and SetLines compares it with the
 * lines held and marks the strips that differ. Qt then calls paintEvent, which draws those strips
 * through a glyph atlas. SetLines, sizeHint and paintEvent share one layout, 2 pixels above the
 * first line and a font height for each, so a change to it must be made in all three.
 */
#include "app/tools/registers_view.h"

#include <QFontDatabase>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {
// The address indexes the snapshot's memory directly, and a name may have up to five characters
// before it pushes its row out of line.
struct IoName {
    u16 address;
    const char* name;
};
// The console's names, in address order; the sound registers hold what was stored there.
constexpr IoName kIoRegisters[] = {
    {0xFF00, "P1"},   {0xFF01, "SB"},   {0xFF02, "SC"},   {0xFF04, "DIV"},  {0xFF05, "TIMA"}, {0xFF06, "TMA"},
    {0xFF07, "TAC"},  {0xFF0F, "IF"},   {0xFF10, "NR10"}, {0xFF11, "NR11"}, {0xFF12, "NR12"}, {0xFF13, "NR13"},
    {0xFF14, "NR14"}, {0xFF16, "NR21"}, {0xFF17, "NR22"}, {0xFF18, "NR23"}, {0xFF19, "NR24"}, {0xFF1A, "NR30"},
    {0xFF1B, "NR31"}, {0xFF1C, "NR32"}, {0xFF1D, "NR33"}, {0xFF1E, "NR34"}, {0xFF20, "NR41"}, {0xFF21, "NR42"},
    {0xFF22, "NR43"}, {0xFF23, "NR44"}, {0xFF24, "NR50"}, {0xFF25, "NR51"}, {0xFF26, "NR52"}, {0xFF40, "LCDC"},
    {0xFF41, "STAT"}, {0xFF42, "SCY"},  {0xFF43, "SCX"},  {0xFF44, "LY"},   {0xFF45, "LYC"},  {0xFF46, "DMA"},
    {0xFF47, "BGP"},  {0xFF48, "OBP0"}, {0xFF49, "OBP1"}, {0xFF4A, "WY"},   {0xFF4B, "WX"},   {0xFFFF, "IE"},
};
// The index is the bit number in IE and IF, so the order must stay as it is.
constexpr const char* kInterrupts[5] = {"vertical blank", "LCD status", "timer", "serial", "joypad"};

// Pads but does not cut: 0xA at 2 digits gives "0A", while a value too wide for the digits asked
// for keeps them all.
QString Digits(int value, int digits) {
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

// "E1: vertical blank, joypad" for an IE or IF value.
QString InterruptBits(u8 value) {
    QStringList names;
    // Bits 5 to 7 have no name and show only in the hexadecimal part: 0x05 gives "05: vertical
    // blank, timer", 0xE0 gives "E0: none".
    for (int bit = 0; bit < 5; ++bit)
        if (value & (1 << bit)) names << QString::fromLatin1(kInterrupts[bit]);
    return Digits(value, 2) + QStringLiteral(": ") +
           (names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", ")));
}

// The pair as a word, then its halves: "HL 014D   H 01   L 4D". With two-letter names that is 21
// characters, a width the flag line in RegisterLines counts on.
QString Pair(const char* name, RegPair pair, char high, char low) {
    return QStringLiteral("%1 %2   %3 %4   %5 %6")
        .arg(QString::fromLatin1(name), Digits(pair.w, 4), QChar::fromLatin1(high), Digits(pair.hi, 2),
             QChar::fromLatin1(low), Digits(pair.lo, 2));
}
}  // namespace

// Both the fixed lines and the register table give the same number of lines for every snapshot, so
// after the first one SetLines can compare line by line.
QStringList RegisterLines(const MachineSnapshot& s) {
    const CpuRegs& r = s.regs;
    const u8 f = r.AF.lo;
    QString flagBits;
    // Bit 7 comes first, to stand under S: 0x90 gives "1 0 0 1 0 0 0 0". The padding of 24 below
    // is the 21 characters of the AF pair and the three spaces before the letters.
    for (int bit = 7; bit >= 0; --bit) flagBits += (f >> bit) & 1 ? QStringLiteral("1 ") : QStringLiteral("0 ");
    // An empty string is a blank line. Bit 0 of IFF alone decides between enabled and disabled,
    // and a negative RAM bank means that none is mapped, with the bank count telling why.
    QStringList lines{
        QStringLiteral("Frame %1").arg(s.frame),
        QString(),
        QStringLiteral("PC %1   SP %2").arg(Digits(r.PC, 4), Digits(r.SP, 4)),
        Pair("AF", r.AF, 'A', 'F') + QStringLiteral("   S Z - H - - N C"),
        QStringLiteral("%1%2").arg(QString(), 24).arg(flagBits.trimmed()),  // under the letters
        Pair("BC", r.BC, 'B', 'C'),
        Pair("DE", r.DE, 'D', 'E'),
        Pair("HL", r.HL, 'H', 'L'),
        QString(),
        QStringLiteral("Interrupts %1 (IFF %2)")
            .arg(r.IFF & 1 ? QStringLiteral("enabled") : QStringLiteral("disabled"), Digits(r.IFF, 2)),
        QStringLiteral("IE %1").arg(InterruptBits(s.mem[io::IE])),
        QStringLiteral("IF %1").arg(InterruptBits(s.mem[io::IF])),
        QStringLiteral("LY %1 (line %2), line countdown %3")
            .arg(Digits(s.mem[io::LY], 2))
            .arg(s.mem[io::LY])
            .arg(s.lineCountdown),
        QString(),
        QStringLiteral("ROM banks %1 at 0000-3FFF, %2 at 4000-7FFF, of %3")
            .arg(s.banks.romLow)
            .arg(s.banks.romHigh)
            .arg(s.banks.romCount),
        s.banks.ram >= 0 ? QStringLiteral("RAM bank %1 of %2 at A000-BFFF").arg(s.banks.ram).arg(s.banks.ramCount)
        : s.banks.ramCount == 0 ? QStringLiteral("No cartridge RAM")
                                : QStringLiteral("No RAM bank at A000-BFFF, of %1").arg(s.banks.ramCount),
        QString(),
    };
    // The negative width pads names on the right to five characters, so the addresses stand in one
    // column.
    for (const IoName& io : kIoRegisters)
        lines << QStringLiteral("%1 %2 %3")
                     .arg(QString::fromLatin1(io.name), -5)
                     .arg(Digits(io.address, 4), Digits(s.mem[io.address], 2));
    return lines;
}

CTextLines::CTextLines(QWidget* parent) : QWidget(parent) {
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Qt no longer clears the background before painting, so paintEvent has to fill the whole
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Made on first use. The font and the two colours are taken at that moment; the background one is
// the colour paintEvent fills with.
CGlyphAtlas& CTextLines::Atlas() {
    if (!m_pAtlas || m_pAtlas->PixelRatio() != devicePixelRatioF())
        m_pAtlas =
            std::make_unique<CGlyphAtlas>(font(),
                                          std::initializer_list<GlyphStyle>{{palette().color(QPalette::WindowText),
                                                                             palette().color(QPalette::Window)}},
                                          devicePixelRatioF());
    return *m_pAtlas;
}

// Only the lines that changed are painted again: text is the dearest thing a view draws.
void CTextLines::SetLines(const QStringList& lines) {
    if (lines == m_lines) return;
    const bool grew = lines.size() != m_lines.size();
    // The new list must be in place before sizeHint is asked below, since that measures m_lines;
    // the old one is kept for the comparison.
    const QStringList old = std::exchange(m_lines, lines);
    // Any change in the number of lines, fewer as well as more, takes this way. The minimum size
    // is what makes the scroll area scroll instead of squeezing the text.
    if (grew) {
        setMinimumSize(sizeHint());
        updateGeometry();
        update();
        return;
    }
    const int height = fontMetrics().height();
    for (int i = 0; i < m_lines.size(); ++i)
        if (m_lines[i] != old[i]) update(0, 2 + i * height, width(), height);
}

QSize CTextLines::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    int width = 0;
    for (const QString& line : m_lines) width = std::max(width, metrics.horizontalAdvance(line));
    // One average character of margin at either side, and 2 pixels above and below the lines.
    return {width + 2 * metrics.averageCharWidth(), metrics.height() * static_cast<int>(m_lines.size()) + 4};
}

void CTextLines::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    CGlyphAtlas& atlas = Atlas();
    const int height = fontMetrics().height();
    // The lines the exposed area touches: at a height of 15, y 47 to 61 gives 3 for both first and
    // last. The bounds keep the margins from naming lines that don't exist, and an empty list
    // gives a last of -1, so nothing is drawn.
    const int first = std::max(0, (event->rect().top() - 2) / height);
    const int last = std::min(static_cast<int>(m_lines.size()) - 1, (event->rect().bottom() - 2) / height);
    for (int i = first; i <= last; ++i) atlas.Draw(painter, atlas.CellWidth(), 2 + i * height, m_lines[i]);
}

CRegistersView::CRegistersView(QWidget* parent) : CToolWindow(tr("Registers"), parent) {
    auto* scroll = new QScrollArea(this);
    m_pText = new CTextLines(scroll);
    scroll->setWidget(m_pText);
    // The text widget fills the window when there is room and keeps its minimum size when there is
    // not.
    scroll->setWidgetResizable(true);
    SetPage(scroll);
    resize(420, 640);
}

// The snapshot is dereferenced untested, so this may run only while there is one.
void CRegistersView::Refresh() { m_pText->SetLines(RegisterLines(*Snapshot())); }
