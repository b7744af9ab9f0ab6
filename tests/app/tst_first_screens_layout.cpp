// The first screens a new shop sees and every page of the side navigation, at the default window size and at the
// smallest: nothing is wider than the window (no sideways scrolling), every label and button that is on screen
// shows its whole text (it fits, or it wraps into the room it has), no control is cut off by what holds it, and no
// two of them overlap. The same holds for the screens that show the shop's names when those names are 300
// characters long, in words and unbroken.

#include "screen_gallery.h"
#include "test_env.h"

#include "ui/app_theme.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

QRect onWindow(QWidget* w, QWidget* window)
{
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// The part of the widget not cut off by its parents (a list scrolled part-way shows part of a row).
QRect shownPart(QWidget* w, QWidget* window)
{
    return w->visibleRegion().boundingRect().translated(w->mapTo(window, QPoint(0, 0)));
}

// Whether something opaque drawn later (an overlay such as the splash) covers the whole widget.
bool covered(QWidget* w, QWidget* window)
{
    const QRect mine = onWindow(w, window);
    for (QWidget* level = w; level && level != window; level = level->parentWidget()) {
        QWidget* parent = level->parentWidget();
        if (!parent)
            break;
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(level) + 1; i < siblings.size(); ++i) {
            auto* sibling = qobject_cast<QWidget*>(siblings.at(i));
            if (!sibling || sibling->isWindow() || !sibling->isVisibleTo(window))
                continue;
            if (!sibling->autoFillBackground() && !sibling->testAttribute(Qt::WA_StyledBackground))
                continue;
            if (onWindow(sibling, window).contains(mine))
                return true;
        }
    }
    return false;
}

bool onScreen(QWidget* w, QWidget* window)
{
    return w->isVisibleTo(window) && w->width() > 0 && w->height() > 0 && !w->visibleRegion().isEmpty()
        && !covered(w, window);
}

QString textOf(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return QString(button->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
    return {};
}

// Passing messages are placed by their own rules and gone after a few seconds.
bool isSnack(QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (w->objectName() == QLatin1String("snackBar"))
            return true;
    return false;
}

bool isInput(QWidget* w)
{
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w)
        || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QAbstractItemView*>(w);
}

QList<QWidget*> textWidgets(QWidget* window)
{
    QList<QWidget*> found;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if ((qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) && !textOf(w).trimmed().isEmpty()
            && !isSnack(w) && onScreen(w, window))
            found << w;
    }
    return found;
}

// What the user reads or presses: texts, buttons (also those with only an icon) and inputs. A control's own parts
// (the arrows of a spin box, the editor of a combo box) are part of it.
QList<QWidget*> controls(QWidget* window)
{
    QList<QWidget*> found = textWidgets(window);
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (found.contains(w) || isSnack(w) || !onScreen(w, window))
            continue;
        if (!qobject_cast<QAbstractButton*>(w) && !isInput(w))
            continue;
        bool part = false;
        for (QWidget* p = w->parentWidget(); p && p != window && !part; p = p->parentWidget())
            part = isInput(p) && !qobject_cast<QAbstractItemView*>(p);
        if (!part)
            found << w;
    }
    return found;
}

// The strips made to scroll sideways: the settings' chip row, the dashboard's period strip and its ranking chart.
bool isSidewaysStrip(const QWidget* area)
{
    for (const QWidget* w = area; w; w = w->parentWidget()) {
        const QString name = w->objectName();
        if (name == QLatin1String("settingsChipRow") || name == QLatin1String("periodStrip")
            || name == QLatin1String("salesRankingChart"))
            return true;
    }
    return false;
}

// Floating over the list they scroll, as drawn: the side navigation's scroll arrows.
bool isDrawnOver(const QWidget* w)
{
    return w->objectName() == QLatin1String("navScrollUp") || w->objectName() == QLatin1String("navScrollDown");
}

// Every other area on screen that scrolls sideways: the page row of the main frame, a table, a card list.
QStringList sidewaysFaults(QWidget* window)
{
    QStringList faults;
    for (QAbstractScrollArea* area : window->findChildren<QAbstractScrollArea*>()) {
        if (!area->isVisibleTo(window) || area->visibleRegion().isEmpty() || isSidewaysStrip(area))
            continue;
        if (const int extra = area->horizontalScrollBar()->maximum(); extra > 0)
            faults << QStringLiteral("%1 scrolls sideways by %2 px")
                          .arg(area->objectName().isEmpty() ? QString::fromLatin1(area->metaObject()->className())
                                                            : area->objectName())
                          .arg(extra);
    }
    return faults;
}

// The first holder that cuts the control off, or null. Inside a list that scrolls up and down, a row scrolled
// part-way out is not cut off; one that reaches past the list's side is (but not in a strip made to scroll so).
QWidget* clippingHolder(QWidget* w, QWidget* window)
{
    QRect mine = onWindow(w, window);
    for (QWidget* holder = w->parentWidget(); holder; holder = holder->parentWidget()) {
        const QRect room = onWindow(holder, window);
        if (!room.adjusted(-1, -1, 1, 1).contains(mine)) {
            const auto* area
                = holder->parentWidget() ? qobject_cast<QAbstractScrollArea*>(holder->parentWidget()) : nullptr;
            const bool scrolls = area && area->viewport() == holder;
            const bool cutAtSide = mine.left() < room.left() - 1 || mine.right() > room.right() + 1;
            if (!scrolls || (cutAtSide && !isSidewaysStrip(area)))
                return holder;
            mine = mine.intersected(room);
        }
        if (holder == window)
            break;
    }
    return nullptr;
}

