// A scan at the counter measured from outside the program, as the cashier sees it: the program itself
// (corvanta-tavo) in a real window of an X display, signed in to the local backend's executable in a process of its
// own. A barcode is typed into the window through the X server's test extension (XTest), as a keyboard scanner types
// it, then Enter; the screen is watched by reading the window's pixels back from the X server (MIT-SHM) in a loop,
// and as soon as the SALE dialog is on screen its Enter is typed too, until the memo column has repainted with the
// sold line. Nothing inside the program is asked or changed: the figures include the X server's delivery of the keys,
// the program's whole handling and its paint reaching the screen, and up to a look and a pause (about a millisecond
// each, the look's printed) before it is seen. Figures, medians over the scans, in a shop of 100,000 items beside one
// of the demo's items and 100 more:
// - Enter to the SALE dialog on screen;
// - Enter to the memo's line painted (the dialog's Enter typed as soon as the dialog shows).
// Each scan sells an item not yet on the memo; the program's item cache starts empty, as on a new computer.
// Run it on a display: xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/bench_outside_scan
//
//   bench_outside_scan [--items N] [--scans N] [--spacing MS] [--shots DIR]
//   (--shots saves the screen before a scan, with the dialog and with the line, as PNG files)

#include "bench_support.h"

#include "local_backend/local_store.h"
#include "test_env.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QThread>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QString barcodeOf(int item)
{
    return bench::benchItem(item).value("barcode").toString();
}

/// One look at a window's pixels, 32 bits each.
using Frame = std::vector<quint32>;

/// The program's window on the X display: keys typed into it through XTest, its pixels read back through shared
/// memory.
class XWindow
{
public:
    ~XWindow()
    {
        unwatch();
        if (m_display)
            XCloseDisplay(m_display);
    }

    /// Connects to the display; a message and false when there is none or it lacks XTest or MIT-SHM.
    bool open()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display) {
            std::fprintf(stderr, "no X display: run under xvfb-run -a -s \"-screen 0 1280x1024x24\"\n");
            return false;
        }
        int a, b, c, d;
        if (!XTestQueryExtension(m_display, &a, &b, &c, &d) || !XShmQueryExtension(m_display)) {
            std::fprintf(stderr, "the X display lacks the XTest or MIT-SHM extension\n");
            return false;
        }
        return true;
    }

    /// Waits up to `ms` for a mapped top-level window of process `pid` (its _NET_WM_PID).
    bool find(qint64 pid, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            // The name exists once the program has named its window's process.
            const Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", True);
            Window root = DefaultRootWindow(m_display), parent = 0, *children = nullptr;
            unsigned count = 0;
            if (pidAtom != None && XQueryTree(m_display, root, &root, &parent, &children, &count)) {
                for (unsigned i = 0; i < count && !m_window; ++i) {
                    XWindowAttributes attributes;
                    if (!XGetWindowAttributes(m_display, children[i], &attributes) || attributes.map_state != IsViewable
                        || attributes.width < 300)
                        continue;
                    Atom type;
                    int format;
                    unsigned long items, after;
                    unsigned char* data = nullptr;
                    if (XGetWindowProperty(m_display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                           &items, &after, &data)
                            == Success
                        && data && items == 1 && *reinterpret_cast<unsigned long*>(data) == quint64(pid)) {
                        m_window = children[i];
                        m_width = attributes.width;
                        m_height = attributes.height;
                    }
                    if (data)
                        XFree(data);
                }
                if (children)
                    XFree(children);
            }
            if (m_window)
                return true;
            QThread::msleep(20);
        }
        std::fprintf(stderr, "the program's window did not appear\n");
        return false;
    }

    int width() const { return m_width; }
    int height() const { return m_height; }

    /// From here on look() reads only `area` of the window (the fewer pixels, the sooner each look); false when the
    /// display cannot share them.
    bool watch(const QRect& area)
    {
        unwatch();
        m_area = area;
        const int screen = DefaultScreen(m_display);
        m_image = XShmCreateImage(m_display, DefaultVisual(m_display, screen), DefaultDepth(m_display, screen), ZPixmap,
                                  nullptr, &m_shm, unsigned(area.width()), unsigned(area.height()));
        if (!m_image || m_image->bits_per_pixel != 32) {
            std::fprintf(stderr, "the display is not 32 bits a pixel: run Xvfb with -screen 0 1280x1024x24\n");
            dropImage();
            return false;
        }
        m_shm.shmid = shmget(IPC_PRIVATE, size_t(m_image->bytes_per_line) * size_t(area.height()), IPC_CREAT | 0600);
        if (m_shm.shmid < 0) {
            std::fprintf(stderr, "no shared memory for the window's pixels: %s\n", std::strerror(errno));
            dropImage();
            return false;
        }
        void* const address = shmat(m_shm.shmid, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            std::fprintf(stderr, "the shared memory for the window's pixels could not be attached: %s\n",
                         std::strerror(errno));
            shmctl(m_shm.shmid, IPC_RMID, nullptr);
            dropImage();
            return false;
        }
        m_shm.shmaddr = m_image->data = static_cast<char*>(address);
        m_shm.readOnly = False;
        XShmAttach(m_display, &m_shm);
        XSync(m_display, False);
        shmctl(m_shm.shmid, IPC_RMID, nullptr);
        return true;
    }
    const QRect& area() const { return m_area; }

    /// Gives the window the keyboard, as a click on it would (there is no window manager to do it).
    void focus()
    {
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        XSync(m_display, False);
    }

    void type(KeySym key)
    {
        const KeyCode code = XKeysymToKeycode(m_display, key);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        XFlush(m_display);
    }

    void typeText(const QString& digits)
    {
        for (const QChar c : digits)
            type(XK_0 + (c.unicode() - '0'));
    }

    /// The watched area's pixels as they are on screen now, row by row.
    Frame look()
    {
        XShmGetImage(m_display, m_window, m_image, m_area.x(), m_area.y(), AllPlanes);
        const int w = m_area.width();
        Frame frame(size_t(w) * size_t(m_area.height()));
        for (int y = 0; y < m_area.height(); ++y)
            std::memcpy(frame.data() + size_t(y) * size_t(w), m_image->data + qsizetype(y) * m_image->bytes_per_line,
                        size_t(w) * 4);
        return frame;
    }

    /// The whole window as it is on screen now, read the slow way.
    QImage picture() const
    {
        XImage* whole = XGetImage(m_display, m_window, 0, 0, unsigned(m_width), unsigned(m_height), AllPlanes, ZPixmap);
        QImage image(m_width, m_height, QImage::Format_RGB32);
        for (int y = 0; y < m_height; ++y)
            std::memcpy(image.scanLine(y), whole->data + qsizetype(y) * whole->bytes_per_line, size_t(m_width) * 4);
        XDestroyImage(whole);
        return image;
    }

