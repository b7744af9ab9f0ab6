// The first screens a new shop sees and every page of the side navigation, at the default window size and at the
// smallest: nothing is wider than the window (no sideways scrolling), every label and button that is on screen
// shows its whole text (it fits, or it wraps into the room it has), no control is cut off by what holds it, and no
// two of them overlap. Then the pages whose narrow look depends on more than a first view: the dashboard's period
// strip as it is moved, lists long enough to scroll, the add-product page's hits, and the invoice dialog. The same
// holds for the screens that show the shop's names when those names are 300 characters long, in words and unbroken,
// and for the dialogs that take money, which stand inside the window besides.

#include "screen_gallery.h"
#include "test_env.h"

#include "core/app_paths.h"
#include "local_backend/demo_shop_seeder.h"
#include "ui/app_theme.h"
#include "ui/common/dialog_frame.h"
#include "ui/common/wrap_label.h"
#include "views/items/add_items_view.h"
#include "views/purchases/invoice_list_view.h"
#include "views/widgets/sale_dialog_panel.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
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
            // A dialog's edge is a line along its border, drawn over what the dialog holds.
            if (auto* dialog = qobject_cast<QDialog*>(parent); dialog && sibling == DialogFrame::edgeOf(dialog))
                continue;
            if (onWindow(sibling, window).contains(mine))
                return true;
        }
    }
    return false;
}

bool onScreen(QWidget* w, QWidget* window)
{
    // A dialog opened over the window is looked at on its own.
    return w->window() == window && w->isVisibleTo(window) && w->width() > 0 && w->height() > 0
        && !w->visibleRegion().isEmpty() && !covered(w, window);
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
    if (auto* wrapped = qobject_cast<WrapLabel*>(w)) {
        // It wraps or ends in an ellipsis on purpose, but it needs the height of the lines it shows.
        const int needed = wrapped->heightForWidth(wrapped->width());
        if (needed > wrapped->height() + 1)
            return QStringLiteral("needs %1 px of height for its lines").arg(needed);
        return {};
    }
    // A label or button made to end its text with an ellipsis when the room is short is never clipped.
    if (w->property("elides").toBool())
        return {};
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

void bothSizes()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1000x800") << QSize(1000, 800);
    QTest::newRow("420x800") << QSize(420, 800);
}

