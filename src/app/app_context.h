#pragma once

#include <memory>

class Supervision;

/// The services the screens are given, created once at start-up and living as long as the window:
/// for now the supervision of the signed-in user. Screens take what they use through their
/// constructors; tests build their own or pass none.
class AppContext
{
public:
    AppContext();
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    Supervision* supervision() const { return m_supervision.get(); }

private:
    std::unique_ptr<Supervision> m_supervision;
};