private:
    /// Stops sharing the watched area's pixels with the X server, if they are shared.
    void unwatch()
    {
        if (!m_image)
            return;
        XShmDetach(m_display, &m_shm);
        dropImage();
        shmdt(m_shm.shmaddr);
    }

    /// Frees the image itself: a shared image's pixels are its segment, which XDestroyImage leaves alone.
    void dropImage()
    {
        if (m_image)
            XDestroyImage(m_image);
        m_image = nullptr;
    }

    Display* m_display = nullptr;
    Window m_window = 0;
    int m_width = 0;
    int m_height = 0;
    QRect m_area;
    XImage* m_image = nullptr;
    XShmSegmentInfo m_shm {};
};

/// Pixels of `rect` that differ between two looks.
qsizetype changed(const Frame& a, const Frame& b, int width, const QRect& rect, const QRect& leaveOut = {})
{
    qsizetype n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (!leaveOut.contains(x, y)
                && a[size_t(y) * size_t(width) + size_t(x)] != b[size_t(y) * size_t(width) + size_t(x)])
                ++n;
    return n;
}

/// Looks until the window has stayed the same (a caret's blink aside) for `quietMs`; the last look.
Frame settled(XWindow& window, int quietMs)
{
    const QRect all(0, 0, window.area().width(), window.area().height());
    Frame last = window.look();
    double since = nowMs();
    const double start = since;
    while (nowMs() - since < quietMs && nowMs() - start < 30000) {
        QThread::msleep(10);
        Frame next = window.look();
        if (changed(last, next, all.width(), all) > 100)
            since = nowMs();
        last = std::move(next);
    }
    return last;
}

struct ScanTimes
{
    double toDialog = 0;
    double toLine = 0;
};

class OutsideScan
{
public:
    OutsideScan(XWindow& window, int spacingMs, QString shots)
        : m_window(window)
        , m_spacingMs(spacingMs)
        , m_shots(std::move(shots))
    {
    }

