/*
 * Fills the screen with the app shell and, when given a supervision, starts it with the frame
 * object the shell reports when its first frame is shown.
 */
#include "screens/home_screen.h"

#include "layout/app_shell.h"
#include "utils/supervision.h"

#include <QPointer>
#include <QVBoxLayout>

HomeScreen::HomeScreen(Supervision* supervision, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("homeScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_shell = new AppShell(this);
    layout->addWidget(m_shell);
    if (supervision) {
        // The guard makes the call a no-op when the supervision is deleted before the shell emits
        // its signal.
        QPointer<Supervision> guard(supervision);
        connect(m_shell, &AppShell::firstFrameShown, this, [guard](QObject* frame) {
            if (guard)
                guard->start(frame);
        });
    }
}
