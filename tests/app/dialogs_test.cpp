// The three dialogs: Display Settings (shown values, what OK stores and what Cancel,
// Escape and the close box do not, typed text, the arrows' ends), Cartridge Information
// and About (texts, titles, read-only fields, the icon).
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "app/window/display_dlg.h"
#include "app/window/info_dialogs.h"
#include "tests/app/shell_support.h"

namespace {

using shell::Script;
using shell::StoreHas;
using shell::StoreValue;

QPushButton* Button(QWidget* dialog, const char* text) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == QString::fromUtf8(text)) return button;
    return nullptr;
}

std::vector<std::string> LabelTexts(QWidget* dialog) {
    std::vector<std::string> texts;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (!label->text().isEmpty()) texts.push_back(label->text().toStdString());
    std::sort(texts.begin(), texts.end());
    return texts;
}

u32 Stored(const char* entry) { return theApp.GetProfileInt(kSettingsSection, entry, 0); }

// Replaces a spin box's text by typing, as a user who selected it all would.
void Type(QSpinBox* spin, const char* text) {
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, QString::fromUtf8(text));
}

class DisplayDialog : public shell::ShellTest {};

TEST_F(DisplayDialog, EmptyStoreShowsTwoAndFourAndOkStoresThem) {
    CDisplayDlg dialog(nullptr);
    EXPECT_EQ(dialog.m_magSpin->value(), 2);
    EXPECT_EQ(dialog.m_refreshSpin->value(), 4);
    EXPECT_EQ(dialog.m_magEdit->text(), QStringLiteral("2"));
    EXPECT_EQ(dialog.m_refreshEdit->text(), QStringLiteral("4"));
    EXPECT_FALSE(StoreHas(kMagnificationEntry));

    Script ok({[&] {
        if (shell::ActiveModal<CDisplayDlg>() != &dialog) return false;
        Button(&dialog, "OK")->click();
        return true;
    }});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(Stored(kMagnificationEntry), 2u);
    EXPECT_EQ(Stored(kRefreshRateEntry), 4u);
    // In the per-user file of this application, under Corvale.
    const std::string file = test::ReadTextFile(shell::StoreFile());
    EXPECT_NE(file.find("[Display%20Settings]"), std::string::npos) << file;
    EXPECT_NE(file.find("Magnification=2"), std::string::npos) << file;
    EXPECT_NE(file.find("Refresh%20Rate=4"), std::string::npos) << file;
}

// The dialog shows the values the window uses: stored values past the ranges are used,
// and shown, as the ends of the ranges (65537 is not taken as its low 16 bits, 1).
TEST_F(DisplayDialog, ShowsTheValuesInUse) {
    struct Case {
        QVariant magnification, refresh;  // invalid: absent
        int shownMagnification, shownRefresh;
    };
    const Case cases[] = {
        {3u, 7u, 3, 7},
        {65537u, 65540u, 4, 8},
        {4294967295u, 4294967295u, 4, 8},
        {5u, 9u, 4, 8},
        {0u, 0u, 2, 1},  // magnification 0 is used as 2; refresh 0 (every frame) shows the lowest
        {QStringLiteral("lots"), QStringLiteral("-3"), 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magnification.toString().toStdString() + " " + c.refresh.toString().toStdString());
        shell::ClearStore();
        StoreValue(kMagnificationEntry, c.magnification);
        StoreValue(kRefreshRateEntry, c.refresh);
        CDisplayDlg dialog(nullptr);
        EXPECT_EQ(dialog.m_magSpin->value(), c.shownMagnification);
        EXPECT_EQ(dialog.m_refreshSpin->value(), c.shownRefresh);
    }
}

// Cancel, Escape and the close box end the dialog and store nothing.
TEST_F(DisplayDialog, CancelEscapeAndCloseBoxStoreNothing) {
    enum class Way { Cancel, Escape, CloseBox };
    const std::pair<const char*, Way> ways[] = {
        {"Cancel", Way::Cancel}, {"Escape", Way::Escape}, {"close box", Way::CloseBox}};
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        CDisplayDlg dialog(nullptr);
        Script leave({[&, way = way] {
            if (shell::ActiveModal<CDisplayDlg>() != &dialog) return false;
            dialog.m_magSpin->setValue(4);
            dialog.m_refreshSpin->setValue(1);
            if (way == Way::Cancel) Button(&dialog, "Cancel")->click();
            if (way == Way::Escape) shell::WindowKey(dialog.windowHandle(), QEvent::KeyPress, Qt::Key_Escape);
            if (way == Way::CloseBox) dialog.windowHandle()->close();
            return true;
        }});
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_TRUE(leave.Finished());
        EXPECT_FALSE(StoreHas(kMagnificationEntry));
        EXPECT_FALSE(StoreHas(kRefreshRateEntry));
    }
}

// Typed text is taken only when it is a whole number in range: 7 is refused as a
// magnification, 3 is taken as a refresh rate.
TEST_F(DisplayDialog, TypedValues) {
    CDisplayDlg dialog(nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Type(dialog.m_magSpin, "7");
    Type(dialog.m_refreshSpin, "3");
    EXPECT_EQ(dialog.m_refreshEdit->text(), QStringLiteral("3"));
    Button(&dialog, "OK")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Stored(kMagnificationEntry), 2u);
    EXPECT_EQ(Stored(kRefreshRateEntry), 3u);

    // Text that is not a number at all leaves the last valid values too.
    CDisplayDlg again(nullptr);
    again.show();
    Type(again.m_magSpin, "x");
    Type(again.m_refreshSpin, "9");
    Button(&again, "OK")->click();
    EXPECT_EQ(Stored(kMagnificationEntry), 2u);
    EXPECT_EQ(Stored(kRefreshRateEntry), 3u);
}