QString describe(QWidget* w)
{
    return QStringLiteral("%1 \"%2\" (%3x%4)")
        .arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName(),
             textOf(w).left(40))
        .arg(w->width())
        .arg(w->height());
}

// Why the widget's text does not fit, or empty when it does. One pixel of rounding is allowed.
QString clipping(QWidget* w)
{
    w->ensurePolished();
    if (auto* label = qobject_cast<QLabel*>(w)) {
        // A label made to end its text with an ellipsis when the room is short is never clipped.
        if (label->property("elides").toBool())
            return {};
        const QFontMetrics fm(label->font());
        const int m = label->margin();
        const QRect room = label->contentsRect().adjusted(m, m, -m, -m);
        if (label->wordWrap()) {
            // A wrapped text fits when its longest word does and the wrapped lines have the height they need.
            for (const QString& word :
                 label->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                if (fm.horizontalAdvance(word) > room.width() + 1)
                    return QStringLiteral("the word \"%1\" is wider than the label").arg(word);
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height() + 1)
                return QStringLiteral("needs %1 px of height when wrapped").arg(needed);
            return {};
        }
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        int widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, fm.horizontalAdvance(line));
        if (widest > room.width() + 1)
            return QStringLiteral("needs %1 px of width").arg(widest);
        const int high = fm.lineSpacing() * int(lines.size()) - fm.leading();
        if (high > room.height() + 1)
            return QStringLiteral("needs %1 px of height").arg(high);
        return {};
    }
    const QSize hint = w->sizeHint();
    if (hint.width() > w->width() + 1)
        return QStringLiteral("needs %1 px of width").arg(hint.width());
    if (hint.height() > w->height() + 1)
        return QStringLiteral("needs %1 px of height").arg(hint.height());
    return {};
}

} // namespace

// Every fault of the layout rules on the window as it stands.
QStringList layoutFaults(QWidget* window)
{
    QStringList faults = sidewaysFaults(window);
    for (QWidget* w : textWidgets(window)) {
        const QString why = clipping(w);
        if (!why.isEmpty())
            faults << describe(w) + QStringLiteral(" is clipped: ") + why;
    }
    const QList<QWidget*> shown = controls(window);
    for (QWidget* w : shown) {
        if (QWidget* holder = clippingHolder(w, window))
            faults << describe(w) + QStringLiteral(" is cut off by ") + describe(holder);
    }
    for (int i = 0; i < shown.size(); ++i) {
        for (int j = i + 1; j < shown.size(); ++j) {
            QWidget* a = shown[i];
            QWidget* b = shown[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a) || isDrawnOver(a) || isDrawnOver(b))
                continue;
            const QRect common = shownPart(a, window).intersected(shownPart(b, window));
            if (common.width() > 1 && common.height() > 1)
                faults << describe(a) + QStringLiteral(" overlaps ") + describe(b);
        }
    }
    return faults;
}

// The screens that show the names of the shop's items, suppliers, staff, accounts, payment methods and employees.
const QStringList kLongNameScreens {
    QStringLiteral("settings-print-barcode"),
    QStringLiteral("settings-accounts-management"),
    QStringLiteral("settings-payment-method"),
    QStringLiteral("page-lowstock"),
    QStringLiteral("page-shortExpiry"),
    QStringLiteral("page-expiredEntry"),
    QStringLiteral("page-company"),
};

class TstFirstScreensLayout : public QObject
{
    Q_OBJECT
    TestEnv m_env;
    std::unique_ptr<ScreenGallery> m_gallery;
    std::unique_ptr<ScreenGallery> m_longNames;

private slots:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        m_gallery = std::make_unique<ScreenGallery>(m_env.path());
        QVERIFY2(m_gallery->isReady(), qPrintable(m_gallery->error()));
    }
    void cleanupTestCase()
    {
        m_gallery.reset();
        m_longNames.reset();
    }

    void textFitsAndNothingOverlaps_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QSize>("size");
        for (const QSize size : { QSize(1000, 800), QSize(420, 800) })
            for (const QString& name : ScreenGallery::shotNames() + ScreenGallery::pageShotNames())
                QTest::addRow("%s %dx%d", qPrintable(name), size.width(), size.height()) << name << size;
    }

    void textFitsAndNothingOverlaps()
    {
        QFETCH(QString, screen);
        QFETCH(QSize, size);
        QWidget* window = m_gallery->show(screen, size);
        QVERIFY(window);
        QCOMPARE(window->size(), size);
        const QList<QWidget*> texts = textWidgets(window);
        QVERIFY2(!texts.isEmpty(), "nothing on screen");

        const QStringList faults = layoutFaults(window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    }

    void longNamesStayInside_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QSize>("size");
        for (const QSize size : { QSize(1000, 800), QSize(420, 800) })
            for (const QString& name : kLongNameScreens)
                QTest::addRow("%s %dx%d", qPrintable(name), size.width(), size.height()) << name << size;
        // The employees' tiles, header and details beside the list.
        QTest::addRow("page-employees 1000x800") << QStringLiteral("page-employees") << QSize(1000, 800);
    }

    void longNamesStayInside()
    {
        QFETCH(QString, screen);
        QFETCH(QSize, size);
        if (!m_longNames) {
            m_gallery.reset(); // one demo shop at a time
            const QString folder = m_env.path() + QStringLiteral("/long");
            QDir().mkpath(folder);
            m_longNames = std::make_unique<ScreenGallery>(folder, true);
        }
        QVERIFY2(m_longNames->isReady(), qPrintable(m_longNames->error()));
        QWidget* window = m_longNames->show(screen, size);
        QVERIFY(window);
        QCOMPARE(window->size(), size);
        const QStringList faults = layoutFaults(window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstFirstScreensLayout)
#include "tst_first_screens_layout.moc"
