/*
 * Keeps the short messages, lasting marks and hint shown over the picture, and paints them.
 * Changes go into COsd, which emits Changed; View then takes a snapshot for the current time, and
 * DrawOsd lays that out without touching COsd. Messages run out by the clock, with no signal, so
 * whoever repaints must also ask for the next expiry.
 */
#include "app/window/osd.h"

#include <QFontMetrics>
#include <QMetaObject>
#include <QPainter>
#include <QThread>
#include <algorithm>

COsd::COsd(IPaceClock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

void COsd::Show(const QString& text) {
    // The message list has no lock, so only the object's own thread touches it. A queued message
    // gets its time when ShowHere runs, not when it was sent.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, text] { ShowHere(text); }, Qt::QueuedConnection);
        return;
    }
    ShowHere(text);
}

void COsd::ShowHere(const QString& text) {
    if (!m_messagesOn || text.isEmpty()) return;
    const PaceTime now = m_clock.Now();
    // Expired messages stay in the list, so this also brings back a newest message that has
    // already run out.
    if (!m_messages.empty() && m_messages.front().text == text) {
        m_messages.front().shownAt = now;
    } else {
        m_messages.push_front({text, now});
        if (m_messages.size() > kMostMessages) m_messages.pop_back();
    }
    emit Changed();
}

void COsd::SetMessagesOn(bool on) {
    m_messagesOn = on;
    // Without messages nothing on the screen changes, so no repaint is asked for.
    if (on || m_messages.empty()) return;
    m_messages.clear();
    emit Changed();
}

void COsd::SetMark(OsdMark mark, const QString& text) {
    QString& shown = m_marks[static_cast<int>(mark)];
    // Setting the same text again costs no repaint, so callers may repeat it freely.
    if (shown == text) return;
    shown = text;
    emit Changed();
}

void COsd::SetHint(const QString& text) {
    if (m_hint == text) return;
    m_hint = text;
    emit Changed();
}

OsdView COsd::View() const {
    OsdView view;
    const PaceTime now = m_clock.Now();
    for (const Message& message : m_messages)
        if (Current(message, now)) view.messages.append(message.text);
    for (const QString& mark : m_marks)
        if (!mark.isEmpty()) view.marks.append(mark);
    view.hint = m_hint;
    return view;
}

std::optional<PaceTime> COsd::NextExpiry() const {
    const PaceTime now = m_clock.Now();
    std::optional<PaceTime> next;
    // Expired entries are skipped, or their past times would win as the earliest.
    for (const Message& message : m_messages)
        if (Current(message, now) && (!next || message.shownAt + kShownFor < *next)) next = message.shownAt + kShownFor;
    return next;
}

std::optional<PaceTime> COsd::UntilNextExpiry() const {
    const std::optional<PaceTime> next = NextExpiry();
    if (!next) return std::nullopt;
    // The clock is read a second time, so the result can be zero or below if the message runs out
    // in between.
    return *next - m_clock.Now();
}

// ---- Drawing ----

namespace {
const QColor kBox(0, 0, 0, 170);
const QColor kText(255, 255, 255);

// Lines of text in boxes of their own, over the picture.
class LinePainter {
public:
    // Padding and margin follow the text size down to a minimum: 10 pixels give 2 and 3, 36 give 7
    // and 12.
    LinePainter(QPainter& painter, const QRect& picture, int pixels)
        : m_painter(painter), m_picture(picture), m_pad(std::max(2, pixels / 5)), m_margin(std::max(3, pixels / 3)) {
        m_font = painter.font();
        m_font.setPixelSize(pixels);
    }
    int Margin() const { return m_margin; }
    // The box of a text drawn at (0, 0): one line cut with "...", or wrapped at its words
    // into as many as it needs.
    QRect Box(const QString& text, bool wrap) const {
        const QFontMetrics metrics(m_font);
        // The height of 1 << 16 leaves wrapped text free to grow downwards; only the width limits
        // it.
        const QRect inside = wrap ? metrics.boundingRect(QRect(0, 0, Room(), 1 << 16), Flags(wrap), text)
                                  : QRect(0, 0, metrics.horizontalAdvance(Shown(text)), metrics.height());
        return QRect(0, 0, std::min(inside.width(), Room()) + 2 * m_pad, inside.height() + 2 * m_pad);
    }
    // The text in its box moved to `at`.
    void Draw(const QString& text, bool wrap, QPoint at) {
        const QRect box = Box(text, wrap).translated(at);
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(kBox);
        m_painter.drawRoundedRect(box, m_pad, m_pad);
        m_painter.setFont(m_font);
        m_painter.setPen(kText);
        m_painter.drawText(box.adjusted(m_pad, m_pad, -m_pad, -m_pad), Flags(wrap), wrap ? text : Shown(text));
    }

private:
    // The text width left inside margins and padding, never negative: a picture 160 wide with
    // 10-pixel text leaves 160 - 6 - 4 = 150.
    int Room() const { return std::max(0, m_picture.width() - 2 * m_margin - 2 * m_pad); }
    static int Flags(bool wrap) {
        return Qt::TextDontClip |
               (wrap ? Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
    }
    QString Shown(const QString& text) const { return QFontMetrics(m_font).elidedText(text, Qt::ElideRight, Room()); }

    QPainter& m_painter;
    QRect m_picture;
    int m_pad, m_margin;
    QFont m_font;
};
}  // namespace

// A height of 144 would give 7, so the minimum of 10 applies; 720 gives 36.
int OsdTextPixels(int pictureHeight) { return std::max(10, pictureHeight / 20); }

void DrawOsd(QPainter& painter, const QRect& picture, const OsdView& view) {
    if (view.Empty()) return;
    painter.save();
    // Text is drawn with TextDontClip, so this clip is what keeps it within the picture.
    painter.setClipRect(picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const int pixels = OsdTextPixels(picture.height());
    LinePainter lines(painter, picture, pixels);
    const int margin = lines.Margin();
    int top = picture.top() + margin;
    for (const QString& text : view.messages) {
        lines.Draw(text, false, {picture.left() + margin, top});
        top += lines.Box(text, false).height() + margin / 2;
    }

    // The hint at the bottom, wrapped where the picture is narrow; the marks above it.
    int bottom = picture.bottom() + 1 - margin;
    // From here the layout works upwards: bottom is the lower edge of the next box, and moves up
    // by each box's height and half a margin.
    if (!view.hint.isEmpty()) {
        const QRect box = lines.Box(view.hint, true);
        bottom -= box.height();
        lines.Draw(view.hint, true, {picture.left() + (picture.width() - box.width()) / 2, bottom});
        bottom -= margin / 2;
    }
    LinePainter marks(painter, picture, std::max(9, pixels * 3 / 4));
    // Stacked from the last mark up, so that they read in OsdMark order from the top.
    for (auto it = view.marks.crbegin(); it != view.marks.crend(); ++it) {
        const QRect box = marks.Box(*it, false);
        bottom -= box.height();
        // QRect's right() is the last column inside, hence the + 1 to reach the edge.
        marks.Draw(*it, false, {picture.right() + 1 - margin - box.width(), bottom});
        bottom -= margin / 2;
    }
    painter.restore();
}
