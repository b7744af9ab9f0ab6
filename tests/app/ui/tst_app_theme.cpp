// A role named on a widget gives it the theme's look, before and after the widget is shown.
#include "ui/app_theme.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// The colour of the widget's pixel at `at`, as the user sees it.
QColor seen(QWidget* widget, const QPoint& at)
{
    // Grabs a one-pixel rectangle and reads its single pixel, so the colour includes everything
    // drawn there, including the ground.
    return widget->grab(QRect(at, QSize(1, 1))).toImage().pixelColor(0, 0);
}

// Within a step of rounding: an edge drawn on a rounded path may blend its last bit.
bool near(const QColor& a, const QColor& b)
{
    // The tolerance is 6 per channel: 0xc62828 against 0xc42a2a passes, and any channel off by 7
    // fails.
    return qAbs(a.red() - b.red()) <= 6 && qAbs(a.green() - b.green()) <= 6 && qAbs(a.blue() - b.blue()) <= 6;
}

// Maps a row's type name to a new widget that has no parent; any other name, "QFrame" included,
// gives a QFrame. The caller's layout takes ownership.
QWidget* make(const QString& type)
{
    if (type == QLatin1String("QLineEdit"))
        return new QLineEdit;
    if (type == QLatin1String("QPushButton"))
        return new QPushButton(QStringLiteral("Pay"));
    if (type == QLatin1String("QLabel"))
        return new QLabel;
    return new QFrame;
}

} // namespace

// Each test gets a fresh window from init() with a plain label and a line edit, and cleanup()
// deletes it along with every widget a test added to it.
class TstAppTheme : public QObject
{
    Q_OBJECT
    std::unique_ptr<QWidget> m_window;
    // Both point into m_window, so they dangle after cleanup() until the next init() sets them
    // again.
    QLabel* m_label = nullptr;
    QLineEdit* m_edit = nullptr;

private slots:
    // The theme is applied to the whole application once, before any test runs, and every test
    // relies on it.
    void initTestCase() { AppTheme::apply(*qApp); }

    void init()
    {
        m_window = std::make_unique<QWidget>();
        auto* v = new QVBoxLayout(m_window.get());
        m_label = new QLabel(QStringLiteral("Total"));
        m_edit = new QLineEdit;
        v->addWidget(m_label);
        v->addWidget(m_edit);
        m_window->resize(300, 200);
    }
    void cleanup() { m_window.reset(); }