    /// One scan watched step by step until each settles; false (with the reason) when no dialog or line showed.
    bool learn(const QString& barcode)
    {
        const int w = m_window.area().width();
        m_window.typeText(barcode);
        // Looked at at once: the search would select the item by itself after its pause.
        const Frame before = m_window.look();
        m_window.type(XK_Return);
        const Frame dialog = settled(m_window, 600);
        const QImage dialogShot = m_shots.isEmpty() ? QImage() : m_window.picture();
        m_window.type(XK_Return);
        const Frame line = settled(m_window, 600);
        m_column = QRect(QPoint(0, 0), m_window.area().size());
        QRect box;
        for (int y = m_column.top(); y <= m_column.bottom(); ++y)
            for (int x = m_column.left(); x <= m_column.right(); ++x) {
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                if (dialog[i] != before[i] && dialog[i] != line[i])
                    box |= QRect(x, y, 1, 1);
            }
        if (box.width() < 100 || box.height() < 50) {
            std::fprintf(stderr, "the SALE dialog did not show in the memo column after Enter\n");
            return false;
        }
        m_dialog = box;
        m_before = before;
        m_withDialog = dialog;
        if (changed(dialog, line, w, m_column, box) < 20) {
            std::fprintf(stderr, "the memo column did not repaint beside the dialog after the dialog's Enter\n");
            return false;
        }
        if (!m_shots.isEmpty()) {
            dialogShot.save(m_shots + "/outside-scan-dialog.png");
            m_window.picture().save(m_shots + "/outside-scan-line.png");
        }
        return true;
    }

    /// One scan timed from the Enter; nothing when a step did not show within 5 s.
    std::optional<ScanTimes> scan(const QString& barcode)
    {
        const int w = m_window.area().width();
        const QRect& dialog = m_dialog;
        QThread::msleep(ulong(m_spacingMs));
        m_window.typeText(barcode);
        // The dialog is on screen once its box looks more like the learned dialog than like what was there.
        const qsizetype unlike = changed(m_before, m_withDialog, w, dialog);
        ScanTimes out;
        m_window.type(XK_Return);
        const double enter = nowMs();
        Frame shown;
        for (;;) {
            Frame frame = m_window.look();
            if (changed(frame, m_withDialog, w, dialog) * 2 < unlike) {
                out.toDialog = nowMs() - enter;
                shown = std::move(frame);
                break;
            }
            if (nowMs() - enter > 5000)
                return std::nullopt;
            pause();
        }
        m_window.type(XK_Return);
        for (;;) {
            const Frame frame = m_window.look();
            if (changed(frame, shown, w, m_column, dialog) >= 20) {
                out.toLine = nowMs() - enter;
                break;
            }
            if (nowMs() - enter > 5000)
                return std::nullopt;
            pause();
        }
        return out;
    }

    /// Between two looks: the X server draws the program's paint and reads the screen back for us on one thread,
    /// so looks one after the other would hold back the very paint they wait for.
    static void pause() { QThread::usleep(1000); }

    /// Milliseconds one look at the watched area takes.
    double lookMs()
    {
        return bench::median(bench::timeRuns(50, [this] { m_window.look(); }));
    }

private:
    XWindow& m_window;
    int m_spacingMs;
    QString m_shots;
    /// The memo column (all that is watched) and the dialog's box in it, with the column's looks before the
    /// learned scan and with its dialog, to tell the dialog apart from what was there.
    QRect m_column;
    QRect m_dialog;
    Frame m_before;
    Frame m_withDialog;
};

struct ShopFigures
{
    QList<double> toDialog;
    QList<double> toLine;
    double lookMs = 0;
    qsizetype items = 0;
};