QRect within(QWidget* w, QWidget* holder)
{
    return QRect(w->mapTo(holder, QPoint(0, 0)), w->size());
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

    /// The plain demo shop, brought back after the long names' shop took its place.
    ScreenGallery& gallery()
    {
        if (!m_gallery) {
            m_longNames.reset();
            m_gallery = std::make_unique<ScreenGallery>(m_env.path());
        }
        return *m_gallery;
    }

    /// The demo shop with its 300-character names, in place of the plain one.
    ScreenGallery& longNames()
    {
        if (!m_longNames) {
            m_gallery.reset(); // one demo shop at a time: gallery() brings the plain one back
            const QString folder = m_env.path() + QStringLiteral("/long");
            QDir().mkpath(folder);
            m_longNames = std::make_unique<ScreenGallery>(folder, true);
        }
        if (!m_longNames->isReady())
            qWarning("the long names' demo shop did not start: %s", qPrintable(m_longNames->error()));
        return *m_longNames;
    }

private slots:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        // The bundled medicine catalogue, which the add-product page searches beside the shared one.
        AppPaths::setDataDir(QCoreApplication::applicationDirPath() + QStringLiteral("/data"));
        m_gallery = std::make_unique<ScreenGallery>(m_env.path());
        QVERIFY2(gallery().isReady(), qPrintable(gallery().error()));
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
        QWidget* window = gallery().show(screen, size);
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
        for (const QSize size : { QSize(1000, 800), QSize(420, 800) })
            QTest::addRow("page-employees %dx%d", size.width(), size.height())
                << QStringLiteral("page-employees") << size;
        // The dialogs that take money, open over their pages on the long-named items, employees and methods.
        for (const QSize size : { QSize(1000, 800), QSize(420, 800) })
            for (const QString& name : ScreenGallery::dialogShotNames())
                QTest::addRow("%s %dx%d", qPrintable(name), size.width(), size.height()) << name << size;
    }

    void longNamesStayInside()
    {
        QFETCH(QString, screen);
        QFETCH(QSize, size);
        QVERIFY2(longNames().isReady(), qPrintable(longNames().error()));
        QWidget* window = longNames().show(screen, size);
        QVERIFY(window);
        QCOMPARE(window->size(), size);
        QStringList faults;
        if (screen == QLatin1String("dialog-sale")) {
            // A panel laid over the memo, which it covers: what it shows, and that it stands inside the window.
            auto* panel = window->findChild<SaleDialogPanel*>();
            QVERIFY2(panel && panel->isVisible(), "the sale dialog did not open");
            if (!window->rect().contains(QRect(panel->mapTo(window, QPoint(0, 0)), panel->size())))
                faults << QStringLiteral("the sale dialog reaches out of the window");
            faults << layoutFaults(panel);
        } else {
            faults << layoutFaults(window);
        }
        if (screen.startsWith(QLatin1String("dialog-")) && screen != QLatin1String("dialog-sale")) {
            QDialog* dialog = m_longNames->dialog();
            QVERIFY2(dialog, "the dialog did not open");
            // Inside the window, also where no window manager holds it to the screen.
            const QRect windowArea(window->mapToGlobal(QPoint(0, 0)), window->size());
            if (!windowArea.contains(dialog->frameGeometry()))
                faults << QStringLiteral("the dialog stands at %1,%2 %3x%4 over a window at %5,%6 %7x%8")
                              .arg(dialog->x())
                              .arg(dialog->y())
                              .arg(dialog->width())
                              .arg(dialog->height())
                              .arg(windowArea.x())
                              .arg(windowArea.y())
                              .arg(windowArea.width())
                              .arg(windowArea.height());
            faults << layoutFaults(dialog);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    }

    /// The pages that list what was sold, with the long-named items sold, returned and written off: Sales Records,
    /// Sales Return with such a memo open, a Return Qty typed and the refund on a long-named method, All Saved
    /// Memo's preview of it, and the counter's memo paid by a long-named method. Nothing scrolls sideways, each name
    /// takes at most two lines, and the method's name ends in an ellipsis with the whole name as the tooltip.
    void soldLongNamesStayInside_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QSize>("size");
        for (const QSize size : { QSize(1000, 800), QSize(420, 800) })
            for (const QString& name :
                 QStringList { QStringLiteral("page-todayItemSales") } + ScreenGallery::soldShotNames())
                QTest::addRow("%s %dx%d", qPrintable(name), size.width(), size.height()) << name << size;
    }

    void soldLongNamesStayInside()
    {
        QFETCH(QString, screen);
        QFETCH(QSize, size);
        QVERIFY2(longNames().isReady(), qPrintable(longNames().error()));
        QWidget* window = longNames().show(screen, size);
        QVERIFY(window);
        QCOMPARE(window->size(), size);
        QStringList faults = layoutFaults(window);
        const QString method = localbackend::DemoShopSeeder::longNames(false).at(4);
        const char* button = screen == QLatin1String("page-home-paid-long") ? "methodRow"
            : screen == QLatin1String("page-sellReturn-long-memo")          ? "refundMethodButton"
                                                                            : nullptr;
        if (button) {
            auto* shown = window->findChild<QAbstractButton*>(QLatin1String(button));
            QVERIFY2(shown && shown->isVisibleTo(window), button);
            QVERIFY2(shown->text().endsWith(QChar(0x2026)), qPrintable(shown->text()));
            QVERIFY2(shown->toolTip().endsWith(method), qPrintable(shown->toolTip()));
        }
        if (screen.endsWith(QLatin1String("-long-memo"))) {
            // Each long name on the memo takes at most two lines.
            const QList<WrapLabel*> names = window->findChildren<WrapLabel*>(
                screen == QLatin1String("page-sellReturn-long-memo") ? QStringLiteral("returnLineName")
                                                                     : QStringLiteral("previewItemName"));
            QVERIFY(names.size() >= 2);
            for (WrapLabel* name : names) {
                QVERIFY(name->shownLines(name->width()).size() <= 2);
                QVERIFY(name->isCut());
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    }

    /// Dashboard Summary: a period column fits the strip between "Previous" and "Next", and each press moves the
    /// strip one column, so the column it stops at shows whole with every figure in it.
    void dashboardColumnsFitTheStrip_data() { bothSizes(); }
    void dashboardColumnsFitTheStrip()
    {
        QFETCH(QSize, size);
        QWidget* window = gallery().show(QStringLiteral("page-dashboard2"), size);
        auto* strip = window->findChild<QAbstractScrollArea*>(QStringLiteral("periodStrip"));
        QVERIFY(strip && strip->isVisible());
        QWidget* viewport = strip->viewport();
        QList<QWidget*> columns;
        for (const char* period : { "today", "month", "year", "total" }) {
            columns << window->findChild<QWidget*>(QStringLiteral("periodColumn_") + QLatin1String(period));
            QVERIFY(columns.last());
        }
        QVERIFY2(columns.first()->width() <= viewport->width(),
                 qPrintable(QStringLiteral("a %1 px column in a %2 px strip")
                                .arg(columns.first()->width())
                                .arg(viewport->width())));
        QScrollBar* bar = strip->horizontalScrollBar();
        QCOMPARE(bar->value(), 0);
        const int step = columns.at(1)->x() - columns.at(0)->x();
        auto* next = window->findChild<QAbstractButton*>(QStringLiteral("stripNextButton"));
        auto* previous = window->findChild<QAbstractButton*>(QStringLiteral("stripPreviousButton"));
        QVERIFY(next && previous);
        const auto wholeInView = [&](int column) {
            const QRect shown = within(columns.at(column), viewport);
            if (!viewport->rect().contains(shown))
                return QStringLiteral("column %1 at %2..%3 in a strip 0..%4")
                    .arg(column)
                    .arg(shown.left())
                    .arg(shown.right())
                    .arg(viewport->width() - 1);
            for (QLabel* label : columns.at(column)->findChildren<QLabel*>()) {
                if (!label->isVisibleTo(window) || label->text().isEmpty())
                    continue;
                if (const QString why = clipping(label); !why.isEmpty())
                    return describe(label) + QStringLiteral(" is clipped: ") + why;
            }
            return QString();
        };
        QVERIFY2(wholeInView(0).isEmpty(), qPrintable(wholeInView(0)));
        for (int column = 1; column < columns.size(); ++column) {
            next->click();
            QTRY_COMPARE(bar->value(), std::min(column * step, bar->maximum()));
            QVERIFY2(wholeInView(column).isEmpty(), qPrintable(wholeInView(column)));
        }
        // Back one column, to where a column starts.
        const int end = bar->value();
        previous->click();
        QTRY_VERIFY(bar->value() < end && bar->value() >= end - step && bar->value() % step == 0);
        QVERIFY2(wholeInView(bar->value() / step).isEmpty(), qPrintable(wholeInView(bar->value() / step)));
    }

    /// Daily Records and Employees with lists long enough for a vertical scroll bar: nothing scrolls sideways, and
    /// no tile runs on under the scroll bar.
    void longListsKeepToTheirWidth_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QSize>("size");
        for (const QSize size : { QSize(1000, 800), QSize(420, 800) })
            for (const char* page : { "allDays", "employees" })
                QTest::addRow("%s %dx%d", page, size.width(), size.height()) << QString::fromLatin1(page) << size;
    }

    void longListsKeepToTheirWidth()
    {
        QFETCH(QString, page);
        QFETCH(QSize, size);
        addLongLists();
        QWidget* window = gallery().show(QStringLiteral("page-") + page, size);
        QStringList faults = sidewaysFaults(window);
        bool scrollsDown = false;
        for (QAbstractScrollArea* area : window->findChildren<QAbstractScrollArea*>()) {
            if (!area->isVisibleTo(window) || area->verticalScrollBar()->maximum() == 0)
                continue;
            scrollsDown = true;
            const int room = area->viewport()->width();
            if (auto* view = qobject_cast<QAbstractItemView*>(area)) {
                for (int row = 0; row < view->model()->rowCount(); ++row) {
                    const QRect tile = view->visualRect(view->model()->index(row, 0));
                    if (tile.right() >= room)
                        faults << QStringLiteral("%1: row %2 reaches %3 px, its room ends at %4 px")
                                      .arg(area->objectName())
                                      .arg(row)
                                      .arg(tile.right() + 1)
                                      .arg(room);
                }
            } else if (auto* scroll = qobject_cast<QScrollArea*>(area); scroll && scroll->widget()) {
                if (scroll->widget()->width() > room)
                    faults << QStringLiteral("%1: its content is %2 px wide in %3 px")
                                  .arg(area->objectName())
                                  .arg(scroll->widget()->width())
                                  .arg(room);
            }
        }
        QVERIFY2(scrollsDown, "the list is not long enough to scroll");
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    }

    /// Add Product: the catalogue hits are in sight at either size (beside the form, or below it on a narrow
    /// window), the note says where they are, and Ctrl+1 fills the form from the hit the user sees first.
    void addProductHitsStayInSight_data() { bothSizes(); }
    void addProductHitsStayInSight()
    {
        QFETCH(QSize, size);
        QWidget* window = gallery().show(QStringLiteral("page-addItems"), size);
        auto* view = window->findChild<AddItemsView*>();
        QVERIFY(view);
        auto* name = view->findChild<QLineEdit*>(QStringLiteral("addItemName"));
        QTest::keyClicks(name, QStringLiteral("na"));
        QTRY_VERIFY(!view->hits().isEmpty());
        QWidget* first = nullptr;
        QTRY_VERIFY((first = view->findChild<QWidget*>(QStringLiteral("addItemHit0"))) && onScreen(first, window));
        QTRY_COMPARE(shownPart(first, window), onWindow(first, window));
        QVERIFY(window->rect().contains(onWindow(first, window)));

        auto* form = view->findChild<QWidget*>(QStringLiteral("addItemFormScroll"));
        auto* hits = view->findChild<QWidget*>(QStringLiteral("addItemHitPanel"));
        const bool below = onWindow(hits, window).top() >= onWindow(form, window).bottom();
        const bool beside = onWindow(hits, window).left() >= onWindow(form, window).right();
        QVERIFY(below != beside);
        QCOMPARE(beside, size.width() >= 1000);
        const QString note = view->findChild<QLabel*>(QStringLiteral("addItemNote"))->text();
        QVERIFY2(note.contains(beside ? QStringLiteral("right side") : QStringLiteral("below")), qPrintable(note));
        QVERIFY2(!note.contains(beside ? QStringLiteral("below") : QStringLiteral("right side")), qPrintable(note));

        const AddItemHit picked = view->hits().first();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_1, Qt::ControlModifier);
        QTRY_COMPARE(view->selectedHit(), 0);
        QVERIFY(!view->nameInSearchMode());
        QCOMPARE(name->text(), picked.item.name);
    }

    /// Today's and All Invoices: the invoice dialog is 500 px of text where the window has room, and stays inside
    /// a narrow window.
    void invoiceDialogFitsTheWindow_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QSize>("size");
        for (const QSize size : { QSize(1000, 800), QSize(420, 800) })
            for (const char* page : { "todayInvoices", "allInvoices" })
                QTest::addRow("%s %dx%d", page, size.width(), size.height()) << QString::fromLatin1(page) << size;
    }

    void invoiceDialogFitsTheWindow()
    {
        QFETCH(QString, page);
        QFETCH(QSize, size);
        addTodaysInvoice();
        QWidget* window = gallery().show(QStringLiteral("page-") + page, size);
        auto* view = window->findChild<InvoiceListView*>();
        QVERIFY(view);
        QTRY_VERIFY(!view->rows().isEmpty());
        QDialog* dialog = view->showInvoiceDialog(0);
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const QRect windowArea(window->mapToGlobal(QPoint(0, 0)), window->size());
        QVERIFY2(windowArea.contains(dialog->frameGeometry()),
                 qPrintable(QStringLiteral("a %1 px dialog in a %2 px window")
                                .arg(dialog->frameGeometry().width())
                                .arg(window->width())));
        auto* text = dialog->findChild<QWidget*>(QStringLiteral("invoiceDialogText"));
        if (size.width() >= 1000)
            QCOMPARE(text->width(), InvoiceListView::kDialogTextWidth);
        for (QWidget* w : controls(dialog))
            if (QWidget* holder = clippingHolder(w, dialog))
                QFAIL(qPrintable(describe(w) + QStringLiteral(" is cut off by ") + describe(holder)));
        dialog->close();
    }

