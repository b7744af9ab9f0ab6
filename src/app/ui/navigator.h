#pragma once

#include "core/route_navigator.h"

#include <QHash>
#include <QPointer>

#include <functional>

class QStackedWidget;
class QWidget;

/// A stack of routes over a stacked widget: the top route is the one shown. A removed route's
/// widget is released with everything it holds.
class Navigator : public RouteNavigator
{
    Q_OBJECT
public:
    using RouteFactory = std::function<QWidget*()>;

    explicit Navigator(QStackedWidget* stack, QObject* parent = nullptr);
    ~Navigator() override;

    /// The registered navigator when it is one of these; null otherwise.
    static Navigator* root();

    void addRoute(const QString& name, RouteFactory factory);
    bool hasRoute(const QString& name) const { return m_routes.contains(name); }

    /// Shows a page on top of the others; name may be empty.
    void push(QWidget* page, const QString& name = {});
    bool pushNamed(const QString& route);
    /// Releases the top route and shows the one below; false when only one is left.
    bool pop();
    /// Releases one page pushed over others and shows the top that remains; false when the page is not a route of
    /// this navigator or is the only one left.
    bool remove(QWidget* page);

    bool replaceTopWith(const QString& route) override;
    bool removeAllAndPush(const QString& route) override;
    void removeAllAndPush(QWidget* page, const QString& name = {});
    /// Opens the route in place of the given page's route. False when that page is no longer a
    /// route of this navigator (it was removed meanwhile) or the route is unknown.
    bool replace(QWidget* oldPage, const QString& route);

    QWidget* top() const;
    QString topRouteName() const override;
    QStringList routeNames() const;
    int depth() const;
    bool contains(const QWidget* page) const;

private:
    QWidget* build(const QString& route);
    void release(QWidget* page);

    QPointer<QStackedWidget> m_stack;
    QHash<QString, RouteFactory> m_routes;
};
