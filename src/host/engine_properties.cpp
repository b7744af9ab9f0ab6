/*
 * Fills the C record with pointers into the project's strings and into this object's argument
 * array.
 */
#include "engine_properties.h"

EngineProperties::EngineProperties(const EngineProject& project)
{
    for (const auto& argument : project.entrypointArguments())
        m_argv.push_back(argument.c_str());
    m_properties.assets_path = project.assetsPath().c_str();
    m_properties.icu_data_path = project.icuDataPath().c_str();
    m_properties.module_path = project.modulePath().c_str();
    // An empty entry becomes null, which the engine reads as its default entry.
    m_properties.entrypoint = project.entrypoint().empty() ? nullptr : project.entrypoint().c_str();
    m_properties.entrypoint_argc = static_cast<int>(m_argv.size());
    // With no arguments, argc is 0 and argv is null rather than a pointer to an empty array.
    m_properties.entrypoint_argv = m_argv.empty() ? nullptr : m_argv.data();
    m_properties.gpu_preference = project.gpuPreference();
    m_properties.ui_thread_policy = project.uiThreadPolicy();
}
