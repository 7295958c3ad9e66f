// Dialog templates give positions and sizes in dialog units: a quarter of the dialog
// font's average character width across, an eighth of its height down. Converting with the
// font in use keeps the templates' proportions with this system's fonts.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

class QDialog;
class QLabel;
class QPushButton;

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    QRect Rect(int x, int y, int width, int height) const;
    QSize Size(int width, int height) const;

private:
    int m_baseX;
    int m_baseY;
};

// A push button of a template, named by its control id; the default one answers Enter.
QPushButton* PlaceButton(QDialog* dialog, const QRect& where, const char* text, int id, bool isDefault);
// A static text of a template. This system's font may need more room than the template
// gives: a one-line text widens, a paragraph keeps its width and grows downwards.
QLabel* PlaceText(QDialog* dialog, const QRect& where, const char* text);
// The template's size, or more where texts had to grow, with the template's margin kept.
void FitDialog(QDialog* dialog, QSize templateSize, int margin);
