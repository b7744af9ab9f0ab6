/*
 * Owns an engine and has it build the root view once, at construction.
 */
#include "qt_view_controller.h"

#include "qt_engine.h"

QtViewController::QtViewController(std::unique_ptr<QtEngine> engine, int width, int height)
    : m_engine(std::move(engine))
{
    if (m_engine)
        m_view = m_engine->createRootView(width, height);
}

QtViewController::~QtViewController() = default;
