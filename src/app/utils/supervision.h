#pragma once

#include "core_export.h"

#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <functional>

/// Supervision of the signed-in staff user, set up once at start-up: the session guard watches the
/// session and runs the access guard's check at each start and after staff-user changes; the access
/// guard moves the main frame and logs out through the session guard. While this object lives both
/// guards work together; its end leaves each on its own defaults.
class CORVANTA_CORE_EXPORT Supervision : public QObject
{
    Q_OBJECT
public:
    /// How the access guard moves the main frame.
    struct Frame
    {
        std::function<void()> gotoHome;
        std::function<void(const QString& status)> gotoAccountStatus;
    };

    explicit Supervision(Frame frame, QObject* parent = nullptr);
    ~Supervision() override;

    /// Starts session supervision bound to the frame's route (the main frame calls this after its
    /// first frame); completes after the first check and the access check.
    QCoro::Task<> start(QObject* frame);
};
