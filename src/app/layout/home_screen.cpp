/*
 * Wraps the main frame as a route widget and starts the context's session supervision once the
 * frame reports its first drawn frame.
 */
#include "layout/home_screen.h"

#include "app_context.h"
#include "layout/app_shell.h"
#include "utils/supervision.h"

#include <QPointer>
#include <QVBoxLayout>

HomeScreen::HomeScreen(AppContext& context, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("homeScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_shell = new AppShell(context, this);
    layout->addWidget(m_shell);
    // Guarded so that a supervision object destroyed before the first frame is simply skipped.
    QPointer<Supervision> guard(context.supervision());
    connect(m_shell, &AppShell::firstFrameShown, this, [guard](QObject* frame) {
        if (guard)
            guard->start(frame);
    });
}