private:
    // More days and more staff than the demo shop has: the lists scroll.
    void addLongLists()
    {
        if (m_longLists)
            return;
        m_longLists = true;
        localbackend::LocalBackend& backend = gallery().backend();
        const QString uid = gallery().shop().uid;
        for (int day = 0; day < 40; ++day)
            backend.insertRow(QStringLiteral("daily_other_record"),
                              { { QStringLiteral("owner_uid"), uid },
                                { QStringLiteral("record_date"),
                                  QDate(2024, 1, 1).addDays(day).toString(QStringLiteral("yyyy-MM-dd")) },
                                { QStringLiteral("chart"), QStringLiteral("charta") } });
        for (int i = 0; i < 6; ++i)
            backend.insertRow(QStringLiteral("employee"),
                              { { QStringLiteral("uid"), uid },
                                { QStringLiteral("emp_id"), QStringLiteral("0179900010%1").arg(i) },
                                { QStringLiteral("emp_name"), QStringLiteral("Staff Member %1").arg(i) },
                                { QStringLiteral("mslp"), QStringLiteral("15000.0") },
                                { QStringLiteral("mbnp"), QStringLiteral("1500.0") },
                                { QStringLiteral("mdbc"), QStringLiteral("500.0") },
                                { QStringLiteral("details"), QJsonObject() } });
    }

    void addTodaysInvoice()
    {
        if (m_todaysInvoice)
            return;
        m_todaysInvoice = true;
        gallery().backend().insertRow(
            QStringLiteral("cli_invoice"),
            { { QStringLiteral("won_uid"), gallery().shop().uid },
              { QStringLiteral("inv_id"), QStringLiteral("INV-TODAY-1") },
              { QStringLiteral("cname"), QStringLiteral("Square Pharmaceuticals") },
              { QStringLiteral("date"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) },
              { QStringLiteral("item_name"),
                QStringLiteral("Purchase\n\nNapa 500 mg Tablet | Qty: 4 | Buy: 25.000\n\nInvoice Cost : 100") } });
    }

    bool m_longLists = false;
    bool m_todaysInvoice = false;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstFirstScreensLayout)
#include "tst_first_screens_layout.moc"