// The arrow keys step the values and stop at the ends of 1-4 and 1-8; OK stores where
// they stopped.
TEST_F(DisplayDialog, ArrowsStopAtTheEnds) {
    struct Case {
        u32 magStart, refreshStart;
        Qt::Key key;
        int presses;
        u32 magEnd, refreshEnd;
    };
    const Case cases[] = {
        {4, 8, Qt::Key_Up, 2, 4, 8},   {1, 1, Qt::Key_Down, 2, 1, 1}, {2, 4, Qt::Key_Up, 1, 3, 5},
        {2, 2, Qt::Key_Down, 5, 1, 1}, {1, 6, Qt::Key_Up, 9, 4, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.magStart << "," << c.refreshStart << " key " << c.key);
        StoreValue(kMagnificationEntry, c.magStart);
        StoreValue(kRefreshRateEntry, c.refreshStart);
        CDisplayDlg dialog(nullptr);
        dialog.show();
        for (QSpinBox* spin : {dialog.m_magSpin, dialog.m_refreshSpin})
            for (int i = 0; i < c.presses; ++i) QTest::keyClick(spin, c.key);
        EXPECT_EQ(dialog.m_magEdit->text().toUInt(), c.magEnd);
        EXPECT_EQ(dialog.m_refreshEdit->text().toUInt(), c.refreshEnd);
        Button(&dialog, "OK")->click();
        EXPECT_EQ(Stored(kMagnificationEntry), c.magEnd);
        EXPECT_EQ(Stored(kRefreshRateEntry), c.refreshEnd);
    }
}

// ---- Texts and titles ----

TEST(DialogTexts, TitlesLabelsAndButtons) {
    CDisplayDlg display(nullptr);
    CCartInfoDlg info(nullptr);
    CAboutDlg about(nullptr);
    struct Case {
        QDialog* dialog;
        const char* title;
        std::vector<std::string> labels;
        std::vector<std::string> buttons;
    };
    const Case cases[] = {
        {&display,
         "Display Settings",
         {"A low number of cycles between refreshes will result in smoother action.  Setting refresh cycles to "
          "two results in very smooth animation, but four refresh cycles is generally acceptable, and may "
          "increase performance by 60% or more.",
          "Magnification Factor", "Refresh Cycles",
          "Setting the magnification ratio to a value higher than one currently exacts a severe performance "
          "penalty."},
         {"Cancel", "OK"}},
        {&info, "Cartridge Information", {"Cartridge Name", "Cartridge Type", "RAM Size", "ROM Size"}, {"OK"}},
        {&about, "About Brisklet", {"Brisklet GameBoy Emulator"}, {"OK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(c.dialog->windowTitle().toStdString(), c.title);
        EXPECT_EQ(LabelTexts(c.dialog), c.labels);
        std::vector<std::string> buttons;
        for (QPushButton* button : c.dialog->findChildren<QPushButton*>())
            buttons.push_back(button->text().toStdString());
        std::sort(buttons.begin(), buttons.end());
        EXPECT_EQ(buttons, c.buttons);
        EXPECT_TRUE(Button(c.dialog, "OK")->isDefault());
    }
}

// The four fields cannot be edited, and the OK button, Escape and the close box all
// just close the dialog.
TEST(CartInfoDialog, FieldsAreReadOnly) {
    CCartInfoDlg dialog(nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    for (QLineEdit* field : {dialog.m_nameEdit, dialog.m_typeEdit, dialog.m_romSizeEdit, dialog.m_ramSizeEdit}) {
        EXPECT_TRUE(field->isReadOnly());
        const QString before = field->text();
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("typed"));
        QTest::keyClick(field, Qt::Key_Backspace);
        EXPECT_EQ(field->text(), before);
    }
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        CCartInfoDlg shown(nullptr);
        Script leave({[&] {
            if (shell::ActiveModal<CCartInfoDlg>() != &shown) return false;
            if (way == 0) Button(&shown, "OK")->click();
            if (way == 1) shell::WindowKey(shown.windowHandle(), QEvent::KeyPress, Qt::Key_Escape);
            if (way == 2) shown.windowHandle()->close();
            return true;
        }});
        shown.DoModal();
        EXPECT_TRUE(leave.Finished());
        EXPECT_FALSE(shown.isVisible());
    }
}

TEST(AboutDialog, ShowsTheApplicationIcon) {
    CAboutDlg dialog(nullptr);
    const QLabel* icon = dialog.findChild<QLabel*>(QStringLiteral("icon"));
    ASSERT_NE(icon, nullptr);
    const QPixmap shown = icon->pixmap();
    ASSERT_FALSE(shown.isNull());
    const QImage expected = QIcon(QStringLiteral(":/icons/brisklet.png")).pixmap(shown.size()).toImage();
    EXPECT_FALSE(expected.isNull());
    EXPECT_EQ(shown.toImage().convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
}

}  // namespace