    void roleGivesItsLook_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QColor>("colour"); // invalid: the page's own text colour
        QTest::addColumn<int>("pixelSize"); // -1: the page's own size
        QTest::addColumn<int>("weight");
        // A default-constructed QColor is invalid, and that marks the rows that keep the page's
        // text colour.
        const QColor page;
        const int normal = QFont::Normal;
        QTest::newRow("strong") << "strong" << page << -1 << int(QFont::Bold);
        QTest::newRow("semiStrong") << "semiStrong" << page << -1 << int(QFont::DemiBold);
        QTest::newRow("sectionTitle") << "sectionTitle" << page << 16 << int(QFont::Bold);
        QTest::newRow("pageHeading") << "pageHeading" << page << 18 << int(QFont::Bold);
        QTest::newRow("dialogHeading") << "dialogHeading" << page << 18 << int(QFont::DemiBold);
        QTest::newRow("secondaryText") << "secondaryText" << QColor(0x5f6b70) << -1 << normal;
        QTest::newRow("mutedText") << "mutedText" << AppTheme::mutedText() << -1 << normal;
        QTest::newRow("errorText") << "errorText" << QColor(0xc62828) << -1 << normal;
        QTest::newRow("strongErrorText") << "strongErrorText" << QColor(0xc62828) << -1 << int(QFont::Bold);
        QTest::newRow("gainText") << "gainText" << QColor(0x2e7d32) << -1 << normal;
        QTest::newRow("alertText") << "alertText" << QColor(0xff0000) << -1 << normal;
        QTest::newRow("fineText") << "fineText" << QColor(0x008000) << -1 << normal;
        QTest::newRow("heroTitle") << "heroTitle" << page << 24 << int(QFont::Bold);
        QTest::newRow("infoText") << "infoText" << QColor(0x1565c0) << -1 << normal;
        QTest::newRow("strongGainText") << "strongGainText" << QColor(0x2e7d32) << -1 << int(QFont::Bold);
        QTest::newRow("memoTotal") << "memoTotal" << page << 14 << int(QFont::Bold);
    }

    void roleGivesItsLook()
    {
        QFETCH(QString, role);
        QFETCH(QColor, colour);
        QFETCH(int, pixelSize);
        QFETCH(int, weight);
        // Here the page's own text colour is the theme's title text, and every colour check falls
        // back to it.
        const QColor pageText = AppTheme::titleText();
        // The label from init() has no role, so its point size is the baseline a role without a
        // size of its own must keep.
        const QFont pageFont = m_label->font();

        // Named before the widget is shown, and again on a shown widget that had no role; a page title's own
        // look gives way to its role.
        for (bool shownFirst : { false, true }) {
            for (const QString& name : { QString(), QStringLiteral("pageTitle") }) {
                // The pageTitle pass only runs for roles that name a pixel size, because otherwise
                // the title's 20 px would stay and the size check would not hold.
                if (!name.isEmpty() && pixelSize < 0)
                    continue; // a page title's size stays its own
                // A new label on each pass keeps one pass's role from reaching the next; they all
                // stay in the window until cleanup().
                auto* label = new QLabel(QStringLiteral("Total"), m_window.get());
                label->setObjectName(name);
                if (shownFirst) {
                    m_window->show();
                    label->show();
                    label->ensurePolished();
                    QCOMPARE(label->palette().color(QPalette::WindowText), pageText);
                    // An unnamed label has a point-sized font, so pixelSize() reports -1; a
                    // pageTitle already has 20 px before any role is named.
                    QCOMPARE(label->font().pixelSize(), name.isEmpty() ? -1 : 20);
                }
                // The temporary QByteArray lives until the end of this statement, which is long
                // enough for the call.
                AppTheme::setRole(label, role.toLatin1().constData());
                m_window->show();
                label->show();
                label->ensurePolished();
                QCOMPARE(label->palette().color(QPalette::WindowText), colour.isValid() ? colour : pageText);
                QCOMPARE(label->font().weight(), weight);
                // Roles with a pixel size are checked in pixels; the rest must keep the page
                // font's point size exactly.
                if (pixelSize > 0)
                    QCOMPARE(label->font().pixelSize(), pixelSize);
                else
                    QCOMPARE(label->font().pointSizeF(), pageFont.pointSizeF());
                // Taking the role away gives the page's look back.
                AppTheme::setRole(label, nullptr);
                QCOMPARE(label->palette().color(QPalette::WindowText), pageText);
                // The weight after clearing the role tells the two looks apart: Normal for a plain
                // label, DemiBold for a page title.
                QCOMPARE(label->font().weight(), name.isEmpty() ? int(QFont::Normal) : int(QFont::DemiBold));
            }
        }
    }

    /// A ground a page names is the one drawn, away from its edge and text.
    void surfaceRoleDrawsItsGround_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QColor>("ground");
        QTest::newRow("surface") << "surface" << QColor(Qt::white);
        QTest::newRow("ground") << "ground" << AppTheme::pageBackground();
        QTest::newRow("tintGround") << "tintGround" << QColor(0xdff5ef);
        QTest::newRow("tintPanel") << "tintPanel" << QColor(0xe6f7f4);
        QTest::newRow("insetBox") << "insetBox" << QColor(0xf4f7f8);
        QTest::newRow("selectedRow") << "selectedRow" << QColor(0xe3f2fd);
        QTest::newRow("selectedCard") << "selectedCard" << QColor(0xe0f2ef);
        QTest::newRow("noteBox") << "noteBox" << QColor(0xfff4e0);
        QTest::newRow("headStrip") << "headStrip" << QColor(0xeceff1);
        QTest::newRow("snack") << "snack" << QColor(0x323232);
        QTest::newRow("errorSnack") << "errorSnack" << AppTheme::errorText();
        QTest::newRow("successSnack") << "successSnack" << AppTheme::gainText();
    }

    void surfaceRoleDrawsItsGround()
    {
        QFETCH(QString, role);
        QFETCH(QColor, ground);
        auto* box = new QLabel(m_window.get());
        // A fixed 120 by 40 box puts the sampled middle point at (60, 20), well away from the edge
        // and the text.
        box->setFixedSize(120, 40);
        // A loud ground of its own first, so the role's ground is seen to replace it.
        box->setAutoFillBackground(true);
        QPalette loud = box->palette();
        loud.setColor(QPalette::Window, Qt::magenta);
        box->setPalette(loud);
        m_window->layout()->addWidget(box);
        m_window->show();
        // A grab made before the window is exposed can return pixels that were never painted.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        const QPoint middle(60, 20);
        // This precondition guards the test: had the ground already matched, the later check would
        // prove nothing.
        QVERIFY(!near(seen(box, middle), ground));
        AppTheme::setRole(box, role.toLatin1().constData());
        // The repaint after setRole may need event-loop turns, so the check retries, and on
        // failure it prints the colour it saw.
        QTRY_VERIFY2(near(seen(box, middle), ground), qPrintable(seen(box, middle).name()));
    }

    /// A look that follows a state: the page sets the state's property and names the role again; the edge the
    /// user sees changes, and changes back.
    void stateEdgeFollowsItsProperty_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("off");
        QTest::addColumn<QVariant>("on");
        QTest::addColumn<QColor>("offEdge");
        QTest::addColumn<QColor>("onEdge");
        const QColor red = AppTheme::errorText();
        const QColor green = AppTheme::gainText();
        QTest::newRow("item on the memo")
            << "QFrame"
            << "itemCard"
            << "onMemo" << QVariant(false) << QVariant(true) << QColor(0xdddddd) << QColor(Qt::red);
        QTest::newRow("split payment not matching")
            << "QPushButton"
            << "pickerButton"
            << "marked" << QVariant(false) << QVariant(true) << QColor(0xbdbdbd) << red;
        QTest::newRow("refund out of range")
            << "QLineEdit"
            << "amountInput"
            << "outOfRange" << QVariant(false) << QVariant(true) << QColor(0x9e9e9e) << red;
        QTest::newRow("method total short") << "QFrame"
                                            << "totalBox"
                                            << "short" << QVariant(false) << QVariant(true) << green << red;
        QTest::newRow("customer found") << "QLineEdit"
                                        << "memoInput"
                                        << "lookup" << QVariant("none") << QVariant("found") << QColor(Qt::black)
                                        << green;
        QTest::newRow("no such customer")
            << "QLineEdit"
            << "memoInput"
            << "lookup" << QVariant("none") << QVariant("missing") << QColor(Qt::black) << red;
        QTest::newRow("scanner connected") << "QFrame"
                                           << "statusBadge"
                                           << "tone" << QVariant("stopped") << QVariant("connected")
                                           << AppTheme::statusStopped() << AppTheme::statusConnected();
    }

    void stateEdgeFollowsItsProperty()
    {
        QFETCH(QString, type);
        QFETCH(QString, role);
        QFETCH(QString, property);
        QFETCH(QVariant, off);
        QFETCH(QVariant, on);
        QFETCH(QColor, offEdge);
        QFETCH(QColor, onEdge);
        // The widget gets its fixed size and joins the layout below, which reparents it into the
        // window.
        QWidget* widget = make(type);
        widget->setFixedSize(120, 40);
        m_window->layout()->addWidget(widget);
        const QByteArray name = role.toLatin1();
        // The property is set before the role, so the very first styling already reads the off
        // state.
        widget->setProperty(property.toLatin1().constData(), off);
        AppTheme::setRole(widget, name.constData());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // x = 0 on the middle row samples the left edge, where only the frame is drawn.
        const QPoint edge(0, 20);
        QTRY_VERIFY2(near(seen(widget, edge), offEdge), qPrintable(seen(widget, edge).name()));
        // Going on and then off again shows the edge both changes and changes back; the old colour
        // does not stay.
        for (const QVariant& state : { on, off }) {
            widget->setProperty(property.toLatin1().constData(), state);
            AppTheme::setRole(widget, name.constData());
            // A row's off edge is expected whenever the state is not the on value.
            const QColor expected = state == on ? onEdge : offEdge;
            QTRY_VERIFY2(near(seen(widget, edge), expected), qPrintable(seen(widget, edge).name()));
        }
    }

    /// A colour that comes with a record (a category's, a section's) is the widget's palette; a role that names
    /// no colour keeps it, shown or not.
    void roleKeepsAColourFromThePalette()
    {
        auto* value = new QLabel(QStringLiteral("1,200"), m_window.get());
        m_window->layout()->addWidget(value);
        QPalette palette = value->palette();
        // This colour stands in for one that comes with a record, and no row of the theme names
        // it.
        palette.setColor(QPalette::WindowText, QColor(0x7b1fa2));
        value->setPalette(palette);
        AppTheme::setRole(value, AppTheme::Role::semiStrong);
        m_window->show();
        value->ensurePolished();
        // The weight proves semiStrong took effect while the palette colour survived polishing.
        QCOMPARE(value->palette().color(QPalette::WindowText), QColor(0x7b1fa2));
        QCOMPARE(value->font().weight(), int(QFont::DemiBold));
        // The role is switched on a widget that is already shown, and no ensurePolished() is
        // needed before the next checks.
        AppTheme::setRole(value, AppTheme::Role::strong);
        QCOMPARE(value->palette().color(QPalette::WindowText), QColor(0x7b1fa2));
        QCOMPARE(value->font().weight(), int(QFont::Bold));
    }

    void dividerLineIsDrawnInItsGrey()
    {
        auto* line = new QFrame(m_window.get());
        line->setFrameShape(QFrame::HLine);
        m_window->layout()->addWidget(line);
        AppTheme::setRole(line, AppTheme::Role::divider);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // This is an exact compare with no tolerance: the middle of a horizontal line is solid
        // divider grey.
        QCOMPARE(seen(line, QPoint(line->width() / 2, line->height() / 2)), QColor(0xcfd8dc));
    }

    /// A refused input and a mismatched split show a red frame the user sees; clearing the mark takes it away.
    void inputMarksDrawARedFrame_data()
    {
        // A mark of 0 selects setFieldError and 1 selects setSplitMismatch; thickness is the
        // frame's width in pixels.
        QTest::addColumn<int>("mark");
        QTest::addColumn<int>("thickness");
        QTest::newRow("field error") << 0 << 1;
        QTest::newRow("split mismatch") << 1 << 2;
    }

    void inputMarksDrawARedFrame()
    {
        QFETCH(int, mark);
        QFETCH(int, thickness);
        const auto setMark = [&](bool on) {
            if (mark == 0)
                AppTheme::setFieldError(m_edit, on);
            else
                AppTheme::setSplitMismatch(m_edit, on);
        };
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The left edge at half height sits clear of the rounded corners.
        const QPoint edge(0, m_edit->height() / 2);
        const QColor red(0xd32f2f);
        // The edge must not already be red, or turning the mark on would prove nothing.
        QVERIFY(seen(m_edit, edge) != red);
        setMark(true);
        QTRY_COMPARE(seen(m_edit, edge), red);
        // For thickness 2, x = 0 and x = 1 must be red and x = 2 must not, so the frame is neither
        // thinner nor thicker.
        QCOMPARE(seen(m_edit, edge + QPoint(thickness - 1, 0)), red);
        QVERIFY(seen(m_edit, edge + QPoint(thickness, 0)) != red);
        setMark(false);
        QTRY_VERIFY(seen(m_edit, edge) != red);
    }

    /// The button that has the focus wears a dark ring along its edge, whatever its look, also when it took the
    /// focus from a click; a dialog's default button without the focus wears none, so the two never look alike.
    void theFocusedButtonWearsARing_data()
    {
        QTest::addColumn<QString>("look");
        QTest::newRow("dialog button beside the default") << "dialog";
        QTest::newRow("memo button") << "smallButton";
        QTest::newRow("flat arrow") << "flat";
    }
    void theFocusedButtonWearsARing()
    {
        QFETCH(QString, look);
        const bool inDialog = look == QLatin1String("dialog");
        // The dialog row needs a real QDialog, because default-button behaviour only applies
        // inside one.
        std::unique_ptr<QWidget> window(inDialog ? new QDialog : new QWidget);
        auto* layout = new QHBoxLayout(window.get());
        auto* other = new QPushButton(QStringLiteral("Print"));
        auto* button = new QPushButton(QStringLiteral("Print"));
        layout->addWidget(other);
        layout->addWidget(button);
        if (inDialog) {
            // Only other is the default; with autoDefault off, button cannot become one when it
            // takes the focus.
            other->setDefault(true);
            button->setAutoDefault(false);
        } else if (look == QLatin1String("smallButton")) {
            for (QPushButton* b : { other, button }) {
                b->setFixedHeight(28);
                // The tone property is set before the role is named, so the small button's style
                // already sees it.
                b->setProperty("tone", "gain");
                AppTheme::setRole(b, AppTheme::Role::smallButton);
            }
        } else {
            for (QPushButton* b : { other, button }) {
                b->setText(QStringLiteral("\u25B2"));
                b->setFlat(true);
                b->setFixedWidth(24);
            }
        }
        window->show();
        // Focus only goes to a widget in the active window, so the window is activated and the
        // test waits for it.
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // MouseFocusReason stands in for a click, the case where some styles draw no focus ring.
        other->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(other->hasFocus());
        QCOMPARE(ringPixels(button), 0);
        // Most of the way round: the corners are rounded.
        QVERIFY2(ringPixels(other) > other->width() + other->height(), qPrintable(QString::number(ringPixels(other))));
        button->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(button->hasFocus());
        // In the dialog row, other is now the default button without the focus, and it must show
        // no ring pixels at all.
        QCOMPARE(ringPixels(other), 0);
        // For a 100 by 30 button the bar is more than 130 pixels; a full one-pixel ring has about
        // 2 × (100 + 30) = 260 minus the corners, so most of it must be there.
        QVERIFY2(ringPixels(button) > button->width() + button->height(),
                 qPrintable(QString::number(ringPixels(button))));
    }

private:
    /// The pixels of the ring's colour in the outer three pixels of the button, where no text reaches.
    static int ringPixels(QPushButton* button)
    {
        // The grab covers the whole button at its own size, so the three-pixel band follows its
        // real edges.
        const QImage image = button->grab().toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const bool edge = x < 3 || y < 3 || x >= image.width() - 3 || y >= image.height() - 3;
                const QColor c = image.pixelColor(x, y);
                const QColor ring = AppTheme::titleText();
                // A pixel counts when its three channel differences from the title-text colour add
                // up to under 60, which allows for blending on the rounded edges.
                if (edge
                    && qAbs(c.red() - ring.red()) + qAbs(c.green() - ring.green()) + qAbs(c.blue() - ring.blue()) < 60)
                    ++n;
            }
        return n;
    }
};

// With QtWidgets linked, QTEST_MAIN creates the QApplication that the grabs and focus handling
// need.
QTEST_MAIN(TstAppTheme)
#include "tst_app_theme.moc"
