// Tools > Registers: the processor's registers and flags (F as the register file holds
// it: S Z - H - - N C), the interrupt state, LY and the line countdown, the banks mapped,
// and every I/O register by name with its value.
#pragma once

#include <QStringList>
#include <memory>

#include "app/tools/glyph_atlas.h"

#include "app/tools/tool_window.h"

// The view's lines for a snapshot.
QStringList RegisterLines(const MachineSnapshot& s);

// Lines of fixed-width text, painted as they are.
class CTextLines : public QWidget {
    Q_OBJECT
public:
    explicit CTextLines(QWidget* parent);
    void SetLines(const QStringList& lines);
    const QStringList& Lines() const { return m_lines; }

protected:
    QSize sizeHint() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    CGlyphAtlas& Atlas();  // made anew when the screen's pixel ratio changes

    QStringList m_lines;
    std::unique_ptr<CGlyphAtlas> m_pAtlas;
};

class CRegistersView : public CToolWindow {
    Q_OBJECT
public:
    explicit CRegistersView(QWidget* parent = nullptr);
    const QStringList& Lines() const { return m_pText->Lines(); }

protected:
    void Refresh() override;

private:
    CTextLines* m_pText;
};
