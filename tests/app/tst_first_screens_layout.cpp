// The first screens a new shop sees, at the default window size and at the smallest: every label and button that
// is on screen shows its whole text (it fits, or it wraps into the room it has), and no two of them overlap.

#include "screen_gallery.h"
#include "test_env.h"

#include "ui/app_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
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

QList<QWidget*> textWidgets(QWidget* window)
{
    QList<QWidget*> found;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if ((qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) && !textOf(w).trimmed().isEmpty()
            && onScreen(w, window))
            found << w;
    }
    return found;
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

class TstFirstScreensLayout : public QObject
{
    Q_OBJECT
    TestEnv m_env;
    std::unique_ptr<ScreenGallery> m_gallery;

private slots:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        m_gallery = std::make_unique<ScreenGallery>(m_env.path());
        QVERIFY2(m_gallery->isReady(), qPrintable(m_gallery->error()));
    }
    void cleanupTestCase() { m_gallery.reset(); }

    void textFitsAndNothingOverlaps_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QSize>("size");
        for (const QSize size : { QSize(1000, 800), QSize(420, 800) })
            for (const QString& name : ScreenGallery::shotNames())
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

        QStringList faults;
        for (QWidget* w : texts) {
            const QString why = clipping(w);
            if (!why.isEmpty())
                faults << describe(w) + QStringLiteral(" is clipped: ") + why;
        }
        for (int i = 0; i < texts.size(); ++i) {
            for (int j = i + 1; j < texts.size(); ++j) {
                QWidget* a = texts[i];
                QWidget* b = texts[j];
                if (a->isAncestorOf(b) || b->isAncestorOf(a))
                    continue;
                const QRect common = shownPart(a, window).intersected(shownPart(b, window));
                if (common.width() > 1 && common.height() > 1)
                    faults << describe(a) + QStringLiteral(" overlaps ") + describe(b);
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstFirstScreensLayout)
#include "tst_first_screens_layout.moc"
