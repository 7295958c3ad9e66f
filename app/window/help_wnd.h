// F1 and Help > Contents: a window listing every key and every menu item. The keys come
// from the key map in use, the items from the menu bar itself, so that both say what the
// program does now; one window at a time (the main window raises the open one).
#pragma once

#include <QDialog>

class CKeyMap;
class QMenuBar;
class QTextBrowser;

class CHelpWnd : public QDialog {
    Q_OBJECT
public:
    explicit CHelpWnd(QWidget* parent);
    // The text anew, for these keys and this menu.
    void ShowContents(const CKeyMap& keys, const QMenuBar& menu);
    QString Text() const;

    QTextBrowser* m_pText;
};

// The help's text as HTML.
QString HelpContents(const CKeyMap& keys, const QMenuBar& menu);
