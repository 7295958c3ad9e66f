#include "video/screen_wnd.h"

#include <algorithm>
#include <cstring>

#include "base/safe_file.h"

CScreenWnd::CScreenWnd() { m_pBits = m_bitmap.m_pixels; }

void CScreenWnd::AttachView(IScreenView* view) {
    m_pView = view;
    if (m_pView) m_pView->PlaceScreen(m_left, m_top, m_windowWidth, m_windowHeight);
}

void CScreenWnd::Place(int left, int top, int width, int height) {
    m_left = left;
    m_top = top;
    m_windowWidth = width;
    m_windowHeight = height;
    if (m_pView) m_pView->PlaceScreen(left, top, width, height);
}

void CScreenWnd::CreateScreen(i32 width, i32 height, i32 direction, u32 magnification) {
    m_direction = direction;
    m_width = static_cast<u32>(width);
    m_height = static_cast<u32>(height);
    m_magnification = magnification;

    Place(kScreenMargin, kScreenMargin, m_windowWidth, m_windowHeight);
    if (width != 0 || height != 0) Place(m_left, m_top, width, height);
    BuildColorTable();
    CreateFrameBuffer();
    if (width != 0 || height != 0)
        Place(m_left, m_top, static_cast<int>(m_width * magnification), static_cast<int>(m_height * magnification));
}

// The frame buffer keeps its size; only the presentation scales.
void CScreenWnd::SetMagnification(u32 magnification) {
    m_magnification = magnification;
    Place(m_left, m_top, static_cast<int>(m_width * magnification), static_cast<int>(m_height * magnification));
    RequestRepaint();
}

// The emulation thread may be drawing the next frame: the view shows the last presented one.
void CScreenWnd::RequestRepaint() {
    m_repaintPending.store(true, std::memory_order_relaxed);
    if (m_pView) m_pView->RequestRepaint();
}

namespace {
// The four shades of the other schemes, lightest first.
constexpr u8 kGreyShades[4][3] = {{252, 252, 252}, {189, 189, 189}, {126, 126, 126}, {63, 63, 63}};
constexpr u8 kGreenShades[4][3] = {{155, 188, 15}, {139, 172, 15}, {48, 98, 48}, {15, 56, 15}};

// The shade a colour-table entry stands for: 0-3 the background's, 4-7 the greens, dark
// to light, 8-15 the greys.
u32 ShadeOfEntry(u32 entry) { return entry >= 4 && entry < 8 ? 7 - entry : entry % 4; }

struct SchemeName {
    ColourScheme scheme;
    const char* name;
};
constexpr SchemeName kSchemeNames[] = {
    {ColourScheme::Original, "original"}, {ColourScheme::Grey, "grey"}, {ColourScheme::Green, "green"}};
}  // namespace

ColourScheme ColourSchemeFromSetting(u32 stored) {
    return stored == 1 ? ColourScheme::Grey : stored == 2 ? ColourScheme::Green : ColourScheme::Original;
}

u32 SettingOfColourScheme(ColourScheme scheme) { return static_cast<u32>(scheme); }

std::optional<ColourScheme> ColourSchemeFromName(std::string_view name) {
    for (const SchemeName& entry : kSchemeNames)
        if (name == entry.name) return entry.scheme;
    return std::nullopt;
}

void CScreenWnd::SetColourScheme(ColourScheme scheme) {
    m_colourScheme = scheme;
    BuildColorTable();
    RequestRepaint();
}

// In the original scheme indices 0-3 are tinted (the background through a matched shade
// order), 4-7 greens, 8-15 greys, light to dark; everything from 16 up is black.
void CScreenWnd::BuildColorTable() {
    m_palette.m_hasHandle = false;
    std::memset(m_colorTable, 0, sizeof m_colorTable);
    for (u32 i = 0; i < 16; ++i) {
        RgbQuad& colour = m_colorTable[i];
        if (i < 4) {
            colour.rgbRed = colour.rgbGreen = static_cast<u8>(63 * (4 - i));
            colour.rgbBlue = static_cast<u8>(90 * (4 - i));  // low 8 bits: 104, 14, 180, 90
        } else if (i < 8) {
            colour.rgbGreen = static_cast<u8>(63 * (i - 3));
        } else {
            colour.rgbRed = colour.rgbGreen = colour.rgbBlue = static_cast<u8>(63 * (4 - i % 4));
        }
        if (m_colourScheme != ColourScheme::Original) {
            const u8* const shade =
                (m_colourScheme == ColourScheme::Grey ? kGreyShades : kGreenShades)[ShadeOfEntry(i)];
            colour = {shade[2], shade[1], shade[0], 0};
        }
    }
    CreateScreenPalette();
}

