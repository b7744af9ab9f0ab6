#pragma once

#include "engine_api.h"
#include "engine_project.h"

#include <vector>

/// The engine's properties record for a project. The record points into the project, so the project
/// must outlive it; the argument array is owned here.
class EngineProperties
{
public:
    explicit EngineProperties(const EngineProject& project);
    EngineProperties(const EngineProperties&) = delete;
    EngineProperties& operator=(const EngineProperties&) = delete;

    const CorvantaEngineProperties* get() const { return &m_properties; }

private:
    std::vector<const char*> m_argv;
    CorvantaEngineProperties m_properties {};
};
