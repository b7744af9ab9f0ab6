/*
 * Keeps the registered navigator in a static QPointer, so instance() returns null once that object
 * is destroyed.
 */
#include "core/route_navigator.h"

#include <QPointer>

namespace {

QPointer<RouteNavigator>& current()
{
    static QPointer<RouteNavigator> navigator;
    return navigator;
}

} // namespace

RouteNavigator* RouteNavigator::instance()
{
    return current().data();
}

void RouteNavigator::setInstance(RouteNavigator* navigator)
{
    current() = navigator;
}
