#include "app_context.h"

#include "layout/app_shell.h"
#include "utils/supervision.h"

// Access supervision moves the main frame: home when access is granted, the account-status page while
// it is restricted.
AppContext::AppContext()
    : m_supervision(
        std::make_unique<Supervision>(Supervision::Frame { &AppShell::gotoHome, &AppShell::gotoAccountStatus }))
{
}

AppContext::~AppContext() = default;
