// Tooltips of long names from data: a line of a tooltip never passes the screen's edge, also for a name of 300
// characters without a blank, whether the tooltip is a cut label's, a widget's own or a list row's; a short
// tooltip, a rich one and the line breaks of a text stay as given.
#include "ui/common/tool_tip_text.h"
#include "ui/common/wrap_label.h"

#include <QApplication>
#include <QHelpEvent>
#include <QListWidget>
#include <QScreen>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>

namespace {

const QString kTipWords
    = QStringLiteral("Paracetamol Extended Release Paediatric Oral Suspension with Honey and Lemon ")
          .repeated(4)
          .left(300);
const QString kTipUnbroken = QStringLiteral("ParacetamolExtendedReleasePaediatricOralSuspension").repeated(6).left(300);

/// Qt's tooltip window while one is shown.
QWidget* shownTip()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible())
            return w;
    return nullptr;
}

QString withoutBreaks(QString text)
{
    return text.remove(u'\n').remove(u' ');
}

} // namespace

class TstToolTipText : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { ToolTipText::install(*qApp); }
    void cleanup() { QToolTip::hideText(); }

    void longTipsStayOnTheScreen_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("text");
        for (const char* source : { "cut label", "widget", "list row" }) {
            QTest::addRow("%s, unbroken", source) << source << kTipUnbroken;
            QTest::addRow("%s, words", source) << source << kTipWords;
        }
    }

    void longTipsStayOnTheScreen()
    {
        QFETCH(QString, source);
        QFETCH(QString, text);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        QWidget* target = nullptr;
        QPoint at(5, 5);
        if (source == "cut label") {
            target = new WrapLabel(text, 1);
            layout->addWidget(target);
        } else if (source == "widget") {
            target = new QLabel(QStringLiteral("Napa"));
            target->setToolTip(text);
            layout->addWidget(target);
        } else {
            auto* list = new QListWidget;
            auto* row = new QListWidgetItem(QStringLiteral("Napa"), list);
            row->setToolTip(text);
            layout->addWidget(list);
            target = list->viewport();
            at = list->visualItemRect(row).center();
        }
        window.resize(420, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QHelpEvent help(QEvent::ToolTip, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &help);
        QTRY_VERIFY(shownTip());
        // Every letter of the text is in the tooltip, in lines that fit on the screen.
        QCOMPARE(withoutBreaks(QToolTip::text()), withoutBreaks(text));
        QWidget* tip = shownTip();
        const QRect screen = tip->screen()->geometry();
        QVERIFY2(tip->width() <= screen.width(), qPrintable(QString::number(tip->width())));
        QVERIFY(screen.contains(tip->geometry()));
        const QFontMetrics fm(tip->font());
        for (const QString& line : QToolTip::text().split(u'\n'))
            QVERIFY2(fm.horizontalAdvance(line) <= tip->width(), qPrintable(line));
        if (text.contains(u' ')) {
            // Lines of words break at their blanks.
            for (const QString& line : QToolTip::text().split(u'\n'))
                QVERIFY2(kTipWords.contains(line + u' ') || kTipWords.endsWith(line), qPrintable(line));
        }
    }

    void shortAndRichTipsStayAsGiven_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << QStringLiteral("Refresh");
        QTest::newRow("short lines") << QStringLiteral("Napa\nAce");
        QTest::newRow("rich") << QStringLiteral("<b>") + kTipUnbroken + QStringLiteral("</b>");
    }

    void shortAndRichTipsStayAsGiven()
    {
        QFETCH(QString, text);
        QCOMPARE(ToolTipText::wrapped(text), text);
    }

    void ownLineBreaksStay()
    {
        const QString text = QStringLiteral("Sold by:\n") + kTipUnbroken;
        const QStringList lines = ToolTipText::wrapped(text).split(u'\n');
        QVERIFY(lines.size() > 2);
        QCOMPARE(lines.first(), QStringLiteral("Sold by:"));
        QCOMPARE(lines.mid(1).join(QString()), kTipUnbroken);
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstToolTipText)
#include "tst_tool_tip_text.moc"