void CScreenWnd::CreateScreenPalette() {
    m_palette.m_version = 0x300;
    for (u32 i = 0; i < 16; ++i)
        m_palette.m_entries[i] = {m_colorTable[i].rgbRed, m_colorTable[i].rgbGreen, m_colorTable[i].rgbBlue, 0};
    m_palette.m_hasHandle = true;
}

void CScreenWnd::CreateFrameBuffer() {
    m_bitmap.m_width = kScreenWidth;
    m_bitmap.m_height = kScreenHeight;
    m_bitmap.m_hasHandle = true;
}

// "dmp.raw" in the current directory, else the fallback: up to 23040 frame indices, row 0
// first. Only from a regular file: a FIFO of that name would hold the program at its start.
void CScreenWnd::LoadStartupImage() {
    safe_file::OpenedFile file = safe_file::OpenForReading("dmp.raw");
    if (file.outcome == safe_file::OpenOutcome::Missing && !m_startupFallback.empty())
        file = safe_file::OpenForReading(m_startupFallback);
    if (!file.file) return;
    const std::size_t wanted = std::min<std::size_t>(std::size_t{m_width} * m_height, kFrameBytes);
    if (safe_file::ReadFully(file.file.Fd(), m_pBits, wanted) > 0) ShowFrameBuffer();
}

void CScreenWnd::ShowStartupImage() {
    std::memset(m_pBits, 0, kFrameBytes);
    LoadStartupImage();
    ShowFrameBuffer();
}

// Sixteen bytes at a time: at this size the C library's copy uses a string instruction
// that a callgrind count takes for one instruction per byte, which would hide the
// emulator's own figures behind it.
static void CopyFrame(u8* to, const u8* from) {
    using Block = u8 __attribute__((vector_size(16)));
    static_assert(kFrameBytes % (4 * sizeof(Block)) == 0);
    // Four blocks of their own rather than an array: g++ otherwise stores the array too.
    for (u32 i = 0; i < kFrameBytes; i += 4 * sizeof(Block)) {
        Block a, b, c, d;
        std::memcpy(&a, from + i, sizeof a);
        std::memcpy(&b, from + i + 16, sizeof b);
        std::memcpy(&c, from + i + 32, sizeof c);
        std::memcpy(&d, from + i + 48, sizeof d);
        std::memcpy(to + i, &a, sizeof a);
        std::memcpy(to + i + 16, &b, sizeof b);
        std::memcpy(to + i + 32, &c, sizeof c);
        std::memcpy(to + i + 48, &d, sizeof d);
    }
}

void CScreenWnd::ShowFrameBuffer() {
    {
        const std::lock_guard<std::mutex> lock(m_shownLock);
        CopyFrame(m_shown, m_pBits);
    }
    if (m_pView && !m_repaintPending.exchange(true)) m_pView->RequestRepaint();
}

void CScreenWnd::Present(CPaintTarget* dc) {
    if (!m_palette.m_hasHandle || !m_bitmap.m_hasHandle) return;
    if (dc) {
        // Cleared first, so that a frame presented while this one is drawn asks again.
        // Drawn from a copy, so the emulation thread never waits for the painting.
        m_repaintPending.store(false);
        u8 frame[kFrameBytes];
        CopyShownFrame(frame);
        dc->DrawFrame(frame, m_colorTable, m_bitmap.m_width, m_bitmap.m_height, m_magnification);
        return;
    }
    ShowFrameBuffer();
    m_presentedFrames.fetch_add(1, std::memory_order_relaxed);
    if (m_pView) m_pView->FramePresented();
}

bool CScreenWnd::ShownFrameDiffers(const u8* painted) {
    m_repaintPending.store(false);  // first, so that a frame presented meanwhile asks again
    const std::lock_guard<std::mutex> lock(m_shownLock);
    return std::memcmp(m_shown, painted, kFrameBytes) != 0;
}

void CScreenWnd::CopyShownFrame(u8* out) const {
    const std::lock_guard<std::mutex> lock(m_shownLock);
    std::memcpy(out, m_shown, kFrameBytes);
}
