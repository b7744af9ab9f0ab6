/*
 * Copies the program name and the host's arguments into byte arrays it owns, and builds a
 * null-terminated argv of pointers into those copies.
 */
#include "module_arguments.h"

ModuleArguments::ModuleArguments(const QByteArray& programName, const CorvantaEngineProperties& properties)
{
    m_storage.append(programName);
    for (int i = 0; i < properties.entrypoint_argc; ++i) {
        const char* argument = properties.entrypoint_argv ? properties.entrypoint_argv[i] : nullptr;
        // An argument the host could not convert arrives empty; it keeps its place.
        m_storage.append(QByteArray(argument ? argument : ""));
    }
    // The pointers are taken only after m_storage is complete, and the list is not changed
    // afterwards.
    for (QByteArray& argument : m_storage)
        m_argv.push_back(argument.data());
    // The count covers the name and the arguments but not the trailing null: two host arguments
    // give 3.
    m_argc = static_cast<int>(m_storage.size());
    m_argv.push_back(nullptr);
}

QStringList ModuleArguments::entryArguments() const
{
    QStringList arguments;
    // Starting at 1 skips the program's name.
    for (qsizetype i = 1; i < m_storage.size(); ++i)
        arguments.append(QString::fromUtf8(m_storage.at(i)));
    return arguments;
}
