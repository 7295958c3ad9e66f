// CScreenWnd: the console's screen. It owns the frame buffer that the renderers draw into
// (160 x 144 frame indices, rows top-down, stride 160) and the colour table that gives the
// indices their colours, keeps the screen's place and magnification, and presents frames.
//
// The screen knows nothing of windows. A desktop shell attaches an IScreenView that
// puts the pixels on a real window; with none attached, Present does the bookkeeping only.
//
// Threads: Present() runs on the emulation thread once per presented frame. It copies
// the frame into the shown frame (under a short lock) and asks the view for one repaint,
// coalescing requests while one is pending, so it never waits for the user-interface
// thread. Everything else runs on the user-interface thread.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/types.h"

inline constexpr u32 kScreenWidth = 160;
inline constexpr u32 kScreenHeight = 144;
inline constexpr u32 kFrameBytes = kScreenWidth * kScreenHeight;
inline constexpr u32 kScreenMargin = 16;  // the screen's place in its parent: (16, 16)

struct RgbQuad {
    u8 rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

// The colours the sixteen frame indices are shown in. Original is the screen's own table
// (tinted background through a matched shade order, greys elsewhere); Grey gives every
// layer the four greys, Green the four shades of a green LCD. The frame indices the
// renderers write are the same in all of them.
enum class ColourScheme : u8 { Original, Grey, Green };
// As the settings store keeps it: 0, 1, 2; any other value is Original.
ColourScheme ColourSchemeFromSetting(u32 stored);
u32 SettingOfColourScheme(ColourScheme scheme);
// "original", "grey", "green"; nothing for any other name.
std::optional<ColourScheme> ColourSchemeFromName(std::string_view name);

struct PaletteEntry {
    u8 peRed, peGreen, peBlue, peFlags;
};

// The logical palette built from the first 16 colours of the colour table.
struct CPalette {
    bool m_hasHandle = false;
    u16 m_version = 0x300;
    PaletteEntry m_entries[16] = {};
};

// The bitmap section holding the frame buffer.
struct CBitmap {
    bool m_hasHandle = false;
    u32 m_width = 0;
    u32 m_height = 0;
    u8 m_pixels[kFrameBytes] = {};
};

// Where a repaint draws: the shell's window, drawn nearest-neighbour.
class CPaintTarget {
public:
    virtual ~CPaintTarget() = default;
    virtual void DrawFrame(const u8* indices, const RgbQuad* colours, u32 width, u32 height, u32 magnification) = 0;
};

// The window that shows the screen, attached by the desktop shell.
class IScreenView {
public:
    virtual ~IScreenView() = default;
    // User-interface thread: the screen moved or changed size (parent client coordinates).
    virtual void PlaceScreen(int left, int top, int width, int height) = 0;
    // Any thread, must return at once: paint again soon by calling Present with a target.
    virtual void RequestRepaint() = 0;
    // Presenting thread, once per presented frame, after the shown frame was updated.
    virtual void FramePresented() {}
};

class CScreenWnd {
public:
    CScreenWnd();
    CScreenWnd(const CScreenWnd&) = delete;
    CScreenWnd& operator=(const CScreenWnd&) = delete;

    void AttachView(IScreenView* view);

    void CreateScreen(i32 width, i32 height, i32 direction, u32 magnification);
    void SetMagnification(u32 magnification);
    // Entries 0 to 15 in the chosen colour scheme, the rest black; then the palette.
    void BuildColorTable();
    void CreateScreenPalette();
    // User-interface thread: the colour table anew, and the shown frame painted in it.
    void SetColourScheme(ColourScheme scheme);
    ColourScheme Colours() const { return m_colourScheme; }
    void CreateFrameBuffer();
    void LoadStartupImage();
    // The start-up picture again, as at the start (the frame buffer cleared, then the
    // start-up image), shown at once. Only while no machine draws into the frame buffer.
    void ShowStartupImage();
    // The start-up image read when the current directory has no "dmp.raw" (the installed one).
    void SetStartupImageFallback(std::string path) { m_startupFallback = std::move(path); }

    // Without a target: the frame buffer becomes the shown frame. With one (a repaint):
    // the shown frame is drawn on it at the current magnification.
    void Present(CPaintTarget* dc = nullptr);

    // The last frame presented (or the start-up image): kFrameBytes frame indices.
    void CopyShownFrame(u8* out) const;
    // For a view woken by RequestRepaint: whether the shown frame differs from `painted`,
    // the frame the view shows now. Either way the request is settled, so the next
    // presented frame asks again; a view that finds nothing new need not paint.
    bool ShownFrameDiffers(const u8* painted);
    u64 PresentedFrames() const { return m_presentedFrames.load(std::memory_order_relaxed); }

    // Place and size of the screen in its parent's client area.
    int Left() const { return m_left; }
    int Top() const { return m_top; }
    int Width() const { return m_windowWidth; }
    int Height() const { return m_windowHeight; }

    // The frame buffer the machine renders into (m_bitmap's pixels) and the table of colours
    // every view, screenshot and PNG shows its indices in.
    u8* m_pBits = nullptr;
    // The palette as built from the colour table; a repaint waits for it. Its entries are
    // read by no view (they draw through m_colorTable), only kept in step with the table.
    CPalette m_palette;
    RgbQuad m_colorTable[256] = {};
    CBitmap m_bitmap;
    u32 m_width = 0;
    u32 m_height = 0;
    // The frame buffer's row order as CreateScreen was given it (-1: top row first, the
    // only order the renderers write); kept for the record, read by nothing else.
    i32 m_direction = 0;
    u32 m_magnification = 1;

private:
    void Place(int left, int top, int width, int height);
    void ShowFrameBuffer();

    void RequestRepaint();

    IScreenView* m_pView = nullptr;
    ColourScheme m_colourScheme = ColourScheme::Original;
    std::string m_startupFallback;
    int m_left = 0, m_top = 0, m_windowWidth = 0, m_windowHeight = 0;

    mutable std::mutex m_shownLock;
    u8 m_shown[kFrameBytes] = {};  // guarded by m_shownLock
    std::atomic<bool> m_repaintPending{false};
    std::atomic<u64> m_presentedFrames{0};
};