/// The program started against the shop in `dataDir` (`items` bench items beside the demo's), `scans` scans timed
/// after two learned ones.
bool measureShop(const QString& folder, int items, int scans, int spacingMs, const QString& shots, ShopFigures& out)
{
    // The demo shop and `items` bench items, each with a shop's stock; out.items gets the items the shop then holds.
    bench::ServerProcess server;
    const localbackend::DemoShop shop = bench::serveShop(
        server, folder + "/backend", [items, &out](localbackend::LocalStore& store, const QString& owner) {
            bench::seedBenchItems(store, owner, items);
            out.items = store.select("all_client_data", { { "owner_uid", owner } }).size();
        });
    if (shop.uid.isEmpty())
        return false;
    const QString home = folder + "/program-home";
    if (!bench::signInProgram(home, server, shop)) {
        std::fprintf(stderr, "the program could not be signed in to the shop\n");
        return false;
    }
    QProcess program;
    QProcessEnvironment env = bench::programEnvironment(home, server);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_LOGGING_RULES", "corvanta.*=false");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationDirPath() + "/corvanta-tavo", {});
    if (!program.waitForStarted(10000)) {
        std::fprintf(stderr, "the program did not start\n");
        return false;
    }
    const auto stop = [&program] {
        program.terminate();
        if (!program.waitForFinished(5000))
            program.kill();
    };
    XWindow window;
    if (!window.open() || !window.find(program.processId(), 30000)) {
        stop();
        return false;
    }
    // The memo column, the counter's rightmost part, is where the dialog opens over the memo and where the memo
    // repaints: only it is watched.
    if (!window.watch(QRect(std::max(0, window.width() - 330), 0, std::min(330, window.width()), window.height()))) {
        stop();
        return false;
    }
    // The counter opens after the sign-in gate's wait; it is ready once the window has settled.
    QThread::msleep(1500);
    settled(window, 1000);
    window.focus();
    OutsideScan watcher(window, spacingMs, shots);
    // Two scans first: the connection and the statements warm up as in a shop's first minute, and the second shows
    // where the dialog and the memo are drawn.
    if (!watcher.learn(barcodeOf(items - 1)) || !watcher.learn(barcodeOf(items - 2))) {
        stop();
        return false;
    }
    for (int s = 0; s < scans; ++s) {
        // An item not yet on the memo each time, spread over the shop.
        const int item = int((qint64(s) * 7919) % (items - 2));
        const auto times = watcher.scan(barcodeOf(item));
        if (!times) {
            std::fprintf(stderr, "scan %d (%s): the dialog or the line did not show within 5 s\n", s + 1,
                         qPrintable(barcodeOf(item)));
            stop();
            return false;
        }
        out.toDialog << times->toDialog;
        out.toLine << times->toLine;
    }
    out.lookMs = watcher.lookMs();
    stop();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    bench::Application app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption itemsOpt("items", "Items of the large shop beside the demo's.", "N", "100000");
    const QCommandLineOption scansOpt("scans", "Scans timed in each shop.", "N", "30");
    const QCommandLineOption spacingOpt("spacing", "Milliseconds between a line painted and the next scan.", "MS",
                                        "200");
    const QCommandLineOption shotsOpt("shots", "A folder for the pictures of the learned scan.", "DIR");
    parser.addOptions({ itemsOpt, scansOpt, spacingOpt, shotsOpt });
    parser.process(app);
    const int items = parser.value(itemsOpt).toInt();
    const int scans = parser.value(scansOpt).toInt();
    const int spacing = parser.value(spacingOpt).toInt();
    constexpr int kSmall = 100;
    // Two items are learned first and every timed scan sells another one not yet on the memo, in both shops.
    if (scans < 1 || scans + 2 > kSmall || items < scans + 2) {
        std::fprintf(stderr, "--scans must be 1 to %d and --items at least --scans + 2\n", kSmall - 2);
        return 2;
    }

    TestEnv env;
    ShopFigures small;
    ShopFigures large;
    if (!measureShop(env.path() + "/small", kSmall, scans, spacing, {}, small)
        || !measureShop(env.path() + "/large", items, scans, spacing, parser.value(shotsOpt), large))
        return 1;
    std::printf("scan at the counter measured from outside the program (keys typed through XTest into its window, the "
                "screen read back), %d scans %d ms apart, server in its own process; one look at the window takes "
                "%.1f ms\n",
                scans, spacing, large.lookMs);
    std::printf("  %-36s median %6.1f ms (worst %6.1f) | at %d items %6.1f ms\n",
                qPrintable(QStringLiteral("Enter to SALE dialog on screen at %1").arg(large.items)),
                bench::median(large.toDialog), bench::worst(large.toDialog), int(small.items),
                bench::median(small.toDialog));
    std::printf("  %-36s median %6.1f ms (worst %6.1f) | at %d items %6.1f ms\n",
                qPrintable(QStringLiteral("Enter to memo line on screen at %1").arg(large.items)),
                bench::median(large.toLine), bench::worst(large.toLine), int(small.items), bench::median(small.toLine));
    return 0;
}
