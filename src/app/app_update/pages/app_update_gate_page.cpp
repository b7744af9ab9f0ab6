#include "app_update/pages/app_update_gate_page.h"

#include "ui/busy_indicator.h"
#include "ui/navigator.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

AppUpdateGatePage::AppUpdateGatePage(ChildFactory child, Navigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_child(std::move(child))
    , m_navigator(navigator ? navigator : Navigator::root())
{
    setObjectName(QStringLiteral("appUpdateGatePage"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new BusyIndicator(this), 0, Qt::AlignCenter);
    // Until the update check is in place every check lets the program run.
    QTimer::singleShot(0, this, &AppUpdateGatePage::handOver);
}

void AppUpdateGatePage::handOver()
{
    if (m_navigator && m_child && m_navigator->contains(this))
        m_navigator->removeAllAndPush(m_child());
}
