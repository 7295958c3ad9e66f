// On-screen messages: what just happened (a state saved, a slot chosen, a refused action)
// as a short text over the picture for about two seconds, the newest first when several
// come at once; small lasting marks while a state lasts (paused, fast-forward, rewinding,
// recording); and, while no cartridge runs, a hint on how to begin.
//
// The screen widget draws them over the picture it paints (DrawOsd), never into the
// emulated frame, so that screenshots, the headless tool's pictures and the machine states
// never hold them. The messages can be turned off; the marks and the hint stay.
//
// Threads: Show may be called from any thread (the emulation thread reports what its
// posted work did); the rest belongs to the user-interface thread.
#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

#include "session/pacer.h"

class QPainter;

enum class OsdMark : u8 { Paused, FastForward, Rewinding, Recording };
inline constexpr int kOsdMarks = 4;

// The hint over the start-up picture.
inline constexpr const char* kOsdStartHint = "File > Open... or drop a cartridge here";

// What is on the screen at one moment.
struct OsdView {
    QStringList messages;  // the newest first
    QStringList marks;     // in OsdMark order
    QString hint;
    bool Empty() const { return messages.isEmpty() && marks.isEmpty() && hint.isEmpty(); }
};

class COsd : public QObject {
    Q_OBJECT
public:
    static constexpr PaceTime kShownFor = std::chrono::seconds(2);
    static constexpr int kMostMessages = 3;  // older ones go at once

    explicit COsd(IPaceClock& clock, QObject* parent = nullptr);

    // A message from now on; the same text as the newest message starts its time again
    // instead of showing twice. Dropped while messages are off.
    void Show(const QString& text);
    void SetMessagesOn(bool on);  // off: the messages shown go too
    bool MessagesOn() const { return m_messagesOn; }
    // A mark's text; empty: the mark goes.
    void SetMark(OsdMark mark, const QString& text);
    void SetHint(const QString& text);

    // What to draw now; messages past their time are left out.
    OsdView View() const;
    // When the oldest message shown runs out; nothing when none is shown.
    std::optional<PaceTime> NextExpiry() const;
    // The time from now until then.
    std::optional<PaceTime> UntilNextExpiry() const;

signals:
    // Something shown changed (not when a message runs out: NextExpiry tells when).
    void Changed();

private:
    struct Message {
        QString text;
        PaceTime shownAt;
    };
    void ShowHere(const QString& text);
    bool Current(const Message& message, PaceTime now) const { return now - message.shownAt < kShownFor; }

    IPaceClock& m_clock;
    bool m_messagesOn = true;
    std::deque<Message> m_messages;  // the newest first
    QString m_marks[kOsdMarks];
    QString m_hint;
};

// Draws the view over the picture's rectangle (logical pixels of the painter): the messages
// at its top left, one a line, the newest on top, cut with "..." where they would leave
// the picture; the hint centred at its bottom, wrapped where the picture is narrow; the
// marks at its bottom right, above the hint. Light text on dark, half-transparent boxes,
// sized with the picture: legible at magnification 1, not overwhelming in full screen.
void DrawOsd(QPainter& painter, const QRect& picture, const OsdView& view);
// The pixel size of a message's text over a picture of this height.
int OsdTextPixels(int pictureHeight);
