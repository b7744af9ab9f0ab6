// The start-up figures' baseline: a bare Qt window that grabs its first frame into the file CORVANTA_SCREENSHOT
// names and ends, as the program does when asked for a screenshot.
#include <QApplication>
#include <QLabel>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1000, 800);
    auto* label = new QLabel(QStringLiteral("Corvanta Tavo"), &window);
    label->move(20, 20);
    window.show();
    QTimer::singleShot(0, &window, [&window] {
        window.grab().save(qEnvironmentVariable("CORVANTA_SCREENSHOT"));
        QCoreApplication::quit();
    });
    return app.exec();
}
