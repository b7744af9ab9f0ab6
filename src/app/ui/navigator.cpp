/*
 * Keeps pages as routes in a QStackedWidget, where the widget at the last index is the top and the
 * one shown. Named routes are built by factories registered with addRoute and tagged with their
 * name in a widget property, which topRouteName and routeNames read back. Every removal goes
 * through release, which takes the page out of the stack and deletes it later. On destruction the
 * navigator clears the shared RouteNavigator instance if it is that instance.
 */
#include "ui/navigator.h"

#include "core/log_categories.h"

#include <QDebug>
#include <QStackedWidget>
#include <QVariant>

namespace {

const char* const kRouteNameProperty = RouteNavigator::kRouteNameProperty;

} // namespace

Navigator::Navigator(QStackedWidget* stack, QObject* parent)
    : RouteNavigator(parent)
    , m_stack(stack)
{
}

Navigator::~Navigator()
{
    if (RouteNavigator::instance() == this)
        RouteNavigator::setInstance(nullptr);
}

Navigator* Navigator::root()
{
    return qobject_cast<Navigator*>(RouteNavigator::instance());
}

void Navigator::addRoute(const QString& name, RouteFactory factory)
{
    m_routes.insert(name, std::move(factory));
}

QWidget* Navigator::build(const QString& route)
{
    const auto it = m_routes.constFind(route);
    if (it == m_routes.constEnd()) {
        qCWarning(lcShell).noquote() << "Unknown route" << route;
        return nullptr;
    }
    QWidget* page = (*it)();
    // The name is stored on the page itself, so it stays with the widget through push, replace and
    // removal.
    page->setProperty(kRouteNameProperty, route);
    return page;
}

void Navigator::release(QWidget* page)
{
    // Taken out of the stack at once so that depth() and top() stop counting it, although the
    // widget lives on until the event loop deletes it.
    m_stack->removeWidget(page);
    page->hide();
    // Deferred: the page may be the caller (a gate replacing its own route).
    page->deleteLater();
}

void Navigator::push(QWidget* page, const QString& name)
{
    if (!name.isEmpty())
        page->setProperty(kRouteNameProperty, name);
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
}

bool Navigator::pushNamed(const QString& route)
{
    QWidget* page = build(route);
    if (!page)
        return false;
    push(page);
    return true;
}

bool Navigator::pop()
{
    if (depth() <= 1)
        return false;
    QWidget* page = top();
    release(page);
    // Makes the new last widget current explicitly, whichever page the stack picked when the
    // removed one left.
    m_stack->setCurrentIndex(m_stack->count() - 1);
    return true;
}

bool Navigator::remove(QWidget* page)
{
    if (!contains(page) || depth() <= 1)
        return false;
    release(page);
    // Removing a page below the top leaves the same top shown; removing the top works like pop.
    m_stack->setCurrentIndex(m_stack->count() - 1);
    return true;
}

bool Navigator::replaceTopWith(const QString& route)
{
    QWidget* old = top();
    // With an empty stack the route is simply pushed.
    if (!old)
        return pushNamed(route);
    return replace(old, route);
}

bool Navigator::removeAllAndPush(const QString& route)
{
    QWidget* page = build(route);
    if (!page)
        return false;
    removeAllAndPush(page);
    return true;
}

void Navigator::removeAllAndPush(QWidget* page, const QString& name)
{
    // The new page goes on first so the window never shows an empty stack in between.
    const QList<QWidget*> old = [this] {
        // The old pages are listed before the push, so the new page is not among those released.
        QList<QWidget*> pages;
        for (int i = 0; i < m_stack->count(); ++i)
            pages.append(m_stack->widget(i));
        return pages;
    }();
    push(page, name);
    for (QWidget* p : old)
        release(p);
}

bool Navigator::replace(QWidget* oldPage, const QString& route)
{
    if (!contains(oldPage))
        return false;
    QWidget* page = build(route);
    if (!page)
        return false;
    const int index = m_stack->indexOf(oldPage);
    const bool wasTop = oldPage == top();
    // The new page takes the old one's index and moves the old one up by one until release removes
    // it, so the other routes keep their order; only a replaced top becomes current.
    m_stack->insertWidget(index, page);
    release(oldPage);
    if (wasTop)
        m_stack->setCurrentWidget(page);
    return true;
}

QWidget* Navigator::top() const
{
    if (!m_stack || m_stack->count() == 0)
        return nullptr;
    return m_stack->widget(m_stack->count() - 1);
}

QString Navigator::topRouteName() const
{
    QWidget* page = top();
    return page ? page->property(kRouteNameProperty).toString() : QString();
}

QStringList Navigator::routeNames() const
{
    QStringList names;
    for (int i = 0; m_stack && i < m_stack->count(); ++i)
        names.append(m_stack->widget(i)->property(kRouteNameProperty).toString());
    return names;
}

int Navigator::depth() const
{
    return m_stack ? m_stack->count() : 0;
}

bool Navigator::contains(const QWidget* page) const
{
    // The const_cast is needed because QStackedWidget::indexOf takes a non-const pointer; a null
    // page or a destroyed stack gives false.
    return page && m_stack && m_stack->indexOf(const_cast<QWidget*>(page)) >= 0;
}
