#pragma once

#include <memory>

class QtEngine;
class QWidget;

/// Owns a running engine and its root view; destroying the controller ends both.
class QtViewController
{
public:
    /// Takes the engine over; isValid() is false when the module gave no view.
    QtViewController(std::unique_ptr<QtEngine> engine, int width, int height);
    ~QtViewController();

    bool isValid() const { return m_view != nullptr; }
    QtEngine* engine() const { return m_engine.get(); }
    QWidget* view() const { return m_view; }

private:
    std::unique_ptr<QtEngine> m_engine;
    QWidget* m_view = nullptr;
};
