#pragma once

#include "core_export.h"

#include <QObject>
#include <QString>

/// Moves between the program's named routes ("/signup", "/login", "/home", "/no-internet"). Code
/// without widgets (guards, services) navigates through this; the application module provides the
/// implementation and registers it while the root is shown.
class CORVANTA_CORE_EXPORT RouteNavigator : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    /// The dynamic property that holds a route page's name (on the page's top widget).
    static constexpr const char* kRouteNameProperty = "corvantaRouteName";

    /// The navigator of the shown root; null while there is none.
    static RouteNavigator* instance();
    static void setInstance(RouteNavigator* navigator);

    /// Opens the route in place of the top route. False for an unknown route.
    virtual bool replaceTopWith(const QString& route) = 0;
    /// Removes every route and opens this one. False for an unknown route.
    virtual bool removeAllAndPush(const QString& route) = 0;
    /// The name of the top route; empty for a route opened without a name.
    virtual QString topRouteName() const = 0;
};
