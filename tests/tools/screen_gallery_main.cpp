// Saves a picture of each of the first screens a new shop sees, at the default window size and at the smallest one,
// into the folder given as the first argument; names after it (a shot or "page-" and an `AppPage` value) shoot only
// those ("dialog-" names show a dialog that takes money open over its page; they are shot only when asked for).
// With --long-names before the folder, the demo shop carries 300-character names and the pictures end in "-long".
// Run it on a real display (scripts/screenshots.sh uses Xvfb).

#include "screen_gallery.h"
#include "test_env.h"

#include "ui/app_theme.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTextStream>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    AppTheme::apply(app);
    QTextStream out(stdout);
    QStringList args = app.arguments().mid(1);
    const bool longNames = !args.isEmpty() && args.first() == QLatin1String("--long-names");
    if (longNames)
        args.removeFirst();
    const QString folder = args.value(0, QStringLiteral("screenshots"));
    if (!QDir().mkpath(folder)) {
        out << "Cannot create " << folder << Qt::endl;
        return 1;
    }
    TestEnv env;
    ScreenGallery gallery(env.path(), longNames);
    if (!gallery.isReady()) {
        out << "The local backend did not start: " << gallery.error() << Qt::endl;
        return 1;
    }
    const QStringList asked = args.mid(1);
    int failures = 0;
    for (const QSize size : { QSize(1000, 800), QSize(420, 800) }) {
        for (const QString& name : asked.isEmpty() ? ScreenGallery::shotNames() : asked) {
            const QWidget* window = gallery.show(name, size);
            const QString path = QDir(folder).filePath(QStringLiteral("%1-%2x%3%4.png")
                                                           .arg(name)
                                                           .arg(size.width())
                                                           .arg(size.height())
                                                           .arg(longNames ? QStringLiteral("-long") : QString()));
            const bool saved = window && gallery.picture().save(path, "PNG");
            out << (saved ? "saved " : "FAILED ") << path << Qt::endl;
            failures += saved ? 0 : 1;
        }
    }
    return failures == 0 ? 0 : 1;
}
