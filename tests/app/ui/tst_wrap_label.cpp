// Names and messages from data, of any length, stay inside the room they are given: they wrap at blanks and inside a
// word too long for a line, stop at their line limit with an ellipsis and the whole text as the tooltip, and show
// control characters as blanks rather than as boxes.
#include "ui/common/message_dialog.h"
#include "ui/common/wrap_label.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>

namespace {

const QString kWrapWords
    = QStringLiteral("Paracetamol Extended Release Paediatric Oral Suspension with Honey and Lemon ")
          .repeated(4)
          .left(300);
const QString kWrapUnbroken
    = QStringLiteral("ParacetamolExtendedReleasePaediatricOralSuspension").repeated(6).left(300);

int widestLine(const QStringList& lines, const QFontMetrics& fm)
{
    int w = 0;
    for (const QString& line : lines)
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

} // namespace

class TstWrapLabel : public QObject
{
    Q_OBJECT
private slots:
    void keepsInsideItsWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short name, one line") << QStringLiteral("Napa 500 mg") << 1 << 300 << 1 << false;
        QTest::newRow("words, one line") << kWrapWords << 1 << 300 << 1 << true;
        QTest::newRow("unbroken, one line") << kWrapUnbroken << 1 << 300 << 1 << true;
        QTest::newRow("words, two lines") << kWrapWords << 2 << 300 << 2 << true;
        QTest::newRow("unbroken, two lines") << kWrapUnbroken << 2 << 300 << 2 << true;
        QTest::newRow("unbroken, every line") << kWrapUnbroken << 0 << 300 << -1 << false;
        QTest::newRow("words, every line") << kWrapWords << 0 << 300 << -1 << false;
        QTest::newRow("two words, two lines, room for both") << QStringLiteral("Napa Extra") << 2 << 300 << 1 << false;
    }

    void keepsInsideItsWidth()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        QFETCH(int, width);
        QFETCH(int, lines);
        QFETCH(bool, cut);
        WrapLabel label(text, maxLines);
        label.resize(width, label.heightForWidth(width));
        const QStringList shown = label.shownLines(width);
        QVERIFY2(widestLine(shown, label.fontMetrics()) <= width, qPrintable(shown.join(u'|')));
        if (lines > 0)
            QCOMPARE(shown.size(), lines);
        else
            QVERIFY(shown.size() > 2); // every line of a 300-character text at 300 px
        QCOMPARE(label.isCut(), cut);
        if (cut)
            QVERIFY(shown.last().endsWith(QChar(0x2026)));
        // Nothing is lost where nothing is cut: the lines hold every letter of the text.
        if (!cut)
            QCOMPARE(shown.join(QString()).remove(u' '), QString(text).remove(u' '));
        // It never asks for more than its limit allows, and a layout can give it less width than the text.
        QCOMPARE(label.heightForWidth(width), int(shown.size()) * label.fontMetrics().lineSpacing());
        QVERIFY(label.minimumSizeHint().width() < 60);
    }

    void controlCharactersShowAsBlanks()
    {
        WrapLabel label(QStringLiteral("Napa\tSyrup\x07 100\u200Bml\nStrip"), 1);
        const QStringList shown = label.shownLines(1000);
        QCOMPARE(shown, QStringList { QStringLiteral("Napa Syrup 100ml Strip") });
        // The text itself is kept as given.
        QVERIFY(label.text().contains(u'\t'));
    }

    void messageKeepsItsParagraphs()
    {
        WrapLabel label(
            QStringLiteral("Current Username\n") + kWrapUnbroken + QStringLiteral("\n\nAfter assigning:\n• Next"), 0);
        label.setKeepsLineBreaks(true);
        const QStringList shown = label.shownLines(360);
        QCOMPARE(shown.first(), QStringLiteral("Current Username"));
        QCOMPARE(shown.last(), QStringLiteral("• Next"));
        QCOMPARE(shown.at(shown.size() - 3), QString()); // the blank line between the paragraphs
        QVERIFY(widestLine(shown, label.fontMetrics()) <= 360);
    }

    void lineLimitCountsParagraphs()
    {
        WrapLabel label(QStringLiteral("One\n\nTwo\nThree"), 2);
        label.setKeepsLineBreaks(true);
        const QStringList shown = label.shownLines(300);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.first(), QStringLiteral("One"));
        QCOMPARE(shown.last(), QString(QChar(0x2026)));
        label.resize(300, 40);
        QVERIFY(label.isCut());
    }

    void wholeTextIsTheTooltipWhenCut()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* cut = new WrapLabel(kWrapUnbroken, 1);
        auto* whole = new WrapLabel(QStringLiteral("Napa"), 1);
        layout->addWidget(cut);
        layout->addWidget(whole);
        window.resize(300, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The long text leaves its label no wider than the window.
        QVERIFY(cut->width() <= 300);
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), cut->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(cut, &help);
        // Whole, in lines that fit on the screen.
        QTRY_COMPARE(QToolTip::text().remove(u'\n'), kWrapUnbroken);
        QToolTip::hideText();
        QHelpEvent other(QEvent::ToolTip, QPoint(5, 5), whole->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(whole, &other);
        // A text shown whole brings no tooltip of its own.
        QVERIFY(QToolTip::text() != QStringLiteral("Napa"));
    }

    void confirmationShowsItsWholeMessageInANarrowWindow()
    {
        // "Change Login Username" for a user whose old name is 300 characters without a blank, over a window of the
        // smallest width: every line of the message is on screen, the last one included.
        QWidget window;
        window.resize(420, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString message = QStringLiteral("You are assigning yourself as the account owner and changing the "
                                               "username currently used on this device.\n\nCurrent Username\n")
            + kWrapUnbroken
            + QStringLiteral("\n\nNew Username\nOWNER\n\nAfter assigning:\n• You will be signed out automatically.\n"
                             "• Next time you must sign in using the new username.\n• Please remember this username "
                             "before continuing.");
        MessageDialog dialog(&window, QStringLiteral("Change Login Username"), message);
        dialog.setMaximumWidth(400);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* text = dialog.findChild<WrapLabel*>(QStringLiteral("dialogMessage"));
        QVERIFY(text);
        QVERIFY(dialog.width() <= 400);
        QVERIFY(!text->isCut());
        QVERIFY(text->height() >= text->heightForWidth(text->width()));
        const QStringList shown = text->shownLines(text->width());
        QVERIFY(
            shown.join(u' ').simplified().endsWith(QStringLiteral("Please remember this username before continuing.")));
        QCOMPARE(dialog.message(), message);
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstWrapLabel)
#include "tst_wrap_label.moc"
