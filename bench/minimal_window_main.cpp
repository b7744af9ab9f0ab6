// The start-up figures' baseline: a bare Qt window that grabs its first frame into the file CORVANTA_SCREENSHOT
// names and ends, as the program does when asked for a screenshot. With CORVANTA_STARTUP_TIMES naming a file
// instead, it writes "frame <nanoseconds on the steady clock>" there once its first frame is painted and ends, as
// the program writes the moment its counter is usable.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPaintEvent>
#include <QTimer>

#include <chrono>

namespace {

class Window : public QWidget
{
public:
    QString timesPath;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QWidget::paintEvent(event);
        if (timesPath.isEmpty() || m_painted)
            return;
        m_painted = true;
        // Queued: the painted frame reaches the screen before the event loop runs this.
        QTimer::singleShot(0, this, [this] {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
            QFile file(timesPath);
            if (file.open(QIODevice::WriteOnly | QIODevice::Text))
                file.write("frame " + QByteArray::number(qint64(ns)) + '\n');
            QCoreApplication::quit();
        });
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Window window;
    window.timesPath = qEnvironmentVariable("CORVANTA_STARTUP_TIMES");
    window.resize(1000, 800);
    auto* label = new QLabel(QStringLiteral("Corvanta Tavo"), &window);
    label->move(20, 20);
    window.show();
    if (window.timesPath.isEmpty()) {
        QTimer::singleShot(0, &window, [&window] {
            window.grab().save(qEnvironmentVariable("CORVANTA_SCREENSHOT"));
            QCoreApplication::quit();
        });
    }
    return app.exec();
}
